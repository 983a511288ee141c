#include "game/shell/LanguageSelection.h"

#include "engine/files/lang/Language.h"
#include "engine/files/lang/LocalizationTable.h"
#include "engine/files/lang/tests/LangTestSupport.h"
#include "platform/app/YvComponentTable.h"
#include "platform/os/StoreLocalSteam.h"
#include "platform/settings/IYvSettings.h"
#include "testing/FatalErrorRecorder.h"
#include "testing/RecordingLog.h"
#include "testing/TempDir.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <string>

namespace {

// Integer settings of the root group in memory; every other kind of value is unreadable.
class LanguageSelectionSettings : public yv::IYvSettings {
public:
    std::map<std::string, int32_t> values;

    bool Initialize() override { return true; }
    bool GetStringOrDefault(const char*, int, yv::String&, const char*) override { return false; }
    bool GetString(const char*, int, yv::String&) override { return false; }
    bool GetBoolOrDefault(const char*, int, bool&, const bool*) override { return false; }
    bool GetBool(const char*, int, bool&) override { return false; }
    bool GetFloatOrDefault(const char*, int, float&, const float*) override { return false; }
    bool GetFloat(const char*, int, float&) override { return false; }
    bool GetUIntOrDefault(const char*, int, uint32_t&, const uint32_t*) override { return false; }
    bool GetUInt(const char*, int, uint32_t&) override { return false; }
    bool GetIntOrDefault(const char* name, int group, int32_t& out, const int32_t* defaultValue) override {
        if (GetInt(name, group, out)) {
            return true;
        }
        out = defaultValue != nullptr ? *defaultValue : 0;
        return SetInt(name, group, out);
    }
    bool GetInt(const char* name, int group, int32_t& out) override {
        const auto found = values.find(name);
        if (group != yv::SettingsGroupGeneral || found == values.end()) {
            return false;
        }
        out = found->second;
        return true;
    }
    bool ReadDisplaySettings(yv::DisplaySettings&, bool) override { return false; }
    bool SetString(const char*, int, const char*) override { return false; }
    bool SetBool(const char*, int, bool) override { return false; }
    bool SetFloat(const char*, int, float) override { return false; }
    bool SetUInt(const char*, int, uint32_t) override { return false; }
    bool SetInt(const char* name, int group, int32_t value) override {
        if (group != yv::SettingsGroupGeneral) {
            return false;
        }
        values[name] = value;
        return true;
    }
    bool WriteDisplaySettings(const yv::DisplaySettings&, bool) override { return false; }
    uint32_t FindPreset(const yv::DisplaySettings&) override { return 5; }
    void ApplyPreset(uint32_t, yv::DisplaySettings&) override {}
    const yv::SettingDescriptor* FindSetting(const char*) override { return nullptr; }
    bool ExportText(const yv::DisplaySettings&, yv::String&) override { return false; }
    bool ImportText(yv::DisplaySettings&, const char*, yv::String*) override { return false; }
    void BeginWriteGathering() override {}
    bool EndWriteGathering() override { return true; }
};

// The settings and log components point at fakes, and the store is a local client (or an absent one)
// reporting a chosen game language; all of it is put back afterwards.
class LanguageSelectionTest : public ::testing::Test {
protected:
    LanguageSelectionTest() : m_store(m_storeRoot.Path()) {
        m_table.settings = &settings;
        m_table.log = &log;
        m_previousTable = yv::detail::g_componentTable;
        yv::detail::g_componentTable = &m_table;
        m_store.Init(1);
    }
    ~LanguageSelectionTest() override {
        yv::os::SetStoreSteamApi(nullptr);
        yv::detail::g_componentTable = m_previousTable;
        qel::SetErrorTextKey(qel::InvalidLocalizationKey());
    }

    void UseStoreInterface(const char* uiLanguage) {
        m_store.SetUILanguage(uiLanguage);
        yv::os::SetStoreSteamApi(&m_store);
    }

    // Null: no store client at all.
    void UseStore(const char* language) {
        if (language == nullptr) {
            yv::os::SetStoreSteamApi(&m_absentStore);
            return;
        }
        m_store.SetLanguage(language);
        yv::os::SetStoreSteamApi(&m_store);
    }

