#include "platform/app/YvLocalizationImpl.h"

#include <gtest/gtest.h>
#include <string>

namespace yv {
namespace {

// Knows one key and one number, in category 2 only.
class LocalizationTestGame : public Localization::GameInterface {
public:
    bool GetTextByKey(String& out, int category, const char* key) override {
        if (category == 2 && std::string(key) == "menu_ok") {
            out = "OK";
            return true;
        }
        return false;
    }
    bool GetTextByNumber(String& out, int category, int id) override {
        if (category == 2 && id == 5) {
            out = "Five";
            return true;
        }
        return false;
    }
};

TEST(YvLocalizationImplTest, MissingTextsShowAMarkerAndTheKey) {
    YvLocalizationImpl localization;
    String text;
    localization.GetText(text, "PCDisplaySettings_HDR", 0);
    EXPECT_EQ(text, "?PCDisplaySettings_HDR");
    localization.GetTextById(text, 17, 0);
    EXPECT_EQ(text, "?17");
    localization.GetTextById(text, -4, 0);
    EXPECT_EQ(text, "?-4");

    LocalizationTestGame game;
    localization.RegisterGameInterface(&game);
    localization.GetText(text, "menu_ok", 2);
    EXPECT_EQ(text, "OK");
    localization.GetText(text, "menu_ok", 1);
    EXPECT_EQ(text, "?menu_ok");
    localization.GetTextById(text, 5, 2);
    EXPECT_EQ(text, "Five");
    localization.GetTextById(text, 6, 2);
    EXPECT_EQ(text, "?6");

    localization.GetLanguage(text);
    EXPECT_EQ(text, "default");
}

TEST(YvLocalizationImplTest, RegionTableHasEveryContinentInOrder) {
    YvLocalizationImpl localization;
    Vector<Region> regions;
    localization.GetRegions(regions);
    ASSERT_EQ(regions.size(), 262u);
    EXPECT_EQ(localization.GetRegionCount(), 262u);
    EXPECT_STREQ(regions.front().continent, "AF");
    EXPECT_STREQ(regions.front().country, "AO");
    EXPECT_STREQ(regions.back().continent, "SA");
    EXPECT_STREQ(regions.back().country, "VE");

    const struct {
        const char* continent;
        size_t count;
    } counts[] = {{"AF", 58}, {"an", 5},  {"As", 58}, {"EU", 57},
                  {"NA", 43}, {"OC", 27}, {"SA", 14}, {"XX", 0}};
    for (const auto& c : counts) {
        Vector<Region> rows;
        localization.GetCountriesOfContinent(rows, c.continent);
        EXPECT_EQ(rows.size(), c.count) << c.continent;
    }
    Vector<Region> antarctica;
    localization.GetCountriesOfContinent(antarctica, "an");
    ASSERT_EQ(antarctica.size(), 5u);
    EXPECT_STREQ(antarctica[0].country, "AQ");
    EXPECT_STREQ(antarctica[4].country, "TF");
}

TEST(YvLocalizationImplTest, FindCountryReturnsTheFirstRow) {
    YvLocalizationImpl localization;
    const struct {
        const char* country;
        const char* continent;
    } cases[] = {{"ru", "AS"}, {"TR", "AS"}, {"um", "NA"}, {"gb", "EU"}, {"Ve", "SA"}};
    for (const auto& c : cases) {
        const Region* region = localization.FindCountry(c.country);
        ASSERT_NE(region, nullptr) << c.country;
        EXPECT_STREQ(region->continent, c.continent) << c.country;
    }
    EXPECT_EQ(localization.FindCountry("zz"), nullptr);
    EXPECT_EQ(localization.FindCountry("r"), nullptr);
    EXPECT_EQ(localization.FindCountry("rus"), nullptr);
    EXPECT_EQ(localization.FindCountry(nullptr), nullptr);
}

} // namespace
} // namespace yv
