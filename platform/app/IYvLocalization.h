// The platform layer's localized texts; the game answers through yv::Localization::GameInterface
// (not owned; it outlives the table). Implemented once by yv::YvLocalizationImpl, reached through
// yv::GetLocalization.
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

class IYvLocalization {
public:
    virtual ~IYvLocalization() = default;

    virtual void RegisterGameInterface(Localization::GameInterface* gameInterface) = 0;
};

} // namespace yv
