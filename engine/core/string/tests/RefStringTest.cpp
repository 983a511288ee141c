#include "engine/core/string/RefString.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

TEST(RefStringTest, EmptyStringsShareTheStaticBlock) {
    qel::RefString a;
    qel::RefString b("");
    qel::RefString c(nullptr);
    qel::RefString d(a);
    for (const qel::RefString* s : {&a, &b, &c, &d}) {
        EXPECT_EQ(s->GetBlock(), qel::RefString::GetEmptyBlock());
    }
    EXPECT_EQ(qel::RefString::GetEmptyBlock()->count, -1);
    EXPECT_STREQ(a.CStr(), "");
}

TEST(RefStringTest, CopiesShareAndChangesMakeNewBlocks) {
    qel::RefString a("hello");
    EXPECT_EQ(a.GetBlock()->count, 1);
    qel::RefString b(a);
    EXPECT_EQ(a.GetBlock(), b.GetBlock());
    EXPECT_EQ(a.GetBlock()->count, 2);

    b.Append(", world");
    EXPECT_STREQ(a.CStr(), "hello");
    EXPECT_STREQ(b.CStr(), "hello, world");
    EXPECT_EQ(a.GetBlock()->count, 1);
    b.Append("");
    b.Append(nullptr);
    b.AppendText("!?", 1);
    EXPECT_STREQ(b.CStr(), "hello, world!");
    EXPECT_EQ(b.GetLength(), 13);

    qel::RefString c;
    c.Assign(a);
    EXPECT_EQ(c.GetBlock(), a.GetBlock());
    c.Assign(c);
    EXPECT_EQ(a.GetBlock()->count, 2);
    c.AssignText("abcdef", 3);
    EXPECT_STREQ(c.CStr(), "abc");
    c.AssignText("abc", 0);
    EXPECT_EQ(c.GetBlock(), qel::RefString::GetEmptyBlock());
    EXPECT_EQ(a.Compare("hello"), 0);
    EXPECT_LT(a.Compare("help"), 0);
    EXPECT_GT(a.Compare(nullptr), 0);
}

TEST(RefStringTest, CopyOfAStaticBlockIsPrivate) {
    // A block built into static data, as the program's own string constants are.
    alignas(qel::RefString::Block) static char s_storage[sizeof(qel::RefString::Block) + 8];
    auto* block = reinterpret_cast<qel::RefString::Block*>(s_storage);
    block->length = 5;
    block->count = -1;
    std::memcpy(block->text, "state", 6);
    qel::RefString fixed = qel::RefString::FromStaticBlock(block);
    EXPECT_STREQ(fixed.CStr(), "state");
    qel::RefString copy(fixed);
    EXPECT_NE(copy.GetBlock(), fixed.GetBlock());
    EXPECT_EQ(copy.GetBlock()->count, 1);
    EXPECT_STREQ(copy.CStr(), "state");
    EXPECT_EQ(block->count, -1);
}

TEST(RefStringTest, ResizeAndReplace) {
    qel::RefString s("abcdef");
    s.Resize(3, '-');
    EXPECT_STREQ(s.CStr(), "abc");
    s.Resize(5, '-');
    EXPECT_STREQ(s.CStr(), "abc--");
    s.Resize(0, '-');
    EXPECT_TRUE(s.IsEmpty());

    struct Case {
        int32_t position;
        int32_t count;
        const char* text;
        const char* result;
    };
    const Case cases[] = {
        {0, 1, "X", "Xbcdef"},  {2, 2, "1234", "ab1234ef"},
        {4, 100, "", "abcd"},                          // the count is cut to what follows the position
        {5, 1, "Z", "abcdeZ"},  {6, 1, "Z", "abcdef"}, // at the length: unchanged
        {-1, 1, "Z", "abcdef"}, {0, 6, "", ""},
    };
    for (const Case& c : cases) {
        qel::RefString r("abcdef");
        r.Replace(c.position, c.count, c.text, int32_t(std::strlen(c.text)));
        EXPECT_STREQ(r.CStr(), c.result) << c.position << " " << c.count;
        EXPECT_EQ(r.GetLength(), int32_t(std::strlen(c.result)));
    }
}

TEST(RefStringTest, FormatReplacesTheText) {
    qel::RefString s("old");
    EXPECT_EQ(s.Format(64, "%s=%d", "value", 12), 8);
    EXPECT_STREQ(s.CStr(), "value=12");
    EXPECT_EQ(s.Format(0, "%s", "ignored"), 0);
    EXPECT_STREQ(s.CStr(), "value=12");
    EXPECT_EQ(s.Format(4, "%s", "truncated"), 3);
    EXPECT_STREQ(s.CStr(), "tru");
    EXPECT_EQ(s.Format(8, "%s", ""), 0);
    EXPECT_TRUE(s.IsEmpty());
}

// Texts taken from the string's own block stay readable while the new block is built.
TEST(RefStringTest, OwnTextAsSource) {
    qel::RefString s("abcdef");
    s.Create(s.CStr() + 2);
    EXPECT_STREQ(s.CStr(), "cdef");
    s.AssignText(s.CStr() + 1, 2);
    EXPECT_STREQ(s.CStr(), "de");
    s.Append(s.CStr());
    EXPECT_STREQ(s.CStr(), "dede");
    s.Replace(1, 2, s.CStr(), s.GetLength());
    EXPECT_STREQ(s.CStr(), "ddedee");
}
