#include "game/shell/YvQELAllocator.h"

#include "engine/core/memory/HeapAllocator.h"

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>

namespace {

bool IsAligned(const void* block, size_t alignment) {
    return reinterpret_cast<uintptr_t>(block) % alignment == 0;
}

TEST(YvQELAllocatorTest, AlignmentsAreHonouredAndBadOnesRefused) {
    YvQELAllocator allocator;
    for (size_t alignment : {0, 1, 8, 16, 64, 4096}) {
        SCOPED_TRACE(alignment);
        void* block = allocator.Allocate(100, alignment);
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(IsAligned(block, alignment == 0 ? 16 : alignment));
        EXPECT_TRUE(qel::GetDefaultHeapAllocator()->IsLiveAllocation(block)); // the engine's heap
        allocator.Free(block);
        EXPECT_FALSE(qel::GetDefaultHeapAllocator()->IsLiveAllocation(block));
    }
    EXPECT_EQ(allocator.Allocate(100, 24), nullptr);
    allocator.Free(nullptr);
}

TEST(YvQELAllocatorTest, ReallocateKeepsContentsAndAlignment) {
    YvQELAllocator allocator;
    for (size_t alignment : {0, 256}) {
        SCOPED_TRACE(alignment);
        auto* block = static_cast<unsigned char*>(allocator.Allocate(64, alignment));
        ASSERT_NE(block, nullptr);
        for (int i = 0; i < 64; ++i) {
            block[i] = static_cast<unsigned char>(i);
        }
        auto* grown = static_cast<unsigned char*>(allocator.Reallocate(block, 100000, alignment));
        ASSERT_NE(grown, nullptr);
        EXPECT_TRUE(IsAligned(grown, alignment == 0 ? 16 : alignment));
        for (int i = 0; i < 64; ++i) {
            ASSERT_EQ(grown[i], i);
        }
        auto* shrunk = static_cast<unsigned char*>(allocator.Reallocate(grown, 8, alignment));
        ASSERT_NE(shrunk, nullptr);
        EXPECT_EQ(shrunk[7], 7);
        EXPECT_EQ(allocator.Reallocate(shrunk, 0, alignment), nullptr); // frees
    }
    void* fresh = allocator.Reallocate(nullptr, 32, 64);
    EXPECT_TRUE(IsAligned(fresh, 64));
    allocator.Free(fresh);
}

} // namespace
