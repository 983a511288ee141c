#include "platform/app/YvText.h"

#include <gtest/gtest.h>

namespace yv {
namespace {

TEST(YvTextTest, HsvToColorSectorsWrapAndGreys) {
    struct Case {
        float hue, saturation, value;
        uint32_t color;
    };
    const Case cases[] = {
        {0, 1, 1, 0x0000FF},      // red in the low byte
        {360, 1, 1, 0x0000FF},    // 360 wraps to 0
        {120, 1, 1, 0x00FF00},    // green
        {240, 1, 1, 0xFF0000},    // blue
        {60, 1, 1, 0x00FFFF},     // sector 1 starts at yellow
        {300, 1, 1, 0xFF00FF},    // sector 5 starts at magenta
        {0, 0, 0.5f, 0x7F7F7F},   // saturation 0: grey, 0.5 * 255 truncated
        {90, -1, 0.5f, 0x7F7F7F}, // saturation at or below 0 clamps to 0
        {0, 1, 2, 0x0000FF},      // value clamps to 1
        {0, 1, -3, 0x000000},     // value at or below 0 becomes 0
        {30, 0.5f, 1, 0x7FBFFF},  // sector 0 with a fraction: r = v, g = t, b = p
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hue << " " << c.saturation << " " << c.value);
        EXPECT_EQ(HsvToColor(c.hue, c.saturation, c.value), c.color);
    }
    EXPECT_EQ(HsvToColor(-90, 0.7f, 0.9f), HsvToColor(270, 0.7f, 0.9f));
    EXPECT_EQ(HsvToColor(720 + 45, 0.7f, 0.9f), HsvToColor(45, 0.7f, 0.9f));
    EXPECT_EQ(HsvToColor(1e30f, 1, 1) & 0xFF000000u, 0u); // huge hues terminate and stay a colour
}

TEST(YvTextTest, GuidToStringPrintsLowerCaseEightFourFourFourTwelve) {
    const Guid guid = {0xDEADBEEF, 0x0A0B, 0xC0DE, {0xFE, 0x01, 1, 2, 3, 4, 5, 6}};
    EXPECT_EQ(GuidToString(guid), "deadbeef-0a0b-c0de-fe01-010203040506");
}

TEST(YvTextTest, Utf8AndWideRoundTripAndReplaceMalformedInput) {
    const char* text = "Ash \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8C\xB2"; // é, €, a tree (four bytes)
    const WString wide = Utf8ToWide(text);
    EXPECT_EQ(wide, L"Ash \u00E9 \u20AC \U0001F332");
    EXPECT_EQ(WideToUtf8(wide), text);
    EXPECT_EQ(Utf8ToWide(""), L"");
    EXPECT_EQ(WideToUtf8(L""), "");

    struct Case {
        const char* name;
        std::string input;
        const wchar_t* expected;
    };
    const Case malformed[] = {
        {"stray continuation", "a\x80z", L"a\uFFFDz"},
        {"truncated sequence", "a\xE2\x82", L"a\uFFFD\uFFFD"},
        {"overlong slash", "\xC0\xAF", L"\uFFFD\uFFFD"},
        {"surrogate", "\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},
    };
    for (const Case& c : malformed) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Utf8ToWide(c.input), c.expected);
    }
    const wchar_t badWide[] = {L'a', static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0x110000), 0};
    EXPECT_EQ(WideToUtf8(badWide), "a\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(YvTextTest, ToUpperHandlesAccentedAndGreekLetters) {
    EXPECT_EQ(ToUpper("ashgrove \xC3\xA9t\xC3\xA9 \xCF\x83"), "ASHGROVE \xC3\x89T\xC3\x89 \xCE\xA3"); // été σ
    EXPECT_EQ(ToUpper(""), "");
}

TEST(YvTextTest, SystemErrorTextHasNoLineBreakAndUnknownCodesAreEmpty) {
    EXPECT_EQ(GetSystemErrorText(2), "No such file or directory");
    EXPECT_EQ(GetSystemErrorText(2, GetOwnModule()), "No such file or directory");
    EXPECT_EQ(GetSystemErrorText(987654), "");
}

} // namespace
} // namespace yv
