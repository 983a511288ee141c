#include "game/shell/YvLocalizationEngine.h"

#include "engine/files/lang/ArabicText.h"
#include "engine/files/lang/Language.h"
#include "engine/files/lang/LocalizationTable.h"
#include "engine/files/lang/LocalsFormat.h"
#include "platform/app/YvComponentTable.h"
#include "platform/app/YvLocalizationImpl.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

constexpr const char* LocalizationGlueArabic = "\xd9\x86\xd8\xb9\xd9\x85"; // "yes", three joined letters

class YvLocalizationEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string bytes = qel::EncodeLocalsFile(
            {{"launcher_Play", "Play", false}, {"menu_yes", LocalizationGlueArabic, false}});
        auto* blob = static_cast<char*>(::operator new(bytes.size() + 1));
        std::memcpy(blob, bytes.data(), bytes.size() + 1);
        ASSERT_TRUE(qel::AdoptLocalizationTable(blob, bytes.size(), "data\\local\\locals.bin"));
        qel::ForceLanguage(qel::LanguageEnglish);
    }
    void TearDown() override {
        qel::ClearLocalization(true);
        qel::ResetLanguages();
    }

    YvLocalizationEngine m_engine;
};

TEST_F(YvLocalizationEngineTest, TextsByKeyComeFromTheTableForTheServedCategoriesOnly) {
    struct Case {
        int category;
        const char* key;
        bool answered;
        const char* text;
    };
    const Case cases[] = {
        {YvLocalizationEngine::CategoryText, "launcher_Play", true, "Play"},
        {YvLocalizationEngine::CategoryLauncher, "launcher_Play", true, "Play"},
        {YvLocalizationEngine::CategoryText, "launcher_Missing", false, ""}, // the empty missing text
        {YvLocalizationEngine::CategoryInputType, "launcher_Play", false, "untouched"},
        {3, "launcher_Play", false, "untouched"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.category) + " " + c.key);
        yv::String out("untouched");
        EXPECT_EQ(m_engine.GetTextByKey(out, c.category, c.key), c.answered);
        EXPECT_STREQ(out.c_str(), c.text);
    }
}

TEST_F(YvLocalizationEngineTest, OnlyTheInputTypeCategoryHasATextByNumber) {
    yv::String out("untouched");
    EXPECT_FALSE(m_engine.GetTextByNumber(out, YvLocalizationEngine::CategoryText, 7));
    EXPECT_STREQ(out.c_str(), "untouched");
    EXPECT_TRUE(m_engine.GetTextByNumber(out, YvLocalizationEngine::CategoryInputType, 7));
    EXPECT_STREQ(out.c_str(), "Unsupported input type");
}

// Through the platform's service, as the launcher asks: in Arabic the text comes back in display form.
TEST_F(YvLocalizationEngineTest, ArabicTextsComeBackInDisplayFormThroughThePlatformService) {
    yv::YvLocalizationImpl service;
    yv::detail::ComponentTable table{};
    table.localization = &service;
    yv::detail::g_componentTable = &table;
    RegisterYvLocalizationEngine(&m_engine);

    yv::String plain;
    service.GetText(plain, "menu_yes", YvLocalizationEngine::CategoryLauncher);
    EXPECT_STREQ(plain.c_str(), LocalizationGlueArabic);

    qel::ForceLanguage(qel::LanguageArabic);
    char* visual = qel::ArabicToVisual(LocalizationGlueArabic, false);
    const std::string expected(visual);
    delete[] visual;
    ASSERT_NE(expected, LocalizationGlueArabic);
    yv::String shown;
    service.GetText(shown, "menu_yes", YvLocalizationEngine::CategoryLauncher);
    EXPECT_EQ(std::string(shown.c_str()), expected);
    yv::String inputType;
    service.GetTextById(inputType, 0, YvLocalizationEngine::CategoryInputType);
    EXPECT_STREQ(inputType.c_str(), "Unsupported input type"); // no Arabic letters: unchanged order kept
    // Unregistered, the service marks the text as missing.
    RegisterYvLocalizationEngine(nullptr);
    yv::String missing;
    service.GetText(missing, "menu_yes", 0);
    EXPECT_STREQ(missing.c_str(), "?menu_yes");
    yv::detail::g_componentTable = nullptr;
}

} // namespace
