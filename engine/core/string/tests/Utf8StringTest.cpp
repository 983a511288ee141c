#include "engine/core/string/Utf8String.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

TEST(Utf8StringTest, LengthCountsCharactersAndBytesIncludeTheTerminator) {
    qel::Utf8String text("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(text.GetLength(), 4);
    EXPECT_EQ(text.GetByteCount(), 11u);

    qel::Utf8String empty;
    EXPECT_STREQ(empty.CStr(), "");
    EXPECT_EQ(empty.GetLength(), 0);
    empty.Assign(nullptr);
    EXPECT_EQ(empty.GetByteCount(), 1u);

    qel::Utf8String copy;
    copy = text;
    EXPECT_EQ(copy.GetLength(), 4);
    EXPECT_STREQ(copy.CStr(), text.CStr());
}

TEST(Utf8StringTest, StrayContinuationByteStopsTheCount) {
    qel::Utf8String text("ab\x80z");
    EXPECT_FALSE(text.CountCharacters());
    EXPECT_EQ(text.GetLength(), 1); // two characters before it, minus one
    qel::Utf8String good("abz");
    EXPECT_TRUE(good.CountCharacters());
    EXPECT_EQ(good.GetLength(), 3);
}

TEST(Utf8StringTest, AppendCodePointEncodesOneToFourBytes) {
    qel::Utf8String text;
    text.AppendCodePoint(0x41);
    text.AppendCodePoint(0x7FF);
    text.AppendCodePoint(0xFFFF);
    text.AppendCodePoint(0x10FFFF);
    EXPECT_STREQ(text.CStr(), "A\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF");
    EXPECT_EQ(text.GetLength(), 4);
    EXPECT_EQ(text.GetByteCount(), 11u);

    text.AppendCodePoint(0x110000); // beyond Unicode: unchanged
    EXPECT_EQ(text.GetLength(), 4);
    EXPECT_EQ(text.GetByteCount(), 11u);
}

TEST(Utf8StringTest, AppendWholeAndPartialTexts) {
    qel::Utf8String text("x");
    text.Append("\xC3\xA9y");
    text.Append(nullptr);
    EXPECT_STREQ(text.CStr(), "x\xC3\xA9y");
    EXPECT_EQ(text.GetLength(), 3);

    qel::Utf8String other("\xE2\x82\xAC\xF0\x9F\x98\x80q");
    text.AppendText(other, 2);
    EXPECT_STREQ(text.CStr(), "x\xC3\xA9y\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(text.GetLength(), 5);
    text.AppendText(other, 100); // no more than the other holds
    EXPECT_EQ(text.GetLength(), 8);

    text.Append(text.CStr()); // its own text
    EXPECT_EQ(text.GetLength(), 16);
    EXPECT_EQ(std::strlen(text.CStr()),
              2 * std::strlen("x\xC3\xA9y\xE2\x82\xAC\xF0\x9F\x98\x80\xE2\x82\xAC\xF0\x9F\x98\x80q"));
}

TEST(Utf8StringTest, FormatAppendsAtMostTheLimit) {
    qel::Utf8String text("\xC3\xA9:");
    EXPECT_EQ(text.Format(32, "%d-%s", 42, "ok"), 5);
    EXPECT_STREQ(text.CStr(), "\xC3\xA9:42-ok");
    EXPECT_EQ(text.GetLength(), 7);

    EXPECT_EQ(text.Format(4, "%s", "abcdefgh"), 3); // cut, and terminated at the last byte
    EXPECT_STREQ(text.CStr(), "\xC3\xA9:42-okabc");
    EXPECT_EQ(text.GetByteCount(), std::strlen(text.CStr()) + 1);
    EXPECT_EQ(text.GetLength(), 10);
}

TEST(Utf8StringTest, ToWideWritesUtf16WithSurrogatePairs) {
    qel::Utf8String text("a\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(text.ToWide(nullptr, 0), 5); // a, é, two surrogates, terminator
    char16_t buffer[8] = {};
    ASSERT_EQ(text.ToWide(buffer, 8), 5);
    EXPECT_EQ(buffer[0], u'a');
    EXPECT_EQ(buffer[1], char16_t(0xE9));
    EXPECT_EQ(buffer[2], char16_t(0xD83D));
    EXPECT_EQ(buffer[3], char16_t(0xDE00));
    EXPECT_EQ(buffer[4], char16_t(0));
    EXPECT_EQ(text.ToWide(buffer, 4), 0); // too small

    qel::Utf8String broken("x\x80y");
    char16_t replaced[4] = {};
    ASSERT_EQ(broken.ToWide(replaced, 4), 4);
    EXPECT_EQ(replaced[1], char16_t(0xFFFD));
    EXPECT_EQ(replaced[2], u'y');
}
