#include "engine/core/job/JobChain.h"

#include "engine/core/job/JobChainImplWithThreads.h"
#include "engine/core/job/tests/JobTestSupport.h"
#include "testing/FatalErrorRecorder.h"

#include <atomic>
#include <memory>
#include <new>
#include <thread>
#include <vector>

// Nothrow allocations of this test binary go through here, so that a test can make the next ones fail;
// otherwise they are ordinary allocations (from the same allocator that frees them). Only the sanitizer
// builds leave the global allocation entry points to the system, and of those only the address
// sanitizer's runtime lets a program replace one (the thread sanitizer's defines them for good), so only
// there can a test replace one.
std::atomic<int> g_failNothrowAllocations{0};

#if defined(ASH_SANITIZED) && defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ASH_TEST_REPLACES_NOTHROW_NEW 1
#endif
#endif
#if defined(ASH_SANITIZED) && defined(__SANITIZE_ADDRESS__)
#define ASH_TEST_REPLACES_NOTHROW_NEW 1
#endif

#if defined(ASH_TEST_REPLACES_NOTHROW_NEW)
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    int left = g_failNothrowAllocations.load();
    while (left > 0) {
        if (g_failNothrowAllocations.compare_exchange_weak(left, left - 1)) {
            return nullptr;
        }
    }
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}
#endif

namespace {

using ash::jobtest::JobData;
using ash::jobtest::Latch;
using ash::jobtest::MakeJob;
using ash::jobtest::WaitUntil;

struct Counter {
    std::atomic<int> value{0};
};

void JobChainTestCount(qel::JobDesc* descriptor) {
    JobData<Counter>(descriptor)->value.fetch_add(1);
}

qel::JobChainImplWithThreads* ImplOf(qel::JobChain& chain) {
    return static_cast<qel::JobChainImplWithThreads*>(chain.GetImpl());
}

class JobChainTest : public ash::jobtest::WorkerPoolTest {};

TEST_F(JobChainTest, UnstartedChainCollectsJobsUntilStart) {
    Counter counter;
    qel::JobChain chain(qel::JobChainConfig{}, false, 64);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(chain.AddJob(MakeJob(JobChainTestCount, &counter), false));
    }
    chain.Kick();
    EXPECT_EQ(ImplOf(chain)->GetQueue().GetCount(), 4);
    EXPECT_EQ(qel::GetJobRingCount(qel::JobClass_Standard), 0u);
    EXPECT_EQ(counter.value.load(), 0);
    EXPECT_FALSE(chain.IsDone());

    chain.Start();
    ASSERT_TRUE(WaitUntil([&] { return chain.IsDone(); }));
    EXPECT_EQ(counter.value.load(), 3);
    EXPECT_EQ(ImplOf(chain)->GetInFlight(), 0u);
}

TEST_F(JobChainTest, WaitOnANeverStartedChainStartsItRunsEverythingAndStopsItAgain) {
    Counter counter;
    for (const bool callerHelps : {false, true}) {
        qel::JobChain chain(qel::JobChainConfig{0, uint8_t(callerHelps), 0}, false, 64);
        for (int i = 0; i < 10; ++i) {
            chain.AddJob(MakeJob(JobChainTestCount, &counter), false);
            if (i % 3 == 0) {
                chain.Kick();
            }
        }
        chain.Wait();
        EXPECT_TRUE(chain.IsDone());
        EXPECT_FALSE(ImplOf(chain)->IsStarted());
    }
    EXPECT_EQ(counter.value.load(), 20);
}

struct BatchOrder {
    Latch releaseFirst;
    std::atomic<int> firstStarted{0};
    std::atomic<int> firstFinished{0};
    std::atomic<int> laterStarted{0};
    std::atomic<int> laterSawFirstUnfinished{0};
    std::atomic<int> laterRanTogether{0};
};

void JobChainTestFirst(qel::JobDesc* descriptor) {
    auto* order = JobData<BatchOrder>(descriptor);
    order->firstStarted.store(1);
    EXPECT_TRUE(order->releaseFirst.WaitOpen());
    order->firstFinished.store(1);
}

// Jobs of one batch: each waits (bounded) until every job of the batch has started, which only happens
// when they were released together.
void JobChainTestLater(qel::JobDesc* descriptor) {
    auto* order = JobData<BatchOrder>(descriptor);
    if (order->firstFinished.load() == 0) {
        order->laterSawFirstUnfinished.fetch_add(1);
    }
    order->laterStarted.fetch_add(1);
    if (WaitUntil([&] { return order->laterStarted.load() == 2; })) {
        order->laterRanTogether.fetch_add(1);
    }
}

