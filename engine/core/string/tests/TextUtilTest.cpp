#include "engine/core/string/TextUtil.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <regex>
#include <string>
#include <vector>

TEST(TextUtilTest, SearchFunctions) {
    EXPECT_FALSE(qel::EndsWith("name.tga", "name.tga")); // the suffix must be strictly shorter
    EXPECT_TRUE(qel::EndsWith("name.tga", ""));
    EXPECT_TRUE(qel::EndsWith("name.tga", ".tga"));
    EXPECT_FALSE(qel::EndsWith("name.tga", ".TGA"));
    EXPECT_FALSE(qel::EndsWith("", ""));

    EXPECT_TRUE(qel::Contains("level_one", "el_o"));
    EXPECT_FALSE(qel::Contains("level_one", ""));
    EXPECT_FALSE(qel::Contains("", "a"));
    EXPECT_FALSE(qel::Contains("ab", "abc"));

    EXPECT_EQ(qel::IndexOfChar("a/b/c", '/'), 1);
    EXPECT_EQ(qel::LastIndexOfChar("a/b/c", '/'), 3);
    EXPECT_EQ(qel::IndexOfChar("abc", '/'), -1);
    EXPECT_EQ(qel::LastIndexOfChar("", '/'), -1);

    EXPECT_TRUE(qel::EqualsIgnoreCase("Ashgrove", "aSHGROVE"));
    EXPECT_FALSE(qel::EqualsIgnoreCase("Ashgrove", "Ashgrov"));
}

TEST(TextUtilTest, EditingInPlace) {
    char twoExtensions[] = "archive.tar.gz";
    EXPECT_STREQ(qel::StripSuffix(twoExtensions, nullptr), "archive.tar");
    char withSuffix[] = "model_lod0";
    EXPECT_STREQ(qel::StripSuffix(withSuffix, "_lod0"), "model");
    char noMatch[] = "model";
    EXPECT_STREQ(qel::StripSuffix(noMatch, "_lod0"), "model");

    char small[4];
    qel::SafeCopy(small, "abcdef", sizeof(small));
    EXPECT_STREQ(small, "abc");
    char formatted[6];
    EXPECT_EQ(qel::FormatToBuffer(formatted, sizeof(formatted), "%d-%d", 1234, 5678), 5);
    EXPECT_STREQ(formatted, "1234-");

    char mixed[] = "Mixed Case 123 \xC3\x89";
    EXPECT_EQ(qel::ToLowerAscii(mixed), 0);
    EXPECT_STREQ(mixed, "mixed case 123 \xC3\x89"); // only ASCII letters change
    EXPECT_EQ(qel::ToUpperAscii(mixed), 0);
    EXPECT_STREQ(mixed, "MIXED CASE 123 \xC3\x89");
    EXPECT_EQ(qel::ToLowerCopy("AbC"), "abc");
}

TEST(TextUtilTest, TokenizeAndSplit) {
    char line[] = "  one, two;;three ";
    qel::Array<char*> tokens;
    qel::Tokenize(tokens, line, " ,;");
    ASSERT_EQ(tokens.GetCount(), 3u);
    EXPECT_STREQ(tokens[0], "one");
    EXPECT_STREQ(tokens[1], "two");
    EXPECT_STREQ(tokens[2], "three");

    struct Case {
        const char* text;
        const char* delimiter;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"a,,b,", ",", {"a", "", "b", ""}},
        {"a::b", "::", {"a", "b"}},
        {"", ",", {""}},
        {"abc", "", {"abc"}},
    };
    for (const Case& c : cases) {
        qel::Array<std::string> pieces;
        qel::Split(c.text, c.delimiter, pieces);
        EXPECT_EQ(std::vector<std::string>(pieces.begin(), pieces.end()), c.pieces) << c.text;
    }
}

TEST(TextUtilTest, StripMarkup) {
    EXPECT_EQ(qel::StripMarkup("<font color=\"#ff0000\">Hi</font>\\wrap"), "Hi");
    EXPECT_EQ(qel::StripMarkup("a\\nowrap b <b>c</b>"), "a b c");
    EXPECT_EQ(qel::StripMarkup("1 < 2 <i>x</i>"), "1 < 2 x"); // a tag holds no further '<'
    EXPECT_EQ(qel::StripMarkup("\\wrapper"), "per");
}

// The hand scan agrees with the regular expression it stands for, on random texts made of the
// characters that matter.
TEST(TextUtilTest, StripMarkupMatchesTheRegularExpression) {
    const std::regex markup("<[^<]*>|(\\\\wrap|\\\\nowrap)", std::regex::ECMAScript);
    const char alphabet[] = "<>\\wrapnox ";
    std::mt19937 random(106);
    for (int round = 0; round < 5000; ++round) {
        std::string text(random() % 24, ' ');
        for (char& c : text) {
            c = alphabet[random() % (sizeof(alphabet) - 1)];
        }
        ASSERT_EQ(qel::StripMarkup(text.c_str()), std::regex_replace(text, markup, "")) << text;
    }
}

// A long tag (or a long text after an unclosed '<') is handled without deep recursion.
TEST(TextUtilTest, StripMarkupOfLongTexts) {
    const std::string inner(1000000, 'a');
    EXPECT_EQ(qel::StripMarkup(("x<" + inner + ">y").c_str()), "xy");
    EXPECT_EQ(qel::StripMarkup(("<" + inner).c_str()).size(), inner.size() + 1);
}
