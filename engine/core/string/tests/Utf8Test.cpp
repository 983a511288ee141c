#include "engine/core/string/Utf8.h"

#include <cstring>
#include <gtest/gtest.h>

TEST(Utf8Test, SequenceLengthByLeadByte) {
    struct Case {
        uint8_t lead;
        uint32_t length;
    };
    const Case cases[] = {
        {0x00, 1}, {0x41, 1}, {0x7F, 1}, {0x80, 0}, {0xBF, 0}, {0xC0, 2}, {0xDF, 2},
        {0xE0, 3}, {0xEF, 3}, {0xF0, 4}, {0xF7, 4}, {0xF8, 0}, {0xFF, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qel::Utf8SequenceLength(c.lead), c.length) << int(c.lead);
    }
}

TEST(Utf8Test, DecodeAt) {
    struct Case {
        const char* text;
        uint32_t codePoint;
    };
    const Case cases[] = {
        {"A", 0x41},
        {"\xC3\xA9", 0xE9},
        {"\xE2\x82\xAC", 0x20AC},
        {"\xF0\x9F\x98\x80", 0x1F600},
        {"\xF4\x8F\xBF\xBF", 0x10FFFF},
        {"\x80", qel::Utf8InvalidCodePoint},     // a continuation byte is not a lead byte
        {"\xE2\x82", qel::Utf8InvalidCodePoint}, // cut short by the terminator
        {"", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qel::Utf8DecodeAt(c.text), c.codePoint) << c.text;
    }
}

TEST(Utf8Test, AdvanceAndRetreatByCharacters) {
    const char* text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z"; // a é € 😀 z
    EXPECT_EQ(qel::Utf8Advance(text, 1), text + 1);
    EXPECT_EQ(qel::Utf8Advance(text, 3), text + 6);
    EXPECT_EQ(qel::Utf8Advance(text, 4), text + 10);
    EXPECT_EQ(qel::Utf8Advance(text, 50), text + 11); // stops at the terminator
    const char* end = text + 11;
    EXPECT_EQ(qel::Utf8Retreat(text, end, 1), text + 10);
    EXPECT_EQ(qel::Utf8Retreat(text, end, 2), text + 6);
    EXPECT_EQ(qel::Utf8Retreat(text, end, 4), text + 1);
    EXPECT_EQ(qel::Utf8Retreat(text, end, 50), text); // never before the start

    const char* stray = "\x80xyz";
    EXPECT_EQ(qel::Utf8Advance(stray, 2), stray); // a non-lead byte does not move it
    const char* cut = "\xF0\x9F"; // a 4-byte lead cut short: the cursor stops at the terminator
    EXPECT_EQ(qel::Utf8Advance(cut, 1), cut + 2);
}

TEST(Utf8Test, Validate) {
    struct Case {
        const char* text;
        bool valid;
        int32_t count;
    };
    const Case cases[] = {
        {"", true, 0},
        {"a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true, 4},
        {"ab\x80", false, 2},            // stray continuation byte
        {"a\xC0\x80", false, 1},         // overlong lead 0xC0
        {"\xC1\xBF", false, 0},          // overlong lead 0xC1
        {"x\xF5\x80\x80\x80", false, 1}, // lead above 0xF4
        {"\xE2\x82z", false, 0},         // too few continuation bytes
        {"\xC3\xC3\xA9", false, 0},      // a lead byte where a continuation byte belongs
        {"\xE2\x82", false, 0},          // cut short by the terminator
    };
    for (const Case& c : cases) {
        int32_t count = -5;
        EXPECT_EQ(qel::Utf8Validate(c.text, &count), c.valid) << c.text;
        EXPECT_EQ(count, c.count) << c.text;
    }
    EXPECT_TRUE(qel::Utf8Validate("ok", nullptr));
    EXPECT_FALSE(qel::Utf8Validate(nullptr, nullptr));
}