    bool Logged(const std::string& text) const {
        const std::vector<std::string> texts = log.Texts("Main");
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

    LanguageSelectionSettings settings;
    ash::testing::RecordingLog log;

private:
    yv::detail::ComponentTable m_table{};
    yv::detail::ComponentTable* m_previousTable = nullptr;
    ash::testing::TempDir m_storeRoot;
    yv::os::StoreLocalSteam m_store;
    yv::os::StoreAbsentSteam m_absentStore;
};

constexpr int32_t LanguageSelectionMissing = -100;

// Installed (see BuildLanguageData): text english, french and korean; voice english and german.
TEST_F(LanguageSelectionTest, ChoosesFromStoreSettingsAndInstalledLanguages) {
    qel::langtest::LangFixture f;
    qel::langtest::BuildLanguageData(f);
    ash::testing::FatalErrorRecorder recorder;
    struct Case {
        const char* what;
        const char* store;          // null: no store client
        int32_t text, voice, steam; // stored values; LanguageSelectionMissing when absent
        int32_t wantText, wantVoice, wantSteam;
        const char* greeting;
    };
    const int32_t m = LanguageSelectionMissing;
    const Case cases[] = {
        {"first start on french: french text, voice falls back to english", "french", m, m, m, 1, 0, 1,
         "Bonjour"},
        {"the player's korean text and german voice stay while the store is unchanged", "french", 11, 2, 1,
         11, 2, 1, "Annyeong"},
        {"store names compare without regard to case", "FRENCH", 11, 2, 1, 11, 2, 1, "Annyeong"},
        {"a changed store language overrides both choices", "koreana", 1, 2, 1, 11, 0, 11, "Annyeong"},
        {"an unknown store language is none: first installed languages", "klingon", m, m, m, 0, 0, -1,
         "Hello"},
        {"no store client: the stored choices hold", nullptr, 1, 2, -1, 1, 2, -1, "Bonjour"},
        {"stored values outside the slots give way to the store's", "french", 25, -1, 1, 1, 0, 1, "Bonjour"},
        {"a stored text language that is not installed: the first installed", "english", 3, 2, 0, 0, 2, 0,
         "Hello"},
        {"brazilian is brazilian portuguese, not installed here", "brazilian", m, m, m, 0, 0, 7, "Hello"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        settings.values.clear();
        for (const auto& [name, value] :
             {std::pair{"TextLanguage", c.text}, {"VOLanguage", c.voice}, {"SteamLanguage", c.steam}}) {
            if (value != LanguageSelectionMissing) {
                settings.values[name] = value;
            }
        }
        UseStore(c.store);
        SelectLanguages();
        EXPECT_EQ(settings.values["TextLanguage"], c.wantText);
        EXPECT_EQ(settings.values["VOLanguage"], c.wantVoice);
        EXPECT_EQ(settings.values["SteamLanguage"], c.wantSteam);
        EXPECT_EQ(qel::GetTextLanguage(), c.wantText);
        EXPECT_EQ(qel::GetVoiceLanguage(), c.wantVoice);
        EXPECT_EQ(qel::GetSystemLanguage(), c.wantText);
        EXPECT_STREQ(qel::LocalizeString("greeting", nullptr), c.greeting);
    }
    EXPECT_TRUE(recorder.Dialogs().empty());
}

TEST_F(LanguageSelectionTest, LogsTheStoreLanguageTheStoredValuesAndTheChoice) {
    qel::langtest::LangFixture f;
    qel::langtest::BuildLanguageData(f);
    settings.values = {{"TextLanguage", 11}, {"VOLanguage", -1}};
    UseStore("French");
    SelectLanguages();
    EXPECT_TRUE(Logged("Steam Language: 'French'"));
    EXPECT_TRUE(
        Logged("Settings: Text Language: 'ko-ko' | VO Language: 'none' | Steam Game Language 'fr-fr'"));
    EXPECT_TRUE(Logged("Using: Text Language: 'ko-ko' | VO Language: 'en-us'"));
}

// Without any language archive the localization system's fatal error is reported once per language and
// nothing is stored or set.
TEST_F(LanguageSelectionTest, NoInstalledLanguageIsFatalAndStoresNothing) {
    qel::langtest::LangFixture f;
    qel::langtest::BuildLangSet(f.dir / "bigfile.000", {{"data\\x.txt", "x"}});
    f.Mount("0\r\n");
    qel::DiscoverLanguageArchives();
    ash::testing::FatalErrorRecorder recorder;
    settings.values = {{"TextLanguage", 1}, {"VOLanguage", 1}, {"SteamLanguage", 1}};
    UseStore("french");
    SelectLanguages();
    EXPECT_EQ(recorder.Dialogs().size(), 2u);
    EXPECT_EQ(settings.values["TextLanguage"], 1);
    EXPECT_EQ(settings.values["VOLanguage"], 1);
    EXPECT_EQ(qel::GetTextLanguage(), qel::LanguageDefault);
}

// The highlights locale follows the client's interface language through the store's table: unknown names
// and a missing client give English, "brazilian" is the table's Spanish (Mexico) entry.
TEST_F(LanguageSelectionTest, HighlightsLocaleFromTheClientInterfaceLanguage) {
    const struct {
        const char* uiLanguage; // null: no store client
        const char* locale;
    } cases[] = {
        {"english", "en-US"}, {"french", "fr-FR"}, {"brazilian", "es-MX"},
        {"czech", "en-US"},   {"French", "en-US"}, {nullptr, "en-US"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.uiLanguage != nullptr ? row.uiLanguage : "(no client)");
        if (row.uiLanguage == nullptr) {
            UseStore(nullptr);
        } else {
            UseStoreInterface(row.uiLanguage);
        }
        EXPECT_EQ(GetHighlightsLocale(), row.locale);
    }
}

} // namespace
