#include "engine/script/ScriptExec.h"

#include "engine/script/GarbageCollector.h"
#include "engine/script/ScriptManager.h"
#include "engine/script/ScriptObject.h"
#include "engine/script/tests/ScriptImageTestSupport.h"
#include "testing/FatalErrorRecorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using qel::ScriptExec;
using qel::ScriptFrame;
using qel::ScriptFunction;
using scriptimage::LoadedScripts;

// A sequence that runs until told to stop, noting its updates and the update depth it ran at.
class TestSequence : public qel::ScriptSequence {
public:
    explicit TestSequence(bool* deleted = nullptr) : m_deleted(deleted) {}
    ~TestSequence() override {
        if (m_deleted != nullptr) {
            *m_deleted = true;
        }
    }
    bool IsRunning() const override { return running; }
    void Cancel() override {
        running = false;
        ++cancels;
    }
    void Update(float seconds) override {
        ++updates;
        total += seconds;
        depth = ScriptExec::UpdateDepth();
        if (onUpdate) {
            onUpdate();
        }
    }

    bool running = true;
    int updates = 0;
    int cancels = 0;
    float total = 0.0f;
    uint32_t depth = 0;
    std::function<void()> onUpdate;

private:
    bool* m_deleted;
};

// Functions for the frames: a latent Yield loop, an ordinary function holding an int local that waits one
// second, a one-second wait of a thread, an ordinary function whose block does not fit a nearly full area,
// and a thread that calls an ordinary function which forks a copy of itself and returns.
const char* const kExecListing = "type Runner section=1 package=Test data=8\n"
                                 "  function Loop kind=latentwait stack=1\n"
                                 "  top:\n"
                                 "    Yield\n"
                                 "    Jump top\n"
                                 "  end\n"
                                 "  function Hold locals=8 stack=2\n"
                                 "    local value int offset=0 default=111\n"
                                 "    PushWord 1.0\n"
                                 "    Wait\n"
                                 "    End\n"
                                 "  end\n"
                                 "  function WaitOne kind=latentwait stack=2\n"
                                 "    PushWord 1.0\n"
                                 "    Wait\n"
                                 "    End\n"
                                 "  end\n"
                                 "  function Big locals=4096 stack=4\n"
                                 "    End\n"
                                 "  end\n"
                                 "  function Forks locals=8 stack=1\n"
                                 "    Fork 2\n"
                                 "    Yield\n"
                                 "    End\n"
                                 "    End\n"
                                 "  end\n"
                                 "  struct Pair size=8\n"
                                 "    field a int offset=0 default=5\n"
                                 "    field b int offset=4 default=6\n"
                                 "  end\n"
                                 "  function Takes kind=latentwait locals=40 stack=1 returns=int\n"
                                 "    param count int offset=8\n"
                                 "    param text string offset=16\n"
                                 "    param pair struct:Pair offset=24\n"
                                 "    Yield\n"
                                 "    End\n"
                                 "  end\n"
                                 "  function Forker kind=latentwait stack=1\n"
                                 "    Call Forks\n"
                                 "  top:\n"
                                 "    Yield\n"
                                 "    Jump top\n"
                                 "  end\n";

class ScriptExecTest : public scriptimage::ScriptManagerFixture {
protected:
    void SetUp() override {
        scripts = std::make_unique<LoadedScripts>(kExecListing);
        ASSERT_TRUE(scripts->Register({"Runner"}));
        qel::ScriptManager::Get().LinkQueuedTypes();
        self = qel::ScriptObject::Create(scripts->operator[]("Runner"), nullptr);
        ASSERT_NE(self, nullptr);
        qel::GetGarbageCollector().AddRoot(self);
    }
    void TearDown() override {
        ScriptExec::ProcessDeferredReleases();
        if (self != nullptr) {
            qel::GetGarbageCollector().RemoveRoot(self);
        }
        scripts.reset();
        qel::GetGarbageCollector().CollectUntilStable();
        ScriptManagerFixture::TearDown();
    }
    const ScriptFunction* Function(const char* name) const {
        return qel::ScriptObject::FindFunction(scripts->operator[]("Runner"), qel::Symbol::FromName(name));
    }
    // A context running the function on the fixture's object.
    ScriptExec* Run(const char* name) { return ScriptExec::Create(self, Function(name), 0, nullptr, nullptr); }

    std::unique_ptr<LoadedScripts> scripts;
    qel::ScriptObject* self = nullptr;
};

