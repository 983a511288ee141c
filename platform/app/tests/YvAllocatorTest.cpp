#include "platform/app/YvAllocator.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <map>

namespace yv {
namespace {

// Counts what passes through it and serves from the C heap.
class CountingAllocator : public Allocator::GameInterface {
public:
    void* Allocate(size_t size, size_t alignment) override {
        ++allocations;
        lastAlignment = alignment;
        void* block = std::malloc(size);
        live[block] = size;
        return block;
    }
    void* Reallocate(void* block, size_t size, size_t) override {
        ++reallocations;
        live.erase(block);
        void* moved = std::realloc(block, size);
        live[moved] = size;
        return moved;
    }
    void Free(void* block) override {
        if (block != nullptr) {
            ++frees;
            live.erase(block);
        }
        std::free(block);
    }

    int allocations = 0;
    int reallocations = 0;
    int frees = 0;
    size_t lastAlignment = 99;
    std::map<void*, size_t> live;
};

class YvAllocatorTest : public ::testing::Test {
protected:
    void TearDown() override { detail::InstallAllocator(nullptr); }
};

TEST_F(YvAllocatorTest, WithoutAnInstalledAllocatorReallocRefusesAndAllocUsesGlobalAllocation) {
    ASSERT_EQ(detail::GetInstalledAllocator(), nullptr);
    void* block = Allocator::Alloc(64, 0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Allocator::Realloc(block, 128, 0), nullptr);
    Allocator::Free(block); // still the original block: Realloc left it alone
}

TEST_F(YvAllocatorTest, InstalledAllocatorServesBridgeAndContainers) {
    CountingAllocator counting;
    detail::InstallAllocator(&counting);
    {
        String text(100, 'x'); // beyond the small-string buffer
        Vector<int> numbers(50, 7);
        EXPECT_EQ(counting.allocations, 2);
        EXPECT_EQ(counting.lastAlignment, 0u);
    }
    EXPECT_EQ(counting.frees, 2);

    void* block = Allocator::Alloc(16, 32);
    EXPECT_EQ(counting.lastAlignment, 32u);
    block = Allocator::Realloc(block, 256, 32);
    EXPECT_EQ(counting.reallocations, 1);
    Allocator::Free(block);
    EXPECT_TRUE(counting.live.empty());
}

} // namespace
} // namespace yv
