#include "engine/core/memory/StackAllocator.h"

#include <gtest/gtest.h>

namespace {

TEST(StackAllocatorTest, BumpsWithinBlocksAndChainsNewOnes) {
    qel::StackAllocator stack(16, 256);
    EXPECT_EQ(stack.GetKind(), qel::Allocator::Kind_Stack);
    EXPECT_TRUE(stack.IsEmpty());
    char* a = static_cast<char*>(stack.Alloc(1, 0));
    char* b = static_cast<char*>(stack.Alloc(0, 0)); // zero bytes still take one unit
    char* c = static_cast<char*>(stack.Alloc(20, 0));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(b, a + 16);
    EXPECT_EQ(c, b + 16);
    EXPECT_FALSE(stack.IsEmpty());
    EXPECT_TRUE(stack.Owns(c + 31));
    EXPECT_FALSE(stack.Owns(c + 32)); // not handed out yet

    // Freeing changes nothing.
    stack.Free(c);
    EXPECT_EQ(stack.Alloc(16, 0), c + 32);

    // A request larger than the growth size gets a block of its own size; older blocks stay owned.
    char* large = static_cast<char*>(stack.Alloc(1000, 0));
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(large) % 16, 0u);
    EXPECT_TRUE(stack.Owns(large + 999));
    EXPECT_TRUE(stack.Owns(a));
    EXPECT_FALSE(stack.IsLiveAllocation(a));
    EXPECT_EQ(stack.GetAllocationSize(a), 0u);
    EXPECT_GT(stack.GetTotalSize(), 1000u + 256u);
}

TEST(StackAllocatorTest, WiderAlignmentAndNoGrowth) {
    qel::StackAllocator wide(64, 4096);
    for (int i = 0; i < 5; ++i) {
        void* block = wide.Alloc(10, 0);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 64, 0u);
    }
    qel::StackAllocator fixed(16, 0);
    EXPECT_EQ(fixed.Alloc(8, 0), nullptr);
    EXPECT_TRUE(fixed.IsEmpty());
    EXPECT_GT(fixed.GetLargestAllocation(), 0u);
}

} // namespace
