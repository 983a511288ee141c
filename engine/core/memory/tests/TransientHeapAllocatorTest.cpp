#include "engine/core/memory/TransientHeapAllocator.h"

#include "engine/core/LogChannel.h"
#include "testing/ChildProcess.h"
#include "testing/FatalErrorRecorder.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace {

using ash::testing::FatalErrorRecorder;
using qel::TransientHeapAllocator;

TEST(TransientHeapAllocatorTest, PlainPathBumpsAndReportsWhenFull) {
    FatalErrorRecorder recorder;
    TransientHeapAllocator heap(1024, 7, &qel::LogChannels::Root, "TestFrameHeap");
    EXPECT_EQ(heap.GetSize(), 1024u);
    EXPECT_EQ(heap.GetCreatorValue(), 7u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(heap.GetBlock()) % 16, 0u);
    char* first = static_cast<char*>(heap.Alloc(1));
    char* second = static_cast<char*>(heap.Alloc(17));
    EXPECT_EQ(first, heap.GetBlock());
    EXPECT_EQ(second, first + 16);
    EXPECT_NE(heap.Alloc(1024 - 48), nullptr); // exactly fills the block
    EXPECT_EQ(heap.Alloc(1), nullptr);
    ASSERT_EQ(recorder.Dialogs().size(), 1u);
    EXPECT_EQ(recorder.Dialogs()[0].message,
              "Out of transient heap space allocating 1 bytes (0 of 1024 bytes free)!");
    heap.Reset();
    EXPECT_EQ(heap.Alloc(5), heap.GetBlock());

    TransientHeapAllocator defaultSized(0, 0, &qel::LogChannels::Root, "TestDefault");
    EXPECT_EQ(defaultSized.GetSize(), 10485760u);
    defaultSized.Release();
    EXPECT_EQ(defaultSized.GetBlock(), nullptr);
    EXPECT_EQ(defaultSized.GetSize(), 0u);
}

TEST(TransientHeapAllocatorTest, ThreadedPathUsesPerThreadChunks) {
    FatalErrorRecorder recorder;
    TransientHeapAllocator heap(1u << 20, 0, &qel::LogChannels::Root, "TestThreaded");
    heap.SetThreaded(true);
    char* a = static_cast<char*>(heap.Alloc(1));
    // The first small request took a 64 KiB chunk from the shared pointer.
    EXPECT_EQ(heap.GetCurrent(), heap.GetBlock() + 65536);
    char* b = static_cast<char*>(heap.LockedAllocInternal(1));
    EXPECT_EQ(b, a + 16);
    // Exactly 16384 bytes still come from the chunk; one more goes to the shared pointer.
    char* exact = static_cast<char*>(heap.Alloc(16384));
    EXPECT_EQ(exact, b + 16);
    EXPECT_EQ(heap.GetCurrent(), heap.GetBlock() + 65536);
    char* shared = static_cast<char*>(heap.Alloc(16385));
    EXPECT_EQ(shared, heap.GetBlock() + 65536);
    EXPECT_EQ(heap.GetCurrent(), heap.GetBlock() + 65536 + 16400);

    // Fill the chunk up to exactly 16 bytes left: a 16-byte request refills instead of using it.
    char* end = a + 65536;
    char* next = exact + 16384;
    while (end - next > 16) {
        const size_t take = std::min<size_t>(16384, static_cast<size_t>(end - next) - 16);
        ASSERT_EQ(heap.Alloc(take), next);
        next += take;
    }
    char* refilled = static_cast<char*>(heap.Alloc(16));
    EXPECT_EQ(refilled, heap.GetBlock() + 65536 + 16400);

    // After a reset the first allocation of a thread takes a fresh chunk again.
    heap.Reset();
    EXPECT_EQ(heap.Alloc(32), heap.GetBlock());
    EXPECT_EQ(heap.GetCurrent(), heap.GetBlock() + 65536);
    EXPECT_TRUE(recorder.Dialogs().empty());
}

TEST(TransientHeapAllocatorTest, ThreadsGetDisjointMemory) {
    TransientHeapAllocator heap(16u << 20, 0, &qel::LogChannels::Root, "TestShared");
    heap.SetThreaded(true);
    constexpr int Threads = 4;
    constexpr int PerThread = 2000;
    std::vector<std::vector<std::pair<char*, size_t>>> blocks(Threads);
    std::vector<std::thread> workers;
    for (int thread = 0; thread < Threads; ++thread) {
        workers.emplace_back([&heap, &blocks, thread] {
            for (int i = 0; i < PerThread; ++i) {
                const size_t size = (i % 50 == 0) ? 20000 : 1 + (i * 37) % 600;
                char* block = static_cast<char*>(heap.Alloc(size));
                if (block != nullptr) {
                    blocks[thread].emplace_back(block, size);
                }
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    std::vector<std::pair<char*, size_t>> all;
    for (auto& list : blocks) {
        EXPECT_EQ(list.size(), size_t(PerThread));
        all.insert(all.end(), list.begin(), list.end());
    }
    std::sort(all.begin(), all.end());
    for (size_t i = 1; i < all.size(); ++i) {
        ASSERT_LE(all[i - 1].first + all[i - 1].second, all[i].first);
    }
    EXPECT_GE(all.front().first, heap.GetBlock());
    EXPECT_LE(all.back().first + all.back().second, heap.GetBlock() + heap.GetSize());
}

TEST(TransientHeapAllocatorTest, TableLimitsAreReportedAndSurvived) {
    // The instance and thread counters are process-wide: exhaust them in a child process.
    const int code = ash::testing::RunInChild([] {
        FatalErrorRecorder recorder;
        std::vector<std::unique_ptr<TransientHeapAllocator>> heaps;
        while (heaps.empty() || heaps.back()->GetInstanceIndex() < TransientHeapAllocator::MaxInstances) {
            heaps.push_back(
                std::make_unique<TransientHeapAllocator>(8u << 20, 0, &qel::LogChannels::Root, "T"));
        }
        if (recorder.Dialogs().size() != 1 ||
            recorder.Dialogs()[0].message.find("Maximum number of instances exceeded.") != 0) {
            return 1;
        }
        // The extra instance still allocates, from its shared pointer.
        TransientHeapAllocator& extra = *heaps.back();
        extra.SetThreaded(true);
        if (extra.Alloc(100) != extra.GetBlock()) {
            return 2;
        }
        // Threads beyond the table are reported once and served from the shared pointer.
        TransientHeapAllocator& heap = *heaps.front();
        if (heap.GetInstanceIndex() >= TransientHeapAllocator::MaxInstances) {
            return 4;
        }
        heap.SetThreaded(true);
        bool allServed = true;
        for (uint32_t thread = 0; thread < TransientHeapAllocator::MaxThreads + 2; ++thread) {
            std::thread([&] { allServed = allServed && heap.Alloc(64) != nullptr; }).join();
        }
        size_t threadReports = 0;
        for (const auto& dialog : recorder.Dialogs()) {
            threadReports += dialog.message.find("Maximum number of threads exceeded for "
                                                 "TransientHeapAllocator::LockedAllocInternal().") == 0;
        }
        return !allServed ? 3 : (threadReports >= 1 ? 0 : 5);
    });
    EXPECT_EQ(code, 0);
}

} // namespace
