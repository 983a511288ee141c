#include "engine/core/job/FunctionJob.h"

#include "engine/core/job/tests/JobTestSupport.h"
#include "testing/FatalErrorRecorder.h"

namespace {

using ash::jobtest::Latch;
using ash::jobtest::WaitUntil;

struct FunctionJobState {
    Latch release;
    std::atomic<int> started{0};
    std::atomic<int> calls{0};
    std::atomic<uint64_t> argumentSum{0};
    std::atomic<int>* observedBusy = nullptr;
};

void FunctionJobTestBlocking(void* data, uint64_t argument) {
    auto* state = static_cast<FunctionJobState*>(data);
    state->started.store(1);
    EXPECT_TRUE(state->release.WaitOpen());
    state->argumentSum.fetch_add(argument);
    state->calls.fetch_add(1);
}

void FunctionJobTestCount(void* data, uint64_t argument) {
    auto* state = static_cast<FunctionJobState*>(data);
    state->argumentSum.fetch_add(argument);
    state->calls.fetch_add(1);
}

class FunctionJobTest : public ash::jobtest::WorkerPoolTest {};

TEST_F(FunctionJobTest, BusyFlagIsSetFromTheAddUntilTheFunctionHasReturned) {
    FunctionJobState state;
    std::atomic<int32_t> busy{0};
    qel::JobChain chain(qel::JobChainConfig{0, 0, 0}, true, 16);
    ASSERT_TRUE(qel::JobChain::AddFunctionJob(&state, FunctionJobTestBlocking, 42, &busy, &chain));
    EXPECT_EQ(busy.load(), 1);
    ASSERT_TRUE(WaitUntil([&] { return state.started.load() == 1; }));
    EXPECT_EQ(busy.load(), 1);
    state.release.Open();
    EXPECT_TRUE(WaitUntil([&] { return busy.load() == 0; }));
    chain.Wait();
    EXPECT_EQ(state.calls.load(), 1);
    EXPECT_EQ(state.argumentSum.load(), 42u);
}

TEST_F(FunctionJobTest, WithoutAChainFunctionJobsGoToTheGlobalChain) {
    qel::CreateGlobalJobChain();
    FunctionJobState state;
    ASSERT_TRUE(qel::JobChain::AddFunctionJob(&state, FunctionJobTestCount, 5, nullptr, nullptr));
    qel::WaitGlobalJobChain();
    EXPECT_EQ(state.calls.load(), 1);
}

// A job with a copy count starts that many copies of itself first; each copy runs the function once.
TEST_F(FunctionJobTest, CopiesRunBesideTheJob) {
    FunctionJobState state;
    qel::JobChain chain(qel::JobChainConfig{}, true, 16);
    qel::JobDesc descriptor;
    qel::internal::BuildLambdaJob(&state, FunctionJobTestCount, 3, nullptr, 4, &chain, &descriptor);
    EXPECT_EQ(descriptor.paramCount, 6);
    EXPECT_EQ(descriptor.function, &qel::internal::RunLambdaJob);
    chain.AddJob(descriptor, false);
    chain.Wait();
    EXPECT_EQ(state.calls.load(), 5);
    EXPECT_EQ(state.argumentSum.load(), 15u);
}

TEST_F(FunctionJobTest, ARefusedJobIsReportedAndClearsItsBusyFlag) {
    ash::testing::FatalErrorRecorder recorder;
    FunctionJobState state;
    std::atomic<int32_t> busy{0};
    qel::JobChain chain(qel::JobChainConfig{}, false, 0); // not started, no queue
    EXPECT_FALSE(qel::JobChain::AddFunctionJob(&state, FunctionJobTestCount, 1, &busy, &chain));
    EXPECT_EQ(busy.load(), 0);
    EXPECT_EQ(recorder.Dialogs().size(), 1u);
    EXPECT_EQ(state.calls.load(), 0);
}

} // namespace
