#include "engine/core/memory/FixedAllocatorByPolicy.h"

#include "engine/core/memory/HeapAllocator.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using Pool = qel::FixedBlockAllocator;

TEST(FixedAllocatorByPolicyTest, ElementSizeAndAlignmentRules) {
    struct Case {
        size_t elementSize;
        size_t alignment;
        size_t poolAlignment;
        size_t stride;
        size_t headerSize;
    };
    for (const Case& c : {Case{12, 4, 4, 12, 32}, Case{2, 2, 2, 8, 32}, Case{8, 16, 8, 8, 32},
                          Case{24, 0, 16, 32, 32}, Case{100, 64, 64, 128, 80}}) {
        SCOPED_TRACE(c.elementSize);
        Pool pool(c.elementSize, 4, 0, c.alignment, 2047, 0);
        EXPECT_EQ(pool.GetKind(), qel::Allocator::Kind_FixedBlock);
        EXPECT_EQ(pool.GetAlignment(), c.poolAlignment);
        EXPECT_EQ(pool.GetStride(), c.stride);
        EXPECT_EQ(pool.GetBlockHeaderSize(), c.headerSize);
        EXPECT_EQ(pool.GetLargestAllocation(), c.stride);
        for (int i = 0; i < 4; ++i) {
            void* element = pool.Alloc(1000, 0); // the size is ignored
            ASSERT_NE(element, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(element) % c.poolAlignment, 0u);
        }
    }
}

TEST(FixedAllocatorByPolicyTest, HandsOutInAddressOrderAndStopsWithoutGrowth) {
    Pool pool(40, 3, 0, 8);
    EXPECT_EQ(pool.GetFreeCount(), 3u);
    char* first = static_cast<char*>(pool.Alloc(0, 0));
    char* second = static_cast<char*>(pool.Alloc(0, 0));
    char* third = static_cast<char*>(pool.Alloc(0, 0));
    EXPECT_EQ(second, first + 40);
    EXPECT_EQ(third, second + 40);
    EXPECT_EQ(pool.Alloc(0, 0), nullptr); // growth count 0
    EXPECT_EQ(pool.GetLiveCount(), 3u);

    EXPECT_TRUE(pool.IsLiveAllocation(second));
    EXPECT_FALSE(pool.IsLiveAllocation(second + 8)); // aligned, but not on a stride boundary
    pool.Free(second);
    EXPECT_FALSE(pool.IsLiveAllocation(second)); // on the free list
    EXPECT_TRUE(pool.Owns(second));
    EXPECT_EQ(pool.Alloc(0, 0), second); // the freed element comes back
    pool.Free(first);
    pool.Free(second);
    pool.Free(third);
    EXPECT_TRUE(pool.IsEmpty());
    EXPECT_EQ(pool.NextAllocation(nullptr), nullptr);
}

TEST(FixedAllocatorByPolicyTest, GrowsByTheGrowthCountAndReportsItsBlocks) {
    Pool pool(16, 0, 5, 16);
    EXPECT_EQ(pool.GetTotalSize(), 0u);
    std::vector<void*> elements;
    for (int i = 0; i < 12; ++i) {
        elements.push_back(pool.Alloc(0, 0));
        ASSERT_NE(elements.back(), nullptr);
    }
    EXPECT_EQ(pool.GetFreeCount(), 3u); // three blocks of five
    // Each block asks the default heap for 5 x 16 + 16 + 32 = 128 bytes: a 144-byte chunk with 136 usable
    // bytes, counted with the heap's 4 tag bytes as 140.
    EXPECT_EQ(pool.GetTotalSize(), 3u * 140);
    qel::AllocOverhead overhead{};
    pool.GetOverhead(overhead);
    EXPECT_EQ(overhead.tagBytes, 0u);
    EXPECT_EQ(overhead.headerBytes, 0u);
    EXPECT_EQ(overhead.lostBytes, 3u * (140 - 5 * 16));
    int local = 0;
    EXPECT_FALSE(pool.Owns(&local));
    for (void* element : elements) {
        pool.Free(element);
    }
    EXPECT_TRUE(pool.IsEmpty());
}

} // namespace
