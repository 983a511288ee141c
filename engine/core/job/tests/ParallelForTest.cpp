#include "engine/core/job/ParallelFor.h"

#include "engine/core/LogChannel.h"
#include "engine/core/job/JobChain.h"
#include "engine/core/job/tests/JobTestSupport.h"
#include "engine/core/memory/TransientHeapAllocator.h"
#include "testing/FatalErrorRecorder.h"

#include <memory>
#include <vector>

namespace {

using ash::jobtest::JobData;
using ash::jobtest::MakeJob;

class ParallelForTest : public ash::jobtest::WorkerPoolTest {
protected:
    uint32_t ProcessorCount() const override { return 4; }
    void SetUp() override {
        WorkerPoolTest::SetUp();
        qel::CreateGlobalJobChain();
        ASSERT_NE(qel::GetGlobalJobChain(), nullptr);
    }
    void TearDown() override {
        qel::WaitGlobalJobChain(); // late assisting jobs finish before the pool stops
        WorkerPoolTest::TearDown();
    }
};

struct SplitCase {
    uint32_t count;
    uint32_t assistLimit;
    uint32_t minimum;
    uint32_t chunkSize;
    uint32_t chunkCount;
    uint32_t assistingJobs;
};

TEST_F(ParallelForTest, SplitOfTheRange) {
    const SplitCase cases[] = {
        {3, 5, 1, 1, 3, 2},      // small ranges get chunks of one
        {1000, 5, 1, 20, 50, 5}, // 1000 / 6 / 8 = 20 on other threads
        {1000, 4, 1, 25, 40, 4}, // a worker thread assists with one job fewer
        {1001, 5, 1, 20, 51, 5}, // the last chunk is short
        {7, 5, 100, 7, 1, 0},    // the minimum is capped at the count: one chunk, no assistants
        {100, 5, 30, 30, 4, 3},
    };
    for (const SplitCase& c : cases) {
        const qel::ParallelForSplit split = qel::ComputeParallelForSplit(c.count, c.assistLimit, c.minimum);
        EXPECT_EQ(split.chunkSize, c.chunkSize) << c.count << "/" << c.assistLimit << "/" << c.minimum;
        EXPECT_EQ(split.chunkCount, c.chunkCount) << c.count;
        EXPECT_EQ(split.assistingJobs, c.assistingJobs) << c.count;
    }
    const SplitCase chainCases[] = {
        {100, 0, 1, 2, 50, 5},
        {0, 0, 1, 1, 1, 1}, // one job, one empty chunk
        {3, 0, 1, 1, 3, 3},
        {1000, 0, 1, 25, 40, 5},
    };
    for (const SplitCase& c : chainCases) {
        const qel::ParallelForSplit split = qel::ComputeParallelForOnChainSplit(c.count, c.minimum);
        EXPECT_EQ(split.chunkSize, c.chunkSize) << c.count;
        EXPECT_EQ(split.chunkCount, c.chunkCount) << c.count;
        EXPECT_EQ(split.assistingJobs, c.assistingJobs) << c.count;
    }
}

// Every index visited, once each, and none outside the range.
struct Coverage {
    explicit Coverage(uint32_t size) : hits(new std::atomic<int>[size]()), size(size) {}
    std::unique_ptr<std::atomic<int>[]> hits;
    uint32_t size;
    std::atomic<int> calls{0};
    std::atomic<int> outside{0};
    std::atomic<int> emptyCalls{0};
};

void ParallelForTestCover(uint32_t begin, uint32_t end, void* context) {
    auto* coverage = static_cast<Coverage*>(context);
    coverage->calls.fetch_add(1);
    if (begin == end) {
        coverage->emptyCalls.fetch_add(1);
    }
    for (uint32_t i = begin; i < end; ++i) {
        if (i < coverage->size) {
            coverage->hits[i].fetch_add(1);
        } else {
            coverage->outside.fetch_add(1);
        }
    }
}

void ExpectCovered(const Coverage& coverage, uint32_t first, uint32_t last) {
    for (uint32_t i = 0; i < coverage.size; ++i) {
        ASSERT_EQ(coverage.hits[i].load(), i >= first && i < last ? 1 : 0) << "index " << i;
    }
    EXPECT_EQ(coverage.outside.load(), 0);
}

TEST_F(ParallelForTest, RangesThatDoNotDivideEvenlyAreCoveredExactlyOnce) {
    struct Range {
        uint32_t first;
        uint32_t last;
        uint32_t minimum;
        int chunks;
    };
    const Range ranges[] = {
        {10, 30, 1, 20},  {0, 3, 1, 3},     {0, 1, 1, 1},       {0, 1000, 1, 50},
        {0, 1001, 1, 51}, {5, 1006, 1, 51}, {0, 100000, 1, 49}, {3, 1000, 64, 16},
    };
    for (const Range& r : ranges) {
        Coverage coverage(r.last + 8);
        qel::ParallelFor(r.first, r.last, &coverage, ParallelForTestCover, r.minimum);
        ExpectCovered(coverage, r.first, r.last);
        EXPECT_EQ(coverage.calls.load(), r.chunks) << r.first << ".." << r.last;
    }
}

TEST_F(ParallelForTest, EmptyRangeCallsNothing) {
    Coverage coverage(8);
    qel::ParallelFor(4, 4, &coverage, ParallelForTestCover, 1);
    EXPECT_EQ(coverage.calls.load(), 0);
}

void ParallelForTestFromWorker(qel::JobDesc* descriptor) {
    auto* coverage = JobData<Coverage>(descriptor);
    qel::ParallelFor(0, coverage->size, coverage, ParallelForTestCover, 1);
}

// A job running on a worker may itself run a parallel loop (its caller always takes part).
TEST_F(ParallelForTest, LoopsInsideJobs) {
    std::vector<std::unique_ptr<Coverage>> coverages;
    qel::JobChain chain(qel::JobChainConfig{}, true, 64);
    for (int i = 0; i < 8; ++i) {
        coverages.push_back(std::make_unique<Coverage>(997));
        chain.AddJob(MakeJob(ParallelForTestFromWorker, coverages.back().get()), false);
    }
    chain.Wait();
    for (const auto& coverage : coverages) {
        ExpectCovered(*coverage, 0, 997);
    }
}

TEST_F(ParallelForTest, OnChainRunsEveryChunkOnTheChainsJobs) {
    for (const uint32_t count : {100u, 1001u, 0u}) {
        Coverage coverage(count + 8);
        qel::JobChain chain(qel::JobChainConfig{0, 0, 0}, true, 64);
        EXPECT_TRUE(qel::ParallelForOnChain(count, &coverage, ParallelForTestCover, &chain, 1));
        chain.Wait();
        ExpectCovered(coverage, 0, count);
        if (count == 0) {
            EXPECT_EQ(coverage.calls.load(), 1);
            EXPECT_EQ(coverage.emptyCalls.load(), 1);
        }
    }
}

TEST_F(ParallelForTest, TaskRecordsComeFromTheTransientHeapWhenOneIsSet) {
    qel::TransientHeapAllocator heap(1 << 20, 0, &qel::LogChannels::Root, "GameTransientHeap");
    qel::SetParallelForHeap(&heap);
    Coverage coverage(5000);
    qel::ParallelFor(0, 5000, &coverage, ParallelForTestCover, 1);
    qel::WaitGlobalJobChain(); // the assisting jobs are done with the record before the heap goes
    qel::SetParallelForHeap(nullptr);
    ExpectCovered(coverage, 0, 5000);
    EXPECT_NE(heap.GetCurrent(), heap.GetBlock());
}

// An exhausted heap reports through its own failure path; the loop still runs every chunk, on the caller.
TEST_F(ParallelForTest, ExhaustedHeapStillRunsEveryChunk) {
    ash::testing::FatalErrorRecorder recorder;
    qel::TransientHeapAllocator heap(16, 0, &qel::LogChannels::Root, "GameTransientHeap");
    qel::SetParallelForHeap(&heap);
    Coverage coverage(1000);
    qel::ParallelFor(0, 1000, &coverage, ParallelForTestCover, 1);
    qel::JobChain chain(qel::JobChainConfig{}, true, 16);
    Coverage onChain(100);
    EXPECT_TRUE(qel::ParallelForOnChain(100, &onChain, ParallelForTestCover, &chain, 1));
    chain.Wait();
    qel::SetParallelForHeap(nullptr);
    ExpectCovered(coverage, 0, 1000);
    EXPECT_EQ(coverage.calls.load(), 50);
    ExpectCovered(onChain, 0, 100);
    bool reported = false;
    for (const auto& dialog : recorder.Dialogs()) {
        reported |= dialog.message.find("Out of transient heap space") != std::string::npos;
    }
    EXPECT_TRUE(reported);
}

} // namespace