template <class T> T ExecLoad(const void* address) {
    T value;
    memcpy(&value, address, sizeof(T));
    return value;
}

int32_t LocalInt(const ScriptFrame* frame) {
    int32_t value;
    memcpy(&value, frame->locals, sizeof(value));
    return value;
}

TEST_F(ScriptExecTest, FramesFollowTheFunctionKind) {
    ScriptExec* thread = Run("Loop");
    ASSERT_NE(thread->TopFrame(), nullptr);
    EXPECT_EQ(thread->TopFrame()->kind, ScriptFrame::Kind_Thread);
    EXPECT_EQ(thread->TopFrame()->stack, nullptr) << "a thread frame has a value stack only during updates";
    EXPECT_EQ(thread->TopFrame()->stackIndex, -1);
    ScriptExec* call = Run("Hold");
    ASSERT_NE(call->TopFrame(), nullptr);
    EXPECT_EQ(call->TopFrame()->kind, ScriptFrame::Kind_Call);
    EXPECT_NE(call->TopFrame()->stack, nullptr);
    EXPECT_EQ(LocalInt(call->TopFrame()), 111) << "locals start from their defaults";
    EXPECT_EQ(reinterpret_cast<uint8_t*>(call->TopFrame()->stack) + 16, call->TopFrame()->locals)
        << "locals follow the value stack at the allocator's alignment";

    ScriptExec* fork = ScriptExec::CreateFork(*call->TopFrame());
    EXPECT_EQ(fork->TopFrame()->kind, ScriptFrame::Kind_Fork);
    EXPECT_EQ(fork->TopFrame()->locals, call->TopFrame()->locals);
    EXPECT_EQ(fork->TopFrame()->ip, call->TopFrame()->ip);
    EXPECT_EQ(fork->TopFrame()->stackIndex, -1);
    for (ScriptExec* context : {fork, call, thread}) {
        ScriptExec::Release(context);
    }
    EXPECT_EQ(ScriptExec::AreaTop(), 0u);
}

// Values arrive in their cells, structs by address (a null address gives the default); the result address
// goes into the first 8 bytes of the locals.
TEST_F(ScriptExecTest, FrameSetUpCopiesTheArgumentsAndStoresTheResultAddress) {
    char text[] = "abc";
    int32_t result = 0;
    const uint64_t cells[3] = {uint64_t(uint32_t(-3)), uint64_t(uintptr_t(text)), 0};
    ScriptExec* context = ScriptExec::Create(self, Function("Takes"), 3, cells, &result);
    const uint8_t* locals = context->TopFrame()->locals;
    EXPECT_EQ(ExecLoad<void*>(locals), &result);
    EXPECT_EQ(ExecLoad<int32_t>(locals + 8), -3);
    const char* copy = ExecLoad<const char*>(locals + 16);
    EXPECT_STREQ(copy, "abc");
    EXPECT_NE(copy, text) << "the parameter owns its own copy";
    EXPECT_EQ(ExecLoad<int32_t>(locals + 24), 5);
    EXPECT_EQ(ExecLoad<int32_t>(locals + 28), 6);
    ScriptExec::Release(context); // the copy goes with the frame
}

TEST_F(ScriptExecTest, TheAreaRoundsBlocksTo16BytesAndFallsBackToTheHeapWhenFull) {
    uint64_t first = 99;
    uint64_t second = 99;
    uint8_t* a = ScriptExec::AreaAllocate(20, &first);
    uint8_t* b = ScriptExec::AreaAllocate(16, &second);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(second, 32u);
    EXPECT_EQ(b, a + 32);
    EXPECT_EQ(ScriptExec::AreaTop(), 48u);

    // Fill the area so that less than a Big frame's block is left: the frame takes its block from the heap
    // and the top stays where it was.
    uint64_t filler = 0;
    ASSERT_NE(ScriptExec::AreaAllocate(ScriptExec::StackAreaSize - 48 - 4096, &filler), nullptr);
    const uint64_t top = ScriptExec::AreaTop();
    ScriptExec* big = Run("Big");
    ASSERT_NE(big->TopFrame(), nullptr);
    EXPECT_EQ(big->TopFrame()->inArea, 0);
    EXPECT_EQ(ScriptExec::AreaTop(), top);
    EXPECT_EQ(ScriptExec::AreaAllocate(ScriptExec::StackAreaSize, &filler), nullptr);
    ScriptExec::Release(big);
    EXPECT_EQ(ScriptExec::AreaTop(), top);

    ScriptExec::AreaRelease(48);
    ScriptExec::AreaRelease(second);
    ScriptExec::AreaRelease(first);
    EXPECT_EQ(ScriptExec::AreaTop(), 0u);
}

