#include "engine/core/container/List.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

TEST(ListTest, ClearOfANeverUsedListLeavesItNull) {
    qel::List<int> list;
    list.Clear();
    EXPECT_EQ(list.GetHead(), nullptr);
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.begin(), list.end());
}

TEST(ListTest, PushBackLinksAtTheEndOfTheCircleAndClearFreesAll) {
    qel::List<std::string> list;
    auto* head = list.PushBack("first, long enough to be allocated on the heap");
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(list.PushBack("second"), head);
    EXPECT_EQ(list.PushBack("third"), head);

    std::vector<std::string> values(list.begin(), list.end());
    EXPECT_EQ(values, (std::vector<std::string>{"first, long enough to be allocated on the heap", "second",
                                                "third"}));
    // The circle closes through the head both ways.
    EXPECT_EQ(head->previous->next, head);
    EXPECT_EQ(head->next->previous, head);

    list.Clear();
    EXPECT_EQ(list.GetHead(), nullptr);
    list.PushBack("again");
    EXPECT_EQ(*list.begin(), "again");
}
