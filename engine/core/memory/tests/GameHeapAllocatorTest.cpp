#include "engine/core/memory/GameHeapAllocator.h"

#include "engine/core/memory/OSHeapAllocator.h"
#include "engine/core/memory/ThreadSafeMemHeapAllocator.h"
#include "testing/FatalErrorRecorder.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

using ash::testing::FatalErrorRecorder;

struct BlockAllocatorFixture {
    explicit BlockAllocatorFixture(size_t size) : block(new char[size + 16]) {
        allocator = std::make_unique<qel::ThreadSafeMemHeapAllocator>(block.get(), size, 16, "TestBlockHeap");
    }
    std::unique_ptr<char[]> block;
    std::unique_ptr<qel::ThreadSafeMemHeapAllocator> allocator;
};

TEST(GameHeapAllocatorTest, StatisticsAndWalksFollowLiveAllocations) {
    BlockAllocatorFixture fixture(1u << 20);
    qel::ThreadSafeMemHeapAllocator& heap = *fixture.allocator;
    EXPECT_TRUE(heap.IsEmpty());
    EXPECT_EQ(heap.GetUsed(), 0);
    char* a = static_cast<char*>(heap.Alloc(100, 0));
    char* b = static_cast<char*>(heap.Alloc(1000, 0));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(heap.IsEmpty());
    EXPECT_EQ(heap.GetAllocationSize(a), 104u); // 112-byte chunk less the 8-byte boundary word
    EXPECT_EQ(heap.GetUsed(), static_cast<ptrdiff_t>(104 + 4 + heap.GetAllocationSize(b) + 4));
    EXPECT_EQ(heap.GetFree(), static_cast<ptrdiff_t>(heap.GetCapacity()) - heap.GetUsed());
    heap.SetReserve(1000);
    EXPECT_EQ(heap.GetFree(), static_cast<ptrdiff_t>(heap.GetCapacity()) - heap.GetUsed() - 1000);
    EXPECT_EQ(heap.GetRoundedSize(100), 112u);

    EXPECT_TRUE(heap.Owns(a));
    EXPECT_TRUE(heap.IsLiveAllocation(a));
    EXPECT_FALSE(heap.IsLiveAllocation(a + 16)); // aligned, but not the start of a chunk
    EXPECT_FALSE(heap.IsLiveAllocation(a + 1));
    EXPECT_TRUE(heap.ContainsAddress(a + 50));
    EXPECT_TRUE(heap.ContainsAddress(b + 999));
    int local = 0;
    EXPECT_FALSE(heap.Owns(&local));
    EXPECT_FALSE(heap.ContainsAddress(&local));

    std::vector<void*> walked;
    for (void* at = heap.NextAllocation(nullptr); at != nullptr; at = heap.NextAllocation(at)) {
        walked.push_back(heap.AllocationToUser(at));
    }
    EXPECT_EQ(walked, (std::vector<void*>{a, b}));

    heap.Free(a);
    EXPECT_FALSE(heap.IsLiveAllocation(a));
    heap.FreeSized(b, 1000);
    heap.Free(nullptr);
    EXPECT_TRUE(heap.IsEmpty());
    EXPECT_EQ(heap.GetUsed(), 0);
}

TEST(GameHeapAllocatorTest, BlockHeapFailsSilentlyWhenFull) {
    FatalErrorRecorder recorder;
    BlockAllocatorFixture fixture(1u << 20);
    std::vector<void*> blocks;
    while (void* block = fixture.allocator->Alloc(50000, 0)) {
        blocks.push_back(block);
    }
    EXPECT_EQ(blocks.size(), 20u);
    EXPECT_EQ(fixture.allocator->AllocAligned(4096, 50000, 0), nullptr);
    EXPECT_EQ(fixture.allocator->Realloc(blocks[0], 900000), nullptr);
    EXPECT_TRUE(recorder.Dialogs().empty()); // no report without report-failures
    for (void* block : blocks) {
        fixture.allocator->Free(block);
    }
    EXPECT_TRUE(fixture.allocator->IsEmpty());
}