// Contexts suspended inside an ordinary function keep their blocks across updates; giving back a block
// under one still held must not let the top fall into the held block.
TEST_F(ScriptExecTest, ABlockHeldAcrossUpdatesIsNeverHandedOutTwice) {
    ScriptExec* a = Run("Hold");
    ScriptExec* b = Run("Hold");
    a->Update(0.0f);
    b->Update(0.0f);
    ASSERT_TRUE(a->IsRunning() && b->IsRunning());
    memset(b->TopFrame()->locals, 0x22, 4);
    const uint64_t held = ScriptExec::AreaTop();

    ScriptExec::Release(a); // its block lies under b's
    EXPECT_EQ(ScriptExec::AreaTop(), held);
    ScriptExec* c = Run("Hold");
    EXPECT_EQ(LocalInt(c->TopFrame()), 111);
    EXPECT_EQ(LocalInt(b->TopFrame()), 0x22222222) << "c's block overlapped b's";

    ScriptExec::Release(c);
    ScriptExec::Release(b);
    EXPECT_EQ(ScriptExec::AreaTop(), 0u) << "the top falls past every released block";
}

TEST_F(ScriptExecTest, AWaitOfOneSecondWithStepsOfPointFourRunsOnTheThirdUpdate) {
    ScriptExec* context = Run("WaitOne");
    context->Update(0.0f); // runs up to the Wait
    EXPECT_FLOAT_EQ(context->WaitTime(), 1.0f);
    context->Update(0.4f);
    EXPECT_TRUE(context->IsRunning());
    context->Update(0.4f);
    EXPECT_TRUE(context->IsRunning());
    EXPECT_NEAR(context->WaitTime(), 0.2f, 1e-6);
    context->Update(0.4f);
    EXPECT_FALSE(context->IsRunning());
    EXPECT_EQ(context->WaitTime(), 0.0f) << "a wait overrun is reset to 0";
    ScriptExec::Release(context);
}

TEST_F(ScriptExecTest, AContextWithARunningChildDoesNotRunItsOwnCode) {
    ScriptExec* context = Run("WaitOne");
    auto* child = new TestSequence();
    context->AddChild(child);
    const uint32_t* start = context->TopFrame()->ip;
    for (int i = 0; i < 3; ++i) {
        context->Update(10.0f);
    }
    EXPECT_EQ(child->updates, 3);
    EXPECT_EQ(context->TopFrame()->ip, start) << "no code ran while the child was running";
    EXPECT_EQ(context->WaitTime(), 0.0f) << "waiting for a child does not count the wait down";

    child->running = false;
    context->Update(0.0f);
    EXPECT_FALSE(context->HasChildren()) << "the finished child is released";
    EXPECT_NE(context->TopFrame()->ip, start) << "with no child left the context runs";
    ScriptExec::Release(context);
}

// A fork copy shares the locals of the frame it copies: when that frame returns, the copy ends with it
// instead of running on over the freed block.
TEST_F(ScriptExecTest, ForkCopiesEndWithTheFrameWhoseLocalsTheyShare) {
    ScriptExec* context = Run("Forker");
    context->Update(0.0f);
    EXPECT_TRUE(context->IsRunning());
    EXPECT_FALSE(context->HasChildren());
    context->Update(0.0f);
    EXPECT_TRUE(context->IsRunning());
    ScriptExec::ProcessDeferredReleases();
    ScriptExec::Release(context);
    EXPECT_EQ(ScriptExec::AreaTop(), 0u);
}

// A chain of contexts, each the child of the one before, ending in a sequence that notes the depth.
struct Chain {
    std::vector<ScriptExec*> contexts;
    TestSequence* last = nullptr;
};

Chain MakeChain(qel::ScriptObject* self, const ScriptFunction* f, uint32_t length) {
    Chain chain;
    for (uint32_t i = 0; i < length; ++i) {
        chain.contexts.push_back(ScriptExec::Create(self, f, 0, nullptr, nullptr));
        if (i > 0) {
            chain.contexts[i - 1]->AddChild(chain.contexts[i]);
        }
    }
    chain.last = new TestSequence();
    chain.contexts.back()->AddChild(chain.last);
    return chain;
}

