#include "engine/files/lang/Language.h"

#include "engine/files/lang/tests/LangTestSupport.h"
#include "engine/render/CommonRenderDevice.h"
#include "testing/FatalErrorRecorder.h"

#include <gtest/gtest.h>

namespace qel {
namespace {

using langtest::LanguageFlags;
using langtest::ServiceLog;

TEST(LanguageTest, NamesAndCodesOfTheIds) {
    struct Case {
        int32_t id;
        const char* name;
        const char* locale;
        const char* code;
        int32_t defaultVoice;
    };
    const Case cases[] = {
        {-1, "default", nullptr, "en", -1},       {0, "english", "en-us", "en", 0},
        {4, "latamspanish", "es-mx", "es-mx", 4}, {11, "korean", "ko-ko", "ko", 0},
        {12, "chinese", "zh-tw", "zh-tw", 0},     {15, "arabic", "ar-eg", "ar", 15},
        {17, "hungarian", "hu-hu", "hu", 0},      {18, "ukenglish", "en-uk", "en", 18},
        {19, nullptr, nullptr, "en", 19},         {20, nullptr, nullptr, "en", 20},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(GetLanguageName(c.id), c.name) << c.id;
        EXPECT_STREQ(GetLocaleCode(c.id), c.locale) << c.id;
        EXPECT_STREQ(GetLanguageCode(c.id), c.code) << c.id;
        EXPECT_EQ(GetDefaultVoiceLanguage(c.id), c.defaultVoice) << c.id;
    }
}

TEST(LanguageTest, DiscoveredArchivesDecideWhatIsInstalled) {
    langtest::LangFixture f;
    langtest::BuildLanguageData(f);
    struct Case {
        int32_t id;
        bool text;
        bool voice;
    };
    const Case cases[] = {
        {0, true, true},   {1, true, false},   {11, true, false},
        {2, false, true}, // a record naming German in both fields marks only the voice
        {3, false, false}, {16, false, false}, {-1, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsLanguageInstalled(c.id, false), c.text) << c.id;
        EXPECT_EQ(IsLanguageInstalled(c.id, true), c.voice) << c.id;
    }
    EXPECT_TRUE(IsVoiceLanguageAvailable(2));
    EXPECT_FALSE(IsVoiceLanguageAvailable(1));
    EXPECT_EQ(FindInstalledLanguage(11, false), 11);
    EXPECT_EQ(FindInstalledLanguage(3, false), 0);
    EXPECT_EQ(FindInstalledLanguage(12, true), 0);
    EXPECT_EQ(FindInstalledLanguage(1, true), 0);
}

TEST(LanguageTest, ChoosingLanguagesFallsBackToInstalledOnes) {
    langtest::LangFixture f;
    langtest::BuildLanguageData(f);
    langtest::RecordingServices services;
    ash::testing::FatalErrorRecorder recorder;
    CommonRenderDevice device;
    device.m_arabicText = 7;

    SetLanguagesWithDefaults(11, -1); // Korean text takes English voice
    EXPECT_EQ(GetTextLanguage(), 11);
    EXPECT_EQ(GetVoiceLanguage(), 0);
    EXPECT_EQ(GetCurrentSpecMask(), LanguageFlags(11, 0));
    EXPECT_STREQ(LocalizeString("greeting", nullptr), "Annyeong");
    EXPECT_EQ(device.m_arabicText, 0);
    EXPECT_EQ(ServiceLog::Count("sound language"), 1);

    ServiceLog::Events().clear();
    SetLanguages(11, 0);
    EXPECT_TRUE(ServiceLog::Events().empty()) << "the current pair changes nothing";
    EXPECT_EQ(GetContentFlagsStage(), 2u);

    SetLanguages(1, 12); // Chinese voice is English voice
    EXPECT_EQ(GetTextLanguage(), 1);
    EXPECT_EQ(GetVoiceLanguage(), 0);
    SetLanguages(2, 2); // German text is missing: the first installed text
    EXPECT_EQ(GetTextLanguage(), 0);
    EXPECT_EQ(GetVoiceLanguage(), 2);
    EXPECT_EQ(GetCurrentSpecMask(), LanguageFlags(0, 2));
    SetLanguagesWithDefaults(-1, -1); // the system language (0) and its voice
    EXPECT_EQ(GetVoiceLanguage(), 0);

    ServiceLog::Events().clear();
    ForceLanguage(15);
    EXPECT_EQ(GetTextLanguage(), 15);
    EXPECT_EQ(GetVoiceLanguage(), 15);
    EXPECT_EQ(device.m_arabicText, 1);
    EXPECT_TRUE(ServiceLog::Events().empty());
    EXPECT_EQ(GetCurrentSpecMask(), LanguageFlags(0, 0)) << "forcing changes no content flags";
    EXPECT_TRUE(recorder.Dialogs().empty());
}

TEST(LanguageTest, RunTimeSwitchChangesTextsAndTheFilesLanguageResourcesComeFrom) {
    langtest::LangFixture f;
    langtest::BuildLanguageData(f);
    ash::testing::FatalErrorRecorder recorder;
    struct Step {
        int32_t text;
        const char* greeting;
        const char* file;
    };
    for (const Step& step : {Step{0, "Hello", "english"}, Step{1, "Bonjour", "french"},
                             Step{11, "Annyeong", "korean"}, Step{0, "Hello", "english"}}) {
        SetLanguages(step.text, 0);
        uint8_t found = 0;
        EXPECT_STREQ(LocalizeString("greeting", &found), step.greeting) << step.text;
        EXPECT_EQ(found, 1);
        EXPECT_EQ(f.Load("data\\lang.txt"), step.file) << step.text;
        EXPECT_EQ(f.Load("data\\voice.txt"), "english voice");
        EXPECT_EQ(f.Load("data\\neutral.txt"), "neutral");
    }
    EXPECT_TRUE(recorder.Dialogs().empty());
}

TEST(LanguageTest, StartUpTakesInstalledLanguagesFromTheSettings) {
    langtest::LangFixture f;
    langtest::BuildLanguageData(f);
    ash::testing::FatalErrorRecorder recorder;
    int32_t text = 3;   // not installed: English text
    int32_t voice = 11; // Korean voice is English voice
    StartUpLanguages(&text, &voice);
    EXPECT_EQ(text, 0);
    EXPECT_EQ(voice, 0);
    EXPECT_EQ(GetSystemLanguage(), 0);
    EXPECT_EQ(GetCurrentSpecMask(), LanguageFlags(0, 0));
    EXPECT_STREQ(LocalizeString("greeting", nullptr), "Hello");
    text = 1;
    voice = 2;
    StartUpLanguages(&text, &voice);
    EXPECT_EQ(GetTextLanguage(), 1);
    EXPECT_EQ(GetVoiceLanguage(), 2);
    EXPECT_EQ(GetSystemLanguage(), 1);
    EXPECT_STREQ(LocalizeString("greeting", nullptr), "Bonjour");
    EXPECT_TRUE(recorder.Dialogs().empty());
    SetErrorTextKey(InvalidLocalizationKey());
}

TEST(LanguageTest, EnglishStandsInUnderAnUnrestrictedBaseMaskAndNoLanguageIsFatal) {
    {
        langtest::LangFixture f;
        langtest::BuildLangSet(f.dir / "bigfile.000",
                               {{"data\\local\\locals.bin", langtest::LocalsBytes("greeting Hi\n")}});
        f.Mount("FFFFFFFFFFFFFFFF\r\n");
        DiscoverLanguageArchives();
        EXPECT_TRUE(IsLanguageInstalled(0, false));
        EXPECT_TRUE(IsLanguageInstalled(0, true));
        EXPECT_TRUE(IsVoiceLanguageAvailable(0));
        ash::testing::FatalErrorRecorder recorder;
        SetLanguages(3, 3);
        EXPECT_EQ(GetTextLanguage(), 0);
        EXPECT_EQ(GetVoiceLanguage(), 0);
        EXPECT_STREQ(LocalizeString("greeting", nullptr), "Hi");
        EXPECT_TRUE(recorder.Dialogs().empty());
    }
    {
        langtest::LangFixture f;
        langtest::BuildLangSet(f.dir / "bigfile.000", {{"data\\x.txt", "x"}});
        f.Mount("0\r\n");
        DiscoverLanguageArchives();
        ash::testing::FatalErrorRecorder recorder;
        SetLanguages(0, 0);
        EXPECT_EQ(FindInstalledLanguage(0, false), -1);
        ASSERT_EQ(recorder.Dialogs().size(), 2u);
        for (const auto& dialog : recorder.Dialogs()) {
            EXPECT_EQ(dialog.message, "ERROR: No language bigfiles found!");
        }
        EXPECT_EQ(GetTextLanguage(), -1) << "the languages stay as they were";
        EXPECT_EQ(GetCurrentSpecMask(), ~0ull);
    }
}

} // namespace
} // namespace qel