TEST(GameHeapAllocatorTest, OutOfMemoryIsReportedByTheOSHeap) {
    FatalErrorRecorder recorder;
    qel::OSHeapAllocator heap(16, "TestOSHeap");
    // Two requests of nearly 2 GB cannot both fit in the 3 GB region (the pages are never touched).
    void* big = heap.Alloc(0x7FFF0000u, 1);
    ASSERT_NE(big, nullptr);
    const ptrdiff_t freeBytes = heap.GetFree();
    EXPECT_EQ(freeBytes, static_cast<ptrdiff_t>(3221225472u - heap.GetAllocationSize(big) - 4));
    EXPECT_EQ(heap.Alloc(0x7FFF0000u, 1), nullptr);
    EXPECT_EQ(heap.AllocAligned(4096, 0x7FFF0000u, 1), nullptr);
    void* small = heap.Alloc(64, 1);
    EXPECT_EQ(heap.Realloc(small, 0x7FFF0000u), nullptr);
    EXPECT_EQ(heap.Alloc(size_t(1) << 40, 1), nullptr);
    const std::vector<FatalErrorRecorder::Dialog> dialogs = recorder.Dialogs();
    ASSERT_EQ(dialogs.size(), 4u);
    char expected[256];
    snprintf(expected, sizeof(expected),
             "ERROR: Out of memory, \"\" requested 2147418112 bytes (2097088.0 kB 2047.9 MB) (%td total free "
             "(%.1f kB %.1f MB))\n",
             freeBytes, static_cast<double>(static_cast<float>(freeBytes) / 1024.0f),
             static_cast<double>(static_cast<float>(freeBytes) / 1048576.0f));
    EXPECT_EQ(dialogs[0].message, expected);
    EXPECT_EQ(dialogs[0].code, 128);
    EXPECT_EQ(
        dialogs[1].message.rfind("ERROR: TestOSHeap: Out of memory, \"\" requested 2147418112 bytes", 0), 0u)
        << dialogs[1].message;
    EXPECT_EQ(dialogs[2].message.rfind("ERROR: Out of memory, requested 2147418112 bytes", 0), 0u)
        << dialogs[2].message;
    // The small block survived its failed resize.
    EXPECT_TRUE(heap.IsLiveAllocation(small));
    heap.Free(small);
    heap.Free(big);
    EXPECT_TRUE(heap.IsEmpty());
}

TEST(GameHeapAllocatorTest, AlignmentsAreHonouredAndBadOnesReported) {
    FatalErrorRecorder recorder;
    qel::HeapAllocator* heap = qel::GetDefaultHeapAllocator();
    for (size_t alignment : {1, 16, 64, 4096}) {
        SCOPED_TRACE(alignment);
        auto* block = static_cast<unsigned char*>(heap->AllocAligned(alignment, 200, 0));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u);
        std::memset(block, 0x77, 200);
        // Resizing keeps both the contents and the alignment.
        auto* grown = static_cast<unsigned char*>(heap->ReallocAligned(block, 5000, alignment));
        ASSERT_NE(grown, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(grown) % alignment, 0u);
        EXPECT_EQ(grown[0], 0x77);
        EXPECT_EQ(grown[199], 0x77);
        heap->Free(grown);
    }
    void* fresh = heap->ReallocAligned(nullptr, 10, 512);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(fresh) % 512, 0u);
    heap->Free(fresh);
    EXPECT_TRUE(recorder.Dialogs().empty());

    EXPECT_EQ(heap->AllocAligned(24, 10, 0), nullptr);
    EXPECT_EQ(heap->AllocAligned(0, 10, 0), nullptr);
    EXPECT_EQ(recorder.Dialogs().size(), 2u);
}

TEST(GameHeapAllocatorTest, ThreadSafeHeapSurvivesConcurrentUse) {
    BlockAllocatorFixture fixture(16u << 20);
    qel::ThreadSafeMemHeapAllocator& heap = *fixture.allocator;
    std::vector<std::thread> threads;
    std::atomic<int> corrupted{0};
    for (int thread = 0; thread < 4; ++thread) {
        threads.emplace_back([&heap, &corrupted, thread] {
            std::mt19937 random(static_cast<uint32_t>(thread));
            std::vector<std::pair<unsigned char*, size_t>> mine;
            for (int step = 0; step < 20000; ++step) {
                if (mine.size() < 50 && random() % 2 == 0) {
                    const size_t size = 1 + random() % 2000;
                    auto* block = static_cast<unsigned char*>(random() % 4 == 0 ? heap.Realloc(nullptr, size)
                                                                                : heap.Alloc(size, 0));
                    if (block == nullptr) {
                        ++corrupted;
                        continue;
                    }
                    std::memset(block, thread + 1, size);
                    mine.emplace_back(block, size);
                } else if (!mine.empty()) {
                    const size_t index = random() % mine.size();
                    for (size_t i = 0; i < mine[index].second; ++i) {
                        if (mine[index].first[i] != thread + 1) {
                            ++corrupted;
                            break;
                        }
                    }
                    heap.Free(mine[index].first);
                    mine[index] = mine.back();
                    mine.pop_back();
                }
            }
            for (auto& block : mine) {
                heap.Free(block.first);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(corrupted.load(), 0);
    EXPECT_TRUE(heap.IsEmpty());
    EXPECT_EQ(heap.GetUsed(), 0);
}

} // namespace
