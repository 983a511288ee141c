#include "engine/core/job/JobWorkers.h"

#include "engine/core/job/JobChain.h"
#include "engine/core/job/tests/JobTestSupport.h"
#include "testing/FatalErrorRecorder.h"

#include <pthread.h>
#include <string>
#include <thread>

namespace {

using ash::jobtest::JobData;
using ash::jobtest::Latch;
using ash::jobtest::MakeJob;
using ash::jobtest::WaitUntil;

TEST(JobWorkersTest, PoolSizeFollowsTheProcessorCountAndShutdownEndsEveryWorker) {
    struct Case {
        uint32_t processors;
        uint32_t standard;
        uint32_t low;
        uint32_t total;
    };
    const Case cases[] = {{1, 1, 1, 3}, {2, 2, 2, 6}, {8, 8, 8, 18}, {32, 16, 16, 34}};
    for (const Case& c : cases) {
        qel::CreateJobWorkers(c.processors);
        EXPECT_TRUE(qel::AreJobWorkersRunning());
        EXPECT_EQ(qel::GetStandardJobWorkerCount(), c.standard) << c.processors;
        EXPECT_EQ(qel::GetLowJobWorkerCount(), c.low) << c.processors;
        EXPECT_EQ(qel::GetJobWorkerCount(), c.total) << c.processors;
        // Every worker sleeps; shutdown joins them all (a worker that did not end would hang here).
        qel::StopJobWorkers();
        EXPECT_EQ(qel::GetJobWorkerCount(), 0u);
        EXPECT_FALSE(qel::AreJobWorkersRunning());
    }
}

TEST(JobWorkersTest, StartLogsTheProcessorCountAndStartsThePoolForIt) {
    ash::testing::FatalErrorRecorder recorder;
    qel::StartJobWorkers();
    const uint32_t processors = qel::GetLogicalProcessorCount();
    const uint32_t total = qel::GetJobWorkerCount();
    qel::StopJobWorkers();

    bool logged = false;
    for (const auto& line : recorder.Lines()) {
        logged |=
            line.tag == "MultiCore" && line.text == "CPU count: logical = " + std::to_string(processors);
    }
    EXPECT_TRUE(logged);
    const uint32_t perClass = processors < 16 ? processors : 16;
    EXPECT_EQ(total, 2 * perClass + (processors < 2 ? processors : 2));
}

struct WorkerSeen {
    std::atomic<uint32_t> number{0};
    std::string name;
    std::atomic<bool> done{false};
};

void JobWorkersTestRecordWorker(qel::JobDesc* descriptor) {
    auto* seen = JobData<WorkerSeen>(descriptor);
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    seen->name = name;
    seen->number.store(qel::GetJobWorkerNumber());
    seen->done.store(true);
}

// Each class's jobs run on its own workers: standard first in the table, then low, then idle.
TEST(JobWorkersTest, EachClassRunsOnItsOwnNamedWorkers) {
    qel::CreateJobWorkers(2);
    struct Case {
        qel::JobChainConfig config;
        uint32_t firstNumber;
        uint32_t lastNumber;
        const char* name;
    };
    const Case cases[] = {
        {{0, 0, 0}, 1, 2, "qelMulticore St"},
        {{1, 0, 0}, 3, 4, "qelMulticore Lo"},
        {{0, 0, 1}, 5, 6, "qelMulticore Id"},
    };
    for (const Case& c : cases) {
        WorkerSeen seen;
        {
            qel::JobChain chain(c.config, true, 16);
            chain.AddJob(MakeJob(JobWorkersTestRecordWorker, &seen), false);
            chain.Wait();
        }
        ASSERT_TRUE(seen.done.load());
        EXPECT_GE(seen.number.load(), c.firstNumber) << c.name;
        EXPECT_LE(seen.number.load(), c.lastNumber) << c.name;
        EXPECT_EQ(seen.name, c.name); // the 15 characters Linux keeps
    }
    EXPECT_EQ(qel::GetJobWorkerNumber(), 0u);
    qel::StopJobWorkers();
}

struct ShutdownJobs {
    Latch release;
    std::atomic<int> blockerStarted{0};
    std::atomic<int> othersRan{0};
};

void JobWorkersTestBlock(qel::JobDesc* descriptor) {
    auto* jobs = JobData<ShutdownJobs>(descriptor);
    jobs->blockerStarted.store(1);
    EXPECT_TRUE(jobs->release.WaitOpen());
}

void JobWorkersTestCount(qel::JobDesc* descriptor) {
    JobData<ShutdownJobs>(descriptor)->othersRan.fetch_add(1);
}

// Records still in a ring at shutdown are dropped: the worker busy with a job finishes it and ends, and
// nothing queued behind it runs (now or after the next start).
TEST(JobWorkersTest, ShutdownDropsRecordsStillInTheRings) {
    qel::CreateJobWorkers(1); // one idle worker
    ShutdownJobs jobs;
    {
        // Not started: the handle will not wait for the dropped records when it goes.
        qel::JobChain chain(qel::JobChainConfig{0, 0, 1}, false, 0);
        chain.AddJob(MakeJob(JobWorkersTestBlock, &jobs), true);
        ASSERT_TRUE(WaitUntil([&] { return jobs.blockerStarted.load() == 1; }));
        for (int i = 0; i < 5; ++i) {
            chain.AddJob(MakeJob(JobWorkersTestCount, &jobs), true);
        }
        EXPECT_EQ(qel::GetJobRingCount(qel::JobClass_Idle), 5u);

        std::thread stopper([] { qel::StopJobWorkers(); });
        ASSERT_TRUE(WaitUntil([] { return qel::IsJobWorkerShutdownRequested(); }));
        jobs.release.Open();
        stopper.join();
    }
    EXPECT_EQ(qel::GetJobWorkerCount(), 0u);
    EXPECT_EQ(qel::GetJobRingCount(qel::JobClass_Idle), 0u);

    // A new pool starts with empty rings: the dropped records stay dropped.
    qel::CreateJobWorkers(1);
    ShutdownJobs later;
    {
        qel::JobChain chain(qel::JobChainConfig{0, 0, 1}, true, 16);
        chain.AddJob(MakeJob(JobWorkersTestCount, &later), false);
        chain.Wait();
    }
    qel::StopJobWorkers();
    EXPECT_EQ(later.othersRan.load(), 1);
    EXPECT_EQ(jobs.othersRan.load(), 0);
}

} // namespace