TEST_F(ScriptExecTest, AHundredNestedUpdatesRunAndTheHundredAndFirstIsFatal) {
    for (const uint32_t length : {100u, 101u}) {
        SCOPED_TRACE(length);
        ash::testing::FatalErrorRecorder recorder;
        Chain chain = MakeChain(self, Function("Loop"), length);
        chain.contexts[0]->Update(0.0f);
        if (length == 100) {
            EXPECT_TRUE(recorder.Dialogs().empty());
            EXPECT_EQ(chain.last->depth, 100u);
        } else {
            ASSERT_EQ(recorder.Dialogs().size(), 1u);
            EXPECT_NE(recorder.Dialogs()[0].message.find(
                          "FATAL ERROR: Script callstack overflowed... see log for stack."),
                      std::string::npos);
            EXPECT_EQ(chain.last->updates, 0);
        }
        EXPECT_FALSE(ScriptExec::IsUpdating());
        ScriptExec::Release(chain.contexts[0]);
    }
}

TEST_F(ScriptExecTest, ReleaseDuringAnotherContextsUpdateIsDeferredUntilNoUpdateRuns) {
    bool deleted = false;
    auto* released = new TestSequence(&deleted);
    qel::GetGarbageCollector().AddRoot(released);
    ScriptExec* context = Run("WaitOne");
    auto* trigger = new TestSequence();
    trigger->onUpdate = [&] {
        qel::GetGarbageCollector().RemoveRoot(released);
        ScriptExec::Release(released);
        EXPECT_EQ(released->cancels, 1) << "stopped at once";
    };
    context->AddChild(trigger);
    context->Update(0.0f);
    EXPECT_FALSE(deleted);
    EXPECT_EQ(ScriptExec::DeferredReleaseCount(), 1u);

    ScriptExec::ProcessDeferredReleases();
    EXPECT_TRUE(deleted);
    EXPECT_EQ(ScriptExec::DeferredReleaseCount(), 0u);
    ScriptExec::Release(context);
}

TEST_F(ScriptExecTest, StopIsIgnoredDuringTheContextsOwnUpdateAndAStopFlagEndsItAtTheNextUpdate) {
    ScriptExec* context = Run("Loop");
    bool deleted = false;
    auto* child = new TestSequence(&deleted);
    child->onUpdate = [&] { context->Stop(); };
    context->AddChild(child);
    context->Update(0.0f);
    EXPECT_TRUE(context->IsRunning());
    EXPECT_TRUE(context->HasChildren());

    child->onUpdate = [&] { context->TopFrame()->stop = 1; };
    context->Update(0.0f);
    EXPECT_FALSE(context->IsRunning()) << "a stop flag set during the children's update stops the context";
    EXPECT_FALSE(context->HasChildren());
    EXPECT_TRUE(deleted) << "its children are released with it";
    ScriptExec::Release(context);
}

// The collector reaches a context's children and what its frames reference.
TEST_F(ScriptExecTest, AContextTracesItsChildren) {
    bool deleted = false;
    ScriptExec* context = Run("Loop");
    qel::GetGarbageCollector().AddRoot(context);
    context->AddChild(new TestSequence(&deleted));
    qel::GetGarbageCollector().CollectUntilStable();
    EXPECT_FALSE(deleted);
    qel::GetGarbageCollector().RemoveRoot(context);
    qel::GetGarbageCollector().CollectUntilStable();
    EXPECT_TRUE(deleted);
}

// A child added to a context the running collection has already traced is greyed by the barrier.
TEST_F(ScriptExecTest, AChildAddedDuringAnIncrementalCycleIsNotLost) {
    qel::GarbageCollector& collector = qel::GetGarbageCollector();
    collector.CollectUntilStable();
    bool deleted = false;
    // Made before the cycle (not born marked) and referenced by nothing until the barrier sees it.
    auto* child = new TestSequence(&deleted);
    ScriptExec* context = Run("Loop");
    collector.AddRoot(context);
    collector.StartCycle();
    while (!context->IsMarked()) {
        collector.Step(1);
    }
    context->AddChild(child);
    while (qel::GarbageCollector::GetPhase() != qel::GarbageCollector::Phase_Idle) {
        collector.Step(1000);
    }
    EXPECT_FALSE(deleted);
    collector.RemoveRoot(context);
    collector.CollectUntilStable();
    EXPECT_TRUE(deleted);
}

} // namespace
