#include "engine/core/job/JobGate.h"

#include "engine/core/job/tests/JobTestSupport.h"

#include <memory>

namespace {

using ash::jobtest::JobData;
using ash::jobtest::MakeJob;

// Gates need no workers; the pending-job test runs its jobs on them.
class JobGateTest : public ash::jobtest::WorkerPoolTest {};

// Links predecessor -> successor the way an owner of gates does.
void JobGateTestLink(qel::JobGate& predecessor, qel::JobGate& successor) {
    successor.GetPredecessors().PushBack({&predecessor, uint8_t(predecessor.IsOpen() ? 1 : 0)});
    predecessor.GetSuccessors().PushBack({&successor, qel::JobGate::SuccessorKind_Gate});
}

TEST_F(JobGateTest, BeginClosesAndEndOpensOnlyGatesWithoutPredecessors) {
    qel::JobGate gate(qel::JobGate::Mode_All, "Phase");
    EXPECT_TRUE(gate.IsOpen());
    EXPECT_STREQ(gate.GetName(), "Phase");
    gate.End(); // already open
    EXPECT_TRUE(gate.IsOpen());
    gate.Begin();
    EXPECT_FALSE(gate.IsOpen());
    gate.Begin(); // already closed
    EXPECT_FALSE(gate.IsOpen());
    gate.End();
    EXPECT_TRUE(gate.IsOpen());

    qel::JobGate source(qel::JobGate::Mode_All, "Source");
    qel::JobGate driven(qel::JobGate::Mode_All, "Driven");
    JobGateTestLink(source, driven);
    driven.Begin(); // driven only by its predecessor
    EXPECT_TRUE(driven.IsOpen());
    source.Begin();
    EXPECT_FALSE(driven.IsOpen());
    driven.End();
    EXPECT_FALSE(driven.IsOpen());
    source.End();
    EXPECT_TRUE(driven.IsOpen());
}

TEST_F(JobGateTest, AllGateNeedsEveryPredecessorAnyGateOne) {
    qel::JobGate first(qel::JobGate::Mode_All, "First");
    qel::JobGate second(qel::JobGate::Mode_All, "Second");
    qel::JobGate all(qel::JobGate::Mode_All, "All");
    qel::JobGate any(qel::JobGate::Mode_Any, "Any");
    qel::JobGate after(qel::JobGate::Mode_All, "AfterAll"); // propagation goes on down the line
    JobGateTestLink(first, all);
    JobGateTestLink(second, all);
    JobGateTestLink(first, any);
    JobGateTestLink(second, any);
    JobGateTestLink(all, after);

    first.Begin();
    EXPECT_FALSE(all.IsOpen());
    EXPECT_TRUE(any.IsOpen()); // second is still done
    second.Begin();
    EXPECT_FALSE(any.IsOpen());
    EXPECT_FALSE(after.IsOpen());

    first.End();
    EXPECT_FALSE(all.IsOpen());
    EXPECT_TRUE(any.IsOpen()); // the first done predecessor is enough
    second.End();
    EXPECT_TRUE(all.IsOpen());
    EXPECT_TRUE(after.IsOpen());

    second.Begin(); // either one closing closes the all gate
    EXPECT_FALSE(all.IsOpen());
    EXPECT_FALSE(after.IsOpen());
    EXPECT_TRUE(any.IsOpen());
}

struct GatedWork {
    qel::JobGate* gate = nullptr;
    std::atomic<int> producerDone{0};
    std::atomic<int> consumerRuns{0};
    std::atomic<int> consumerSawProducerDone{0};
};

void JobGateTestProducer(qel::JobDesc* descriptor) {
    auto* work = JobData<GatedWork>(descriptor);
    work->producerDone.store(1);
    work->gate->Lock();
    work->gate->Open();
    work->gate->Unlock();
}

void JobGateTestConsumer(qel::JobDesc* descriptor) {
    auto* work = JobData<GatedWork>(descriptor);
    work->consumerSawProducerDone.fetch_add(work->producerDone.load());
    work->consumerRuns.fetch_add(1);
}

// A pending job on a gate is submitted when the gate opens, after the work that opens it, and only once.
TEST_F(JobGateTest, PendingJobRunsAfterTheGateOpensAndOnlyOnce) {
    GatedWork work;
    qel::JobGate gate(qel::JobGate::Mode_All, "Produce");
    work.gate = &gate;
    qel::JobChain chain(qel::JobChainConfig{}, true, 64);
    auto pending = std::make_unique<qel::JobGatePendingJob>();
    pending->chain = &chain;
    pending->descriptor = MakeJob(JobGateTestConsumer, &work);
    pending->gate = &gate;

    gate.Begin();
    gate.GetSuccessors().PushBack({pending.get(), qel::JobGate::SuccessorKind_PendingJob});
    chain.AddJob(MakeJob(JobGateTestProducer, &work), false);
    chain.Wait();
    EXPECT_TRUE(gate.IsOpen());
    EXPECT_EQ(gate.GetSuccessors().GetCount(), 0u);

    gate.Begin();
    gate.End();
    chain.Wait();
    EXPECT_EQ(work.consumerRuns.load(), 1);
    EXPECT_EQ(work.consumerSawProducerDone.load(), 1);
}

// Removing a predecessor re-evaluates the gate: an all gate waiting only on the removed one opens, an any
// gate that loses its only done predecessor closes; no gate keeps a link to a gate that is gone.
TEST_F(JobGateTest, UnlinkReevaluatesSuccessorsAndLeavesNoDanglingLinks) {
    qel::JobGate open(qel::JobGate::Mode_All, "Open");
    auto all = std::make_unique<qel::JobGate>(qel::JobGate::Mode_All, "All");
    qel::JobGate any(qel::JobGate::Mode_Any, "Any");
    {
        qel::JobGate closing(qel::JobGate::Mode_All, "Closing");
        JobGateTestLink(open, *all);
        JobGateTestLink(closing, *all);
        JobGateTestLink(closing, any);
        closing.Begin();
        EXPECT_FALSE(all->IsOpen());
        EXPECT_FALSE(any.IsOpen());
    }
    EXPECT_TRUE(all->IsOpen());
    EXPECT_EQ(all->GetPredecessors().GetCount(), 1u);
    EXPECT_EQ(any.GetPredecessors().GetCount(), 0u);

    {
        qel::JobGate openAny(qel::JobGate::Mode_Any, "OpenAny");
        JobGateTestLink(open, openAny);
        JobGateTestLink(openAny, any);
        openAny.Lock();
        openAny.Open();
        openAny.Unlock();
        EXPECT_TRUE(any.IsOpen());
    }
    EXPECT_FALSE(any.IsOpen());
    EXPECT_EQ(open.GetSuccessors().GetCount(), 1u); // only the link to all is left
    all.reset();
    EXPECT_EQ(open.GetSuccessors().GetCount(), 0u);
}

} // namespace
