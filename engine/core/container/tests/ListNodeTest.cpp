#include "engine/core/container/ListNode.h"

#include <gtest/gtest.h>

TEST(ListNodeTest, InsertUnlinkAndRemoveNext) {
    qel::ListNode a, b, c;
    a.InsertAfter(&c);
    a.InsertAfter(&b); // a b c
    EXPECT_EQ(a.GetNext(), &b);
    EXPECT_EQ(b.GetPrevious(), &a);
    EXPECT_EQ(b.GetNext(), &c);
    EXPECT_EQ(c.GetPrevious(), &b);

    b.Unlink(); // a c
    EXPECT_EQ(a.GetNext(), &c);
    EXPECT_EQ(c.GetPrevious(), &a);
    EXPECT_FALSE(b.IsLinked());

    c.Unlink(); // a last-of-list: the missing neighbour is tolerated
    EXPECT_EQ(a.GetNext(), nullptr);
    EXPECT_FALSE(a.IsLinked());

    a.InsertAfter(&b);
    EXPECT_EQ(a.RemoveNext(), &b);
    EXPECT_FALSE(b.IsLinked());
    EXPECT_EQ(a.RemoveNext(), nullptr);
}
