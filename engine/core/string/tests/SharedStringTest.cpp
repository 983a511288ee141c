#include "engine/core/string/SharedString.h"

#include <gtest/gtest.h>

TEST(SharedStringTest, CountedStringFreesAtZero) {
    qel::SharedString* s = qel::SharedString::Create("a name long enough to be its own allocation");
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->IsOwned());
    EXPECT_EQ(s->GetRefCount(), 0);
    s->AddRef();
    s->AddRef();
    s->Release();
    EXPECT_EQ(s->GetRefCount(), 1);
    EXPECT_STREQ(s->CStr(), "a name long enough to be its own allocation");
    s->Release(); // frees the text and the object (the sanitizer build checks nothing leaks)

    qel::SharedString* empty = qel::SharedString::Create(nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_FALSE(empty->IsOwned());
    EXPECT_STREQ(empty->CStr(), "");
    empty->AddRef();
    empty->Release();
}

TEST(SharedStringTest, PermanentStringSurvivesAnyReleases) {
    static qel::SharedString s_permanent("forever");
    for (int i = 0; i < 100000; ++i) {
        s_permanent.Release();
    }
    s_permanent.AddRef();
    EXPECT_EQ(s_permanent.GetRefCount(), qel::SharedString::PermanentCount);
    EXPECT_STREQ(s_permanent.CStr(), "forever");
}
