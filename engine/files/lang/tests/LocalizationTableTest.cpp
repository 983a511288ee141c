#include "engine/files/lang/LocalizationTable.h"

#include "engine/files/lang/LocalsFormat.h"
#include "engine/files/lang/tests/LangTestSupport.h"
#include "testing/FatalErrorRecorder.h"
#include "tools/ashdata/SampleDataSet.h"

#include <gtest/gtest.h>

namespace qel {
namespace {

using langtest::AdoptLocalsBytes;
using langtest::LocalsBytes;

// UI and input hooks a test can steer: the glyph flags, pad mode, a flagged device with a glyph style, and
// the bound keys ("<action N>").
struct GlyphServices {
    static inline uint8_t glyphFlag = 0;
    static inline uint8_t glyphRefreshFlag = 0;
    static inline bool padMode = false;
    static inline bool deviceFlagged = false;
    static inline int32_t style = 0;
    static inline int builds = 0;
    static inline std::string binding;
    static inline std::string deviceText;

    GlyphServices() {
        glyphFlag = glyphRefreshFlag = 0;
        padMode = deviceFlagged = false;
        style = 0;
        builds = 0;
        LanguageUIHooks ui;
        ui.glyphFlag = &glyphFlag;
        ui.glyphRefreshFlag = &glyphRefreshFlag;
        ui.getActionBindingText = [](int32_t action) {
            binding = "<action " + std::to_string(action) + ">";
            return binding.c_str();
        };
        ui.buildDeviceGlyphText = [](uint64_t) {
            ++builds;
            deviceText = "device text " + std::to_string(builds);
            return deviceText.c_str();
        };
        SetLanguageUIHooks(ui);
        LanguageInputHooks input;
        input.isPadMode = [](int32_t player) { return player == 0 && padMode; };
        input.getPlayerDevice = [](int32_t) { return 3; };
        input.isDeviceFlagged = [](int32_t device) { return device == 3 && deviceFlagged; };
        input.getDeviceType = [](int32_t) { return 1; };
        input.getGlyphStyle = [](int32_t type) { return type == 1 ? style : -1; };
        SetLanguageInputHooks(input);
    }
    ~GlyphServices() {
        SetLanguageUIHooks({});
        SetLanguageInputHooks({});
        ClearLocalization(true);
    }
};

TEST(LocalizationTableTest, LookupsByNameAndKey) {
    ASSERT_TRUE(AdoptLocalsBytes(LocalsBytes("program_error The program failed.\n"
                                             "-\n"
                                             "invalid never answered\n"
                                             "twice first\n"
                                             "twice second\n"
                                             "empty_text \n"
                                             "bad_utf8 caf\xC0 au lait\n"
                                             "cut_utf8 caf\xC3\n"
                                             "accents caf\xC3\xA9\n")));
    struct Case {
        const char* name;
        const char* text;
        uint8_t found;
    };
    const Case cases[] = {
        {"program_error", "The program failed.", 1},
        {"PROGRAM_ERROR", "The program failed.", 1}, // names are compared without regard to case
        {"invalid", "", 0},                          // the invalid key is never looked up
        {"twice", "second", 1},                      // a later slot replaces an earlier one
        {"empty_text", "", 1},
        {"bad_utf8", InvalidUtf8Text, 1},
        {"cut_utf8", InvalidUtf8Text, 1},
        {"accents", "caf\xC3\xA9", 1},
        {"missing", "", 0},
    };
    for (const Case& c : cases) {
        uint8_t found = 7;
        EXPECT_STREQ(LocalizeString(c.name, &found), c.text) << c.name;
        EXPECT_EQ(found, c.found) << c.name;
    }
    EXPECT_STREQ(LocalizeString("program_error", nullptr), "The program failed.");
    uint8_t found = 0;
    EXPECT_STREQ(LocalizeStringByHash(LocalizationKeyHash("Program_Error"), &found), "The program failed.");
    EXPECT_EQ(InvalidLocalizationKey(), LocalizationKeyHash("INVALID"));
    ClearLocalization(true);
    EXPECT_STREQ(LocalizeString("program_error", &found), "");
    EXPECT_EQ(found, 0);
}

// A file of raw strings (each with its terminator added), one slot each.
std::string RawLocals(const std::vector<std::string>& strings) {
    std::string bytes(LocalsSlotTableEnd(uint32_t(strings.size())), '\0');
    bytes[Locals::CountOffset] = char(strings.size());
    for (size_t i = 0; i < strings.size(); ++i) {
        bytes[Locals::HeaderSize + i * Locals::SlotSize] = char(bytes.size());
        bytes += strings[i];
        bytes.push_back('\0');
    }
    return bytes;
}

TEST(LocalizationTableTest, AStringWithoutASpaceIsAllNameAndItsTextFollowsItsTerminator) {
    ASSERT_TRUE(AdoptLocalsBytes(RawLocals({"alone", "next text", "last"})));
    EXPECT_STREQ(LocalizeString("alone", nullptr), "next text");
    EXPECT_STREQ(LocalizeString("next", nullptr), "text");
    // The file's last string: its text is the terminator after the file.
    uint8_t found = 0;
    EXPECT_STREQ(LocalizeString("last", &found), "");
    EXPECT_EQ(found, 1);
    ClearLocalization(true);
}

// A damaged table is refused whole before anything is taken from it: the table in use stays, never a part of
// the damaged one.
TEST(LocalizationTableTest, BrokenFilesAreRefusedWholeWithTheirProblemAndThePreviousTableStays) {
    const std::string good = EncodeLocalsFile({{"a", "alpha", false}, {"b", "beta", false}});
    const uint32_t strings = uint32_t(LocalsSlotTableEnd(2));
    auto withSlot = [&](uint32_t slot, uint64_t offset) {
        std::string bytes = good;
        for (int i = 0; i < 8; ++i) {
            bytes[Locals::HeaderSize + slot * 8 + i] = char(offset >> (8 * i));
        }
        return bytes;
    };
    std::string overwritten = EncodeLocalsFile({{"a", "other", false}, {"c", "gamma", false}});
    overwritten[strings + 7] = '\x9F'; // the terminator after "a other": random bytes over the strings
    struct Case {
        const char* what;
        std::string bytes;
        std::string problem;
    };
    const Case cases[] = {
        {"header cut", good.substr(0, 5), "5 bytes cannot hold the 8-byte header"},
        {"table cut", good.substr(0, 20), "the table of 2 slots needs 24 bytes, the file has 20"},
        {"count too large", std::string("\0\0\0\0\xFF\xFF\xFF\xFF", 8) + good.substr(8),
         "the table of 4294967295 slots needs 34359738368 bytes"},
        {"last string cut", good.substr(0, good.size() - 1), "ends with the file, unterminated"},
        {"offset past the end", withSlot(1, 1000), "slot 1 points at byte 1000, outside the strings"},
        {"offset into the table", withSlot(0, 9), "slot 0 points at byte 9, outside the strings"},
        {"offset into a string", withSlot(1, strings + 2),
         "slot 1 points at byte " + std::to_string(strings + 2) + ", which does not start a string"},
        {"terminator overwritten", overwritten,
         "slot 1 points at byte " + std::to_string(strings + 8) + ", which does not start a string"},
    };
    ash::testing::FatalErrorRecorder recorder;
    ASSERT_TRUE(AdoptLocalsBytes(good));
    for (const Case& c : cases) {
        EXPECT_FALSE(AdoptLocalsBytes(c.bytes)) << c.what;
        ASSERT_FALSE(recorder.Dialogs().empty()) << c.what;
        const std::string message = recorder.Dialogs().back().message;
        EXPECT_EQ(message.rfind("ERROR: Localization table test\\local\\locals.bin is damaged: ", 0), 0u)
            << message;
        EXPECT_NE(message.find(c.problem), std::string::npos) << c.what << ": " << message;
        EXPECT_STREQ(LocalizeString("a", nullptr), "alpha") << c.what << ": the previous table stays";
        EXPECT_STREQ(LocalizeString("b", nullptr), "beta") << c.what;
        uint8_t found = 1;
        EXPECT_STREQ(LocalizeString("c", &found), "") << c.what << ": nothing of the damaged table is used";
        EXPECT_EQ(found, 0) << c.what;
    }
    EXPECT_EQ(recorder.Dialogs().size(), std::size(cases));
    // With no table before, a refused one leaves the table empty.
    ClearLocalization(true);
    EXPECT_FALSE(AdoptLocalsBytes(overwritten));
    EXPECT_STREQ(LocalizeString("a", nullptr), "");
    ClearLocalization(true);
}

TEST(LocalizationTableTest, MissingFileIsFatalAndTheTableFollowsTheDataRoot) {
    langtest::LangFixture f;
    langtest::BuildLangSet(f.dir / "bigfile.000",
                           {{"other\\local\\locals.bin", LocalsBytes("k other root\n")}});
    f.Mount("FFFFFFFFFFFFFFFF\r\n");
    {
        ash::testing::FatalErrorRecorder recorder;
        LoadLocalizationTable();
        ASSERT_EQ(recorder.Dialogs().size(), 1u);
        EXPECT_EQ(recorder.Dialogs()[0].message,
                  "ERROR: Could Not Load Localization Table: data\\local\\locals.bin\n");
    }
    SetLocalizationDataRoot("other\\");
    ash::testing::FatalErrorRecorder recorder;
    LoadLocalizationTable();
    EXPECT_TRUE(recorder.Dialogs().empty());
    EXPECT_STREQ(LocalizeString("k", nullptr), "other root");
}

TEST(LocalizationTableTest, TheSampleDataSetHasATable) {
    langtest::LangFixture f;
    std::string error;
    ASSERT_TRUE(ashdata::SampleDataSet::Write(f.dir.Path(), &error)) << error;
    SetUpFileSystems(f.dir.Path().c_str());
    ASSERT_TRUE(MountMainArchives());
    ash::testing::FatalErrorRecorder recorder;
    LoadLocalizationTable();
    EXPECT_TRUE(recorder.Dialogs().empty());
    uint8_t found = 0;
    EXPECT_STRNE(LocalizeString("program_error", &found), "");
    EXPECT_EQ(found, 1);
    SetErrorTextKey(LocalizationKeyHash("Error_FileIntegrityFailure_Steam"));
    EXPECT_EQ(std::string(GetErrorText()).rfind("Error while reading game data.\n\nPlease verify", 0), 0u);
    SetErrorTextKey(InvalidLocalizationKey());
}

TEST(LocalizationTableTest, ErrorTextIsLocalizedOrBuiltIn) {
    ASSERT_TRUE(AdoptLocalsBytes(LocalsBytes("Error_FileIntegrityFailure_Steam Daten defekt.\n")));
    const std::string builtIn =
        "Error while reading game data.\n\nPlease verify the integrity of the game files "
        "using the Steam UI. For step-by-step instructions, see https://help.steampowered.com/";
    EXPECT_EQ(GetErrorText(), builtIn) << "no key set yet";
    SetErrorTextKey(LocalizationKeyHash("Error_FileIntegrityFailure_Steam"));
    EXPECT_STREQ(GetErrorText(), "Daten defekt.");
    ASSERT_TRUE(AdoptLocalsBytes(LocalsBytes("other text\n")));
    EXPECT_EQ(GetErrorText(), builtIn) << "the key is missing from the new table";
    SetErrorTextSupportAddress("https://support.invalid/verify");
    EXPECT_NE(std::string(GetErrorText()).find("see https://support.invalid/verify"), std::string::npos);
    SetErrorTextSupportAddress("https://help.steampowered.com/");
    SetErrorTextKey(InvalidLocalizationKey());
    ClearLocalization(true);
}

TEST(LocalizationTableTest, GlyphTokenSubstitution) {
    GlyphServices services;
    struct Case {
        const char* text;
        bool literal;
        const char* expected; // null: the text itself is answered
    };
    const Case cases[] = {
        {"Press \xEE\x80\x83 now", false, "Press <action 0> now"},
        {"Press \xEE\x80\x83 now", true, nullptr}, // no literal for that token
        {"\xEE\x80\xB0 then \xEE\x80\x81", true,   // markup, and the substitution stops there
         "<font color=\"#FFFFFF\" face=\"$buttoniconfont\">\xEE\x81\xA6</font> then \xEE\x80\x81"},
        {"\xEE\x80\x94!", true, "<font color=\"#3C96E1\">\xEE\x80\x82</font>!"},
        {"\xEE\x80\x94!", false, "<action 23>!"},
        {"\xEE\x80\x8B skip \xEE\x80\x8Cme", false, "skip me"}, // removed with one space after it
        {"\xEE\x80\x81\xEE\x80\x81 \xEE\x80\xBA", false, "<action 3><action 3> <action 112>"},
        {"plain text", false, nullptr},
    };
    for (const Case& c : cases) {
        const char* result = SubstituteGlyphTokens(c.text, c.literal);
        if (c.expected == nullptr) {
            EXPECT_EQ(result, c.text) << c.text;
            continue;
        }
        ASSERT_NE(result, c.text) << c.text;
        EXPECT_STREQ(result, c.expected) << c.text;
        delete[] result;
    }
    // A result that would not fit the 8 KiB work buffers keeps the text as it stood.
    std::string longText(8185, 'x');
    longText += "\xEE\x80\x83";
    EXPECT_EQ(SubstituteGlyphTokens(longText.c_str(), false), longText.c_str());
}

TEST(LocalizationTableTest, LookupsAnswerTheVariantOfTheActiveDevice) {
    GlyphServices services;
    ASSERT_TRUE(AdoptLocalsBytes(LocalsBytes("jump Press \xEE\x80\x83 or \xEE\x80\x94\n")));
    const char* const markup = "Press \xEE\x80\x83 or <font color=\"#3C96E1\">\xEE\x80\x82</font>";

    // Bound-key names while the glyph flag is set and no pad is in use; cached.
    GlyphServices::glyphFlag = 1;
    const char* pick = LocalizeString("jump", nullptr);
    EXPECT_STREQ(pick, "Press <action 0> or <action 23>");
    EXPECT_EQ(LocalizeString("jump", nullptr), pick);
    // Pad mode: the glyph markup.
    GlyphServices::padMode = true;
    const char* glyph = LocalizeString("jump", nullptr);
    EXPECT_STREQ(glyph, markup);
    // A flagged device with a glyph style: the UI builds the text on every lookup.
    GlyphServices::deviceFlagged = true;
    GlyphServices::style = 2;
    EXPECT_STREQ(LocalizeString("jump", nullptr), "device text 1");
    EXPECT_STREQ(LocalizeString("jump", nullptr), "device text 2");
    // Style 0 with the refresh flag set: the markup is built again (the cache held the device text).
    GlyphServices::style = 0;
    GlyphServices::glyphRefreshFlag = 1;
    const char* rebuilt = LocalizeString("jump", nullptr);
    EXPECT_STREQ(rebuilt, markup);
    // Texts answered earlier stay readable until the caches are emptied.
    EXPECT_STREQ(pick, "Press <action 0> or <action 23>");
    EXPECT_STREQ(glyph, markup);
    EXPECT_EQ(LocalizeString("jump", nullptr), rebuilt) << "an unchanged rebuild keeps the cached copy";
    ClearTextVariants();
    GlyphServices::padMode = false;
    EXPECT_STREQ(LocalizeString("jump", nullptr), "Press <action 0> or <action 23>");
}

} // namespace
} // namespace qel