// A, Kick, Kick, B, C on a started idle chain: A goes straight to a ring; B and C wait in the queue until
// A has finished, then leave as one batch (two markers in a row count as one).
TEST_F(JobChainTest, KickSeparatesBatchesAndConsecutiveKicksCountAsOne) {
    BatchOrder order;
    qel::JobChain chain(qel::JobChainConfig{}, true, 64);
    chain.Kick(); // nothing to separate on an empty, idle chain
    EXPECT_EQ(ImplOf(chain)->GetQueue().GetCount(), 0);

    chain.AddJob(MakeJob(JobChainTestFirst, &order), false);
    ASSERT_TRUE(WaitUntil([&] { return order.firstStarted.load() == 1; }));
    chain.Kick();
    chain.Kick();
    chain.AddJob(MakeJob(JobChainTestLater, &order), false);
    chain.AddJob(MakeJob(JobChainTestLater, &order), false);
    EXPECT_EQ(ImplOf(chain)->GetQueue().GetCount(), 4);
    EXPECT_EQ(order.laterStarted.load(), 0);

    order.releaseFirst.Open();
    chain.Wait();
    EXPECT_TRUE(chain.IsDone());
    EXPECT_EQ(order.laterStarted.load(), 2);
    EXPECT_EQ(order.laterSawFirstUnfinished.load(), 0);
    EXPECT_EQ(order.laterRanTogether.load(), 2);
}

// An immediate job does not wait for the queue's batches.
TEST_F(JobChainTest, ImmediateJobsOvertakeQueuedWork) {
    BatchOrder order;
    Counter counter;
    qel::JobChain chain(qel::JobChainConfig{}, false, 64);
    chain.AddJob(MakeJob(JobChainTestCount, &counter), false); // queued: the chain is not started
    chain.AddJob(MakeJob(JobChainTestFirst, &order), true);
    ASSERT_TRUE(WaitUntil([&] { return order.firstStarted.load() == 1; }));
    EXPECT_EQ(counter.value.load(), 0);
    order.releaseFirst.Open();
    chain.Wait();
    EXPECT_EQ(counter.value.load(), 1);
}

TEST_F(JobChainTest, WakeBatchingHoldsWakeUpsUntilTheBatchIsFullOrWaitFlushesThem) {
    Counter counter;
    qel::JobChain chain(qel::JobChainConfig{0, 0, 0}, true, 64);
    chain.SetWakeBatching(true, 4);
    for (int i = 0; i < 3; ++i) {
        chain.AddJob(MakeJob(JobChainTestCount, &counter), false);
    }
    // No worker was woken: the three records sit in the ring.
    EXPECT_EQ(qel::GetJobRingCount(qel::JobClass_Standard), 3u);
    EXPECT_EQ(counter.value.load(), 0);
    chain.Wait(); // flushes the three wake-ups; this chain's waiter does not help
    EXPECT_EQ(counter.value.load(), 3);

    for (int i = 0; i < 4; ++i) {
        chain.AddJob(MakeJob(JobChainTestCount, &counter), false);
    }
    // The fourth released all four wake-ups: the jobs run without anyone waiting.
    EXPECT_TRUE(WaitUntil([&] { return counter.value.load() == 7; }));
    chain.Wait();
}

struct HelpedJobs {
    Latch releaseBlocker;
    std::atomic<int> blockerStarted{0};
    std::atomic<int> runs[3] = {};
    std::atomic<uint32_t> ranOnWorker{0};
};

void JobChainTestBlockWorker(qel::JobDesc* descriptor) {
    auto* jobs = JobData<HelpedJobs>(descriptor);
    jobs->blockerStarted.store(1);
    EXPECT_TRUE(jobs->releaseBlocker.WaitOpen());
}

void JobChainTestHelped(qel::JobDesc* descriptor) {
    auto* jobs = JobData<HelpedJobs>(descriptor);
    jobs->runs[descriptor->GetParam(1)].fetch_add(1);
    if (qel::GetJobWorkerNumber() != 0) {
        jobs->ranOnWorker.fetch_add(1);
    }
}

