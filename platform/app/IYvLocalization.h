// The platform layer's localized texts, the store's game language and the continent/country table.
// The game answers text requests through yv::Localization::GameInterface (not owned; it outlives the
// table); without an answer a text shows as "?" and its key (or "?" and its number), never empty.
// Implemented once by yv::YvLocalizationImpl, reached through yv::GetLocalization. No locks: the
// lookups only read.
#pragma once

#include "platform/app/YvAllocator.h"

namespace yv {

namespace Localization {
class GameInterface {
public:
    virtual ~GameInterface() = default;
    // The text of a key in a category the game interprets; false when not found.
    virtual bool GetTextByKey(String& out, int category, const char* key) = 0;
    // The text of a numbered entry; false when not found.
    virtual bool GetTextByNumber(String& out, int category, int id) = 0;
};
} // namespace Localization

// One row of the region table: a continent code and an ISO 3166 two-letter country code.
struct Region {
    const char* continent;
    const char* country;
};

class IYvLocalization {
public:
    virtual ~IYvLocalization() = default;

    virtual void RegisterGameInterface(Localization::GameInterface* gameInterface) = 0;
    // The store's current game language, or "default".
    virtual void GetLanguage(String& out) = 0;
    // Every row, in table order.
    virtual void GetRegions(Vector<Region>& out) = 0;
    virtual uint32_t GetRegionCount() = 0;
    // The first row with that country code (case-insensitive), or null.
    virtual const Region* FindCountry(const char* country) = 0;
    // Every row of the continent (case-insensitive), in table order.
    virtual void GetCountriesOfContinent(Vector<Region>& out, const char* continent) = 0;
    virtual void GetText(String& out, const char* key, int category) = 0;
    virtual void GetTextById(String& out, int id, int category) = 0;
};

} // namespace yv
