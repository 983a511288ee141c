// The one implementation of yv::IYvLocalization.
#pragma once

#include "platform/app/IYvLocalization.h"

namespace yv {

class YvLocalizationImpl : public IYvLocalization {
public:
    static constexpr uint32_t RegionCount = 262;

    void RegisterGameInterface(Localization::GameInterface* gameInterface) override {
        m_gameInterface = gameInterface;
    }
    Localization::GameInterface* GetGameInterface() const { return m_gameInterface; }

    void GetLanguage(String& out) override;
    void GetRegions(Vector<Region>& out) override;
    uint32_t GetRegionCount() override { return RegionCount; }
    const Region* FindCountry(const char* country) override;
    void GetCountriesOfContinent(Vector<Region>& out, const char* continent) override;
    void GetText(String& out, const char* key, int category) override;
    void GetTextById(String& out, int id, int category) override;

private:
    Localization::GameInterface* m_gameInterface = nullptr;
};

} // namespace yv