// A helping thread runs records from the ring itself; the worker that later reaches them only consumes
// them.
TEST_F(JobChainTest, RecordsTakenByAHelperRunExactlyOnce) {
    qel::StopJobWorkers();
    qel::CreateJobWorkers(1); // a single idle worker
    HelpedJobs jobs;
    qel::JobChain chain(qel::JobChainConfig{0, 1, 1}, true, 64);
    chain.AddJob(MakeJob(JobChainTestBlockWorker, &jobs), false);
    ASSERT_TRUE(WaitUntil([&] { return jobs.blockerStarted.load() == 1; }));
    for (uint64_t i = 0; i < 3; ++i) {
        qel::JobDesc descriptor = MakeJob(JobChainTestHelped, &jobs);
        descriptor.AddParam(i);
        chain.AddJob(descriptor, false);
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(ImplOf(chain)->HelpOne());
    }
    EXPECT_FALSE(ImplOf(chain)->HelpOne()); // only taken records are left
    EXPECT_EQ(qel::GetJobRingCount(qel::JobClass_Idle), 3u);

    jobs.releaseBlocker.Open();
    chain.Wait();
    ASSERT_TRUE(WaitUntil([] { return qel::GetJobRingCount(qel::JobClass_Idle) == 0; }));
    for (const auto& runs : jobs.runs) {
        EXPECT_EQ(runs.load(), 1);
    }
    EXPECT_EQ(jobs.ranOnWorker.load(), 0u);
}

// A helper finds every record of its own chain among other chains' records, also once the ring's
// positions have wrapped around.
TEST_F(JobChainTest, HelperFindsItsRecordsAmongOthersAcrossTheRingsWrap) {
    qel::StopJobWorkers();
    qel::CreateJobWorkers(1); // a single idle worker; the idle ring has 128 positions
    for (int round = 0; round < 4; ++round) {
        HelpedJobs jobs;
        Counter mine;
        Counter others;
        qel::JobChain own(qel::JobChainConfig{0, 1, 1}, true, 0);
        qel::JobChain other(qel::JobChainConfig{0, 0, 1}, true, 0);
        other.AddJob(MakeJob(JobChainTestBlockWorker, &jobs), false);
        ASSERT_TRUE(WaitUntil([&] { return jobs.blockerStarted.load() == 1; }));
        for (int i = 0; i < 50; ++i) {
            other.AddJob(MakeJob(JobChainTestCount, &others), false);
            own.AddJob(MakeJob(JobChainTestCount, &mine), false);
        }
        int helped = 0;
        while (ImplOf(own)->HelpOne()) {
            ++helped;
        }
        EXPECT_EQ(helped, 50) << "round " << round;
        EXPECT_EQ(mine.value.load(), 50);
        EXPECT_EQ(others.value.load(), 0);
        jobs.releaseBlocker.Open();
        other.Wait();
        own.Wait();
        EXPECT_EQ(others.value.load(), 50);
        ASSERT_TRUE(WaitUntil([] { return qel::GetJobRingCount(qel::JobClass_Idle) == 0; }));
    }
}

// The thread that built a chain helps with its jobs while it waits; a job can itself build, fill and
// wait on a chain of its own (nested chains).
void JobChainTestInnerChain(qel::JobDesc* descriptor) {
    auto* counter = JobData<Counter>(descriptor);
    qel::JobChain inner(qel::JobChainConfig{}, true, 64);
    for (int i = 0; i < 20; ++i) {
        inner.AddJob(MakeJob(JobChainTestCount, counter), false);
        if (i == 9) {
            inner.Kick();
        }
    }
    inner.Wait();
}

TEST_F(JobChainTest, NestedChainsWaitedOnByTheirBuilders) {
    Counter counter;
    qel::JobChain outer(qel::JobChainConfig{}, true, 64);
    for (int i = 0; i < 16; ++i) {
        outer.AddJob(MakeJob(JobChainTestInnerChain, &counter), false);
    }
    outer.Wait();
    EXPECT_EQ(counter.value.load(), 16 * 20);
}

TEST_F(JobChainTest, ManyProducersOnOneChain) {
    Counter counter;
    qel::JobChain chain(qel::JobChainConfig{}, true, 1024);
    std::vector<std::thread> producers;
    for (int p = 0; p < 4; ++p) {
        producers.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                chain.AddJob(MakeJob(JobChainTestCount, &counter), i % 7 == 0);
                if (i % 50 == 49) {
                    chain.Kick();
                }
            }
        });
    }
    for (std::thread& producer : producers) {
        producer.join();
    }
    chain.Wait();
    EXPECT_TRUE(chain.IsDone());
    EXPECT_EQ(counter.value.load(), 800);
}

