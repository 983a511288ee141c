#include "game/ui/UIGlyphText.h"

#include "engine/files/lang/LanguageServices.h"
#include "engine/files/lang/LocalizationTable.h"
#include "engine/files/lang/LocalsFormat.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

// A table holding one text, handed over as the whole-file loader would.
void UIGlyphLoadTable(const char* name, const char* text) {
    const std::string bytes = qel::EncodeLocalsFile({{name, text, false}});
    auto* blob = static_cast<char*>(::operator new(bytes.size() + 1));
    memcpy(blob, bytes.data(), bytes.size() + 1);
    ASSERT_TRUE(qel::AdoptLocalizationTable(blob, bytes.size(), "ui\\local\\locals.bin"));
}

struct UIGlyphInput {
    static inline bool padMode = false;
    static inline int32_t style = 2;
    UIGlyphInput() {
        qel::LanguageInputHooks input;
        input.isPadMode = [](int32_t) { return padMode; };
        input.getPlayerDevice = [](int32_t) { return 0; };
        input.isDeviceFlagged = [](int32_t device) { return device == 0; };
        input.getDeviceType = [](int32_t) { return 1; };
        input.getGlyphStyle = [](int32_t) { return style; };
        qel::SetLanguageInputHooks(input);
        InstallUILanguageHooks();
    }
    ~UIGlyphInput() {
        RemoveUILanguageHooks();
        qel::SetLanguageInputHooks({});
        qel::ClearLocalization(true);
        ClearActionBindings();
        UIGlyphSettings::glyphFlag = 1;
    }
};

TEST(UIGlyphTextTest, BoundKeyNames) {
    EXPECT_STREQ(GetActionBindingText(0), "?");
    SetActionBinding(0, "Space");
    SetActionBinding(23, "E");
    const char* first = GetActionBindingText(0);
    EXPECT_STREQ(first, "Space");
    EXPECT_STREQ(GetActionBindingText(23), "E");
    EXPECT_STREQ(first, "E") << "one shared buffer, overwritten by the next call";
    SetActionBinding(23, "");
    EXPECT_STREQ(GetActionBindingText(23), "?");
    ClearActionBindings();
    EXPECT_STREQ(GetActionBindingText(0), "?");
}

TEST(UIGlyphTextTest, LocalizedTextsUseTheBindingsAndTheDeviceGlyphs) {
    UIGlyphInput input;
    UIGlyphLoadTable("jump", "Press \xEE\x80\x83 or \xEE\x80\x94");
    SetActionBinding(0, "Space");
    // Keyboard and mouse (the glyph flag starts set): the bound keys' names.
    UIGlyphInput::padMode = false;
    EXPECT_STREQ(qel::LocalizeString("jump", nullptr), "Press Space or ?");
    // A pad on a flagged device with glyph style 2: the device text, cached per style.
    UIGlyphInput::padMode = true;
    const char* styled = qel::LocalizeString("jump", nullptr);
    EXPECT_STREQ(styled, "Press <font color=\"#FFFFFF\" face=\"$buttoniconfont2\">\xEE\x80\x83</font> or "
                         "<font color=\"#3C96E1\" face=\"$buttoniconfont2\">\xEE\x80\x94</font>");
    EXPECT_EQ(qel::LocalizeString("jump", nullptr), styled);
    UIGlyphInput::style = 3;
    const char* restyled = qel::LocalizeString("jump", nullptr);
    EXPECT_NE(std::string(restyled).find("$buttoniconfont3"), std::string::npos);
    EXPECT_NE(std::string(styled).find("$buttoniconfont2"), std::string::npos) << "still readable";
    EXPECT_STREQ(BuildDeviceGlyphText(qel::LocalizationKeyHash("missing")), "");
    UIGlyphInput::style = 2;
}

} // namespace
