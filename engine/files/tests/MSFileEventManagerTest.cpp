#include "engine/files/MSFileEventManager.h"

#include "engine/core/job/JobChain.h"
#include "engine/core/job/JobDesc.h"
#include "engine/core/job/JobWorkers.h"

#include <atomic>
#include <gtest/gtest.h>

namespace qel {
namespace {

// Parameter 0: a counter to bump; parameter 1: the event to signal afterwards.
void EventManagerTestJob(JobDesc* descriptor) {
    reinterpret_cast<std::atomic<int>*>(descriptor->GetParam(0))->fetch_add(1);
    reinterpret_cast<FileEvent*>(descriptor->GetParam(1))->Signal();
}

TEST(MSFileEventManagerTest, EventAddedToAJobIsItsNextParameterAndTheJobWakesTheWaiter) {
    CreateJobWorkers(2);
    {
        MSFileEventManager manager;
        FileEvent* done = manager.CreateEvent();
        FileEvent* sentinel = manager.CreateEvent(); // answers WaitAny when the job never signalled
        ASSERT_NE(done, nullptr);
        ASSERT_NE(sentinel, nullptr);

        std::atomic<int> runs{0};
        JobDesc job;
        job.function = &EventManagerTestJob;
        job.AddParam(reinterpret_cast<uint64_t>(&runs));
        done->AddToJob(&job);
        ASSERT_EQ(job.paramCount, 2);
        EXPECT_EQ(job.GetParam(0), reinterpret_cast<uint64_t>(&runs));
        EXPECT_EQ(job.GetParam(1), reinterpret_cast<uint64_t>(done));

        JobChain chain(JobChainConfig{0, 0, 0}, true, 8); // the workers run it, not the waiter
        ASSERT_TRUE(chain.AddJob(job, false));
        chain.Wait();
        chain.Finish();
        EXPECT_EQ(runs.load(), 1);
        sentinel->Signal();
        // Several fired events answer the lowest index first, so this is the job's event when it fired.
        EXPECT_EQ(manager.WaitAny(), done);
        EXPECT_EQ(manager.WaitAny(), sentinel);
        done->Destroy();
        sentinel->Destroy();
    }
    ShutdownJobWorkers();
}

} // namespace
} // namespace qel