// A chain may be destroyed as soon as it is seen done: the record that finished it has left by then.
TEST_F(JobChainTest, ChainDestroyedRightAfterItIsDone) {
    Counter counter;
    for (int i = 0; i < 300; ++i) {
        auto chain = std::make_unique<qel::JobChain>(qel::JobChainConfig{0, 0, 0}, true, 4);
        chain->AddJob(MakeJob(JobChainTestCount, &counter), false);
        while (!chain->IsDone()) {
        }
    }
    EXPECT_EQ(counter.value.load(), 300);
}

// A full ring makes the adding thread wait for room; nothing is overwritten or lost.
TEST_F(JobChainTest, FullRingMakesTheAdderWaitForRoom) {
    qel::StopJobWorkers();
    qel::CreateJobWorkers(1); // one idle worker; the idle ring holds 127 records
    HelpedJobs jobs;
    Counter counter;
    qel::JobChain chain(qel::JobChainConfig{0, 0, 1}, true, 0);
    chain.AddJob(MakeJob(JobChainTestBlockWorker, &jobs), true);
    ASSERT_TRUE(WaitUntil([&] { return jobs.blockerStarted.load() == 1; }));
    for (int i = 0; i < 127; ++i) {
        chain.AddJob(MakeJob(JobChainTestCount, &counter), true);
    }
    EXPECT_EQ(qel::GetJobRingCount(qel::JobClass_Idle), 127u);

    std::atomic<int> added{0};
    std::thread adder([&] {
        for (int i = 0; i < 50; ++i) {
            chain.AddJob(MakeJob(JobChainTestCount, &counter), true);
            added.fetch_add(1);
        }
    });
    EXPECT_EQ(added.load(), 0); // the ring is full and its only worker is busy
    EXPECT_EQ(qel::GetJobRingCount(qel::JobClass_Idle), 127u);
    jobs.releaseBlocker.Open();
    adder.join();
    chain.Wait();
    EXPECT_EQ(counter.value.load(), 177);
}

// A batch larger than its ring is released in parts, each part by the last record of the one before.
TEST_F(JobChainTest, BatchLargerThanTheRingIsReleasedInParts) {
    Counter counter;
    qel::JobChain chain(qel::JobChainConfig{0, 0, 1}, false, 400);
    for (int i = 0; i < 300; ++i) {
        chain.AddJob(MakeJob(JobChainTestCount, &counter), false);
    }
    chain.Start();
    chain.Wait();
    EXPECT_EQ(counter.value.load(), 300);
}

// Queuing beyond the capacity is refused through the fatal-error path; the queued jobs still run.
TEST_F(JobChainTest, QueueBeyondCapacityIsReportedAndRefused) {
    ash::testing::FatalErrorRecorder recorder;
    Counter counter;
    qel::JobChain chain(qel::JobChainConfig{}, false, 2);
    EXPECT_TRUE(chain.AddJob(MakeJob(JobChainTestCount, &counter), false));
    EXPECT_TRUE(chain.AddJob(MakeJob(JobChainTestCount, &counter), false));
    EXPECT_FALSE(chain.AddJob(MakeJob(JobChainTestCount, &counter), false));
    ASSERT_EQ(recorder.Dialogs().size(), 1u);
    EXPECT_NE(recorder.Dialogs()[0].message.find("Job chain queue is full"), std::string::npos);
    chain.Wait();
    EXPECT_EQ(counter.value.load(), 2);
}

// A chain whose implementation cannot be allocated says so through the fatal path and then refuses jobs
// instead of calling through a null implementation.
TEST_F(JobChainTest, AChainWithoutMemoryReportsItAndRefusesJobs) {
#if !defined(ASH_TEST_REPLACES_NOTHROW_NEW)
    GTEST_SKIP() << "this build cannot replace the nothrow allocation entry point";
#endif
    ash::testing::FatalErrorRecorder recorder;
    g_failNothrowAllocations = 1;
    qel::JobChain chain(qel::JobChainConfig{}, true, 64);
    g_failNothrowAllocations = 0;
    EXPECT_EQ(chain.GetImpl(), nullptr);
    EXPECT_FALSE(chain.IsStarted());
    ASSERT_EQ(recorder.Dialogs().size(), 1u);
    EXPECT_NE(recorder.Dialogs()[0].message.find("JobChain: out of memory"), std::string::npos);
    Counter counter;
    EXPECT_FALSE(chain.AddJob(MakeJob(JobChainTestCount, &counter), false));
    chain.Kick();
    EXPECT_EQ(chain.Wait(), 0);
    EXPECT_TRUE(chain.IsDone());
    EXPECT_FALSE(chain.HelpOne());
    chain.Start();
    EXPECT_FALSE(chain.IsStarted());
    EXPECT_EQ(counter.value.load(), 0);
}

} // namespace
