// Script classes assembled from listings, registered and linked through the script manager and run the way
// the runtime runs them: objects started, their threads updated with time steps, events delivered through
// the current state's handler, natives of a test native type called synchronously and latently.
#include "engine/script/ScriptExec.h"

#include "engine/script/ScriptDynArrayImpl.h"
#include "engine/script/ScriptMapImpl.h"
#include "engine/script/tests/ScriptInterpreterTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using scriptrun::IntArg;
using scriptrun::LinkedScripts;

// A sequence that runs for a number of updates.
class EndToEndSequence : public qel::ScriptSequence {
public:
    explicit EndToEndSequence(int updates) : m_remaining(updates) { ++s_live; }
    ~EndToEndSequence() override { --s_live; }
    bool IsRunning() const override { return m_remaining > 0; }
    void Cancel() override {
        m_remaining = 0;
        ++s_cancelled;
    }
    void Update(float seconds) override {
        (void)seconds;
        ++s_updates;
        if (m_remaining > 0) {
            --m_remaining;
        }
    }
    static inline int s_live = 0;
    static inline int s_updates = 0;
    static inline int s_cancelled = 0;

private:
    int m_remaining;
};

// Latent: a sequence of as many updates as the argument says (the first one is the update at time 0).
void* EndToEndNatSleep(void* object, uint32_t argc, uint64_t* args, void* fourth) {
    scriptrun::RecordNative("NatSleep", object, argc, args, fourth);
    return new EndToEndSequence(IntArg(args, 0));
}

// Started through Start: the fourth argument is the calling frame; answers a sequence of two updates.
qel::ScriptObject* g_endToEndTouchFrameSelf = nullptr;
void* EndToEndNatTouch(void* object, uint32_t argc, uint64_t* args, void* fourth) {
    scriptrun::RecordNative("NatTouch", object, argc, args, fourth);
    g_endToEndTouchFrameSelf = static_cast<const qel::ScriptFrame*>(fourth)->self;
    return new EndToEndSequence(2);
}

// Actor members: 4 count, 8 total, 12 flag, 16 child (Helper), 24 list (ints), 32 names (map of ints),
// 40 text. States Idle (entry given by each test), Run (entry RunEntry), Third. Event 0 runs OnPoke in
// Idle and OnPokeRun in Run.
std::string EndToEndListing(const std::string& idleEntry, const std::string& functions = "") {
    return R"(
type Actor section=10 package=e2e native=e2e/Actor data=48
member count int offset=4
member total int offset=8
member flag int offset=12
member child object:Helper offset=16
member list dynarray:int offset=24
member names map:int offset=32
member text string offset=40 default=hello
state Idle entry=IdleEntry
state Run entry=RunEntry
state Third
event 0 OnPoke OnPokeRun
)" + std::string(scriptrun::kNatAddDeclaration) + R"(function NatSleep native kind=latentwait
  param updates int offset=0
end
function NatTouch native
end
function IdleEntry kind=latentwait locals=32 stack=12
  local scratch int offset=0
  local words string offset=8
  local n int offset=16
)" + idleEntry + R"(
  End
end
function RunEntry kind=latentwait stack=4
  SelfAddr 8
  PushInt24 50
  StoreInt
  End
end
function OnPoke kind=latentwait stack=4
  SelfAddr 4
  SelfInt 4
  PushInt24 10
  IAdd
  StoreInt
  End
end
function OnPokeRun kind=latentwait stack=4
  SelfAddr 4
  SelfInt 4
  PushInt24 100
  IAdd
  StoreInt
  End
end
function Double returns=int locals=16 stack=4
  param x int offset=8
  LocalQword 0
  LocalInt 8
  PushInt24 2
  IMul
  StoreInt
  End
end
function Worker kind=latentwait locals=8 stack=4
  param delay float offset=0
  LocalInt 0
  Wait
  SelfAddr 12
  SelfInt 12
  PushInt24 1
  IAdd
  StoreInt
  End
end
function Slow kind=latent stack=4
  PushWord 1.0
  Wait
  SelfAddr 8
  PushInt24 77
  StoreInt
  End
end
function Measure returns=int locals=16 stack=4
  param words string offset=8
  LocalQword 0
  LocalQword 8
  SToI
  StoreInt
  LocalAddr 8
  PushQword 0
  StoreString
  End
end
)" + functions + R"(
type Helper section=11 package=e2e data=16
member value int offset=4 default=3
function Triple returns=int locals=16 stack=4
  param x int offset=8
  LocalQword 0
  LocalInt 8
  PushInt24 3
  IMul
  SelfInt 4
  IAdd
  StoreInt
  End
end
function Bump kind=latentwait locals=8 stack=4
  param by int offset=0
  SelfAddr 4
  SelfInt 4
  LocalInt 0
  IAdd
  StoreInt
  End
end
)";
}

class ScriptEndToEndTest : public scriptrun::ScriptRunFixture {
protected:
    void SetUp() override {
        ScriptRunFixture::SetUp();
        EndToEndSequence::s_updates = 0;
        EndToEndSequence::s_cancelled = 0;
    }
    void TearDown() override {
        ScriptRunFixture::TearDown();
        EXPECT_EQ(EndToEndSequence::s_live, 0);
    }

    // Links the classes and starts an actor (its Idle entry code runs once with time 0).
    qel::ScriptObject* Start(const std::string& idleEntry, const std::string& functions = "") {
        qel::ScriptObject* object = LinkAndMake(
            EndToEndListing(idleEntry, functions),
            {new scriptrun::TestNativeType(
                "e2e", "Actor",
                {{"NatAdd", &scriptrun::NatAdd}, {"NatSleep", &EndToEndNatSleep}, {"NatTouch", &EndToEndNatTouch}})},
            "Actor");
        if (object != nullptr) {
            object->Start();
        }
        return object;
    }

    static int32_t Int(const qel::ScriptObject* object, uint32_t offset) { return Member<int32_t>(object, offset); }
};

TEST_F(ScriptEndToEndTest, StateEntryCodeAndPerStateEventHandlers) {
    qel::ScriptObject* actor = Start("SelfAddr 4\nPushInt24 1\nStoreInt");
    ASSERT_NE(actor, nullptr);
    EXPECT_EQ(Int(actor, 4), 1); // Idle's entry code ran at the start
    EXPECT_FALSE(actor->HasThreads());

    actor->Call(actor->GetStateFunction(actor->GetState(), 0), 0, nullptr, nullptr);
    EXPECT_EQ(Int(actor, 4), 11);

    actor->GotoState(1);
    EXPECT_EQ(actor->GetState(), 1);
    EXPECT_EQ(Int(actor, 8), 50); // Run's entry code
    actor->Call(actor->GetStateFunction(actor->GetState(), 0), 0, nullptr, nullptr);
    EXPECT_EQ(Int(actor, 4), 111);
}

TEST_F(ScriptEndToEndTest, GotoStateFromTheRunningEntryEndsItAndEntersTheNewState) {
    qel::ScriptObject* actor = Start("PushByte 1\nGotoState\nSelfAddr 4\nPushInt24 9\nStoreInt");
    ASSERT_NE(actor, nullptr);
    EXPECT_EQ(actor->GetState(), 1);
    EXPECT_EQ(Int(actor, 8), 50);
    EXPECT_EQ(Int(actor, 4), 0); // nothing after GotoState ran
}

TEST_F(ScriptEndToEndTest, ScriptToScriptAndScriptToNativeCalls) {
    qel::ScriptObject* actor = Start("SelfAddr 4\nPushInt24 21\nCall Double\n"              // count = 42
                                     "SelfAddr 8\nPushInt24 2\nPushInt24 3\nPushSelf\nCallNative NatAdd\n" // total = 5
                                     "LocalAddr 0\nPushInt24 6\nPushInt24 7\nCall NatAdd\n"
                                     "SelfAddr 12\nLocalInt 0\nStoreInt");                     // flag = 13
    ASSERT_NE(actor, nullptr);
    EXPECT_EQ(Int(actor, 4), 42);
    EXPECT_EQ(Int(actor, 8), 5);
    EXPECT_EQ(Int(actor, 12), 13);
    ASSERT_EQ(scriptrun::NativeCalls().size(), 2u);
    EXPECT_EQ(scriptrun::NativeCalls()[0].object, actor);
    EXPECT_EQ(scriptrun::NativeCalls()[1].object, actor);
}

TEST_F(ScriptEndToEndTest, CallsOnAnotherObjectMadeByNewObject) {
    qel::ScriptObject* actor = Start("SelfAddr 16\nNewObject Helper\nStoreObject\n"
                                     "SelfAddr 4\nPushInt24 5\nSelfQword 16\nCallObj 2 Triple\n" // 5 * 3 + 3
                                     "PushInt24 4\nSelfQword 16\nStartObj 1 Bump\n"              // value 3 + 4
                                     "SelfAddr 8\nSelfQword 16\nObjInt 4\nStoreInt\n"
                                     "SelfAddr 12\nSelfQword 16\nCastObject Actor\nPToB\nStoreByte");
    ASSERT_NE(actor, nullptr);
    EXPECT_EQ(Int(actor, 4), 18);
    EXPECT_EQ(Int(actor, 8), 7);
    EXPECT_EQ(Int(actor, 12), 0);
    auto* helper = Member<qel::ScriptObject*>(actor, 16);
    ASSERT_NE(helper, nullptr);
    EXPECT_EQ(helper->GetType(), m_scripts->Type("Helper"));
}

TEST_F(ScriptEndToEndTest, LatentNativeSuspendsItsCallerUntilTheSequenceEnds) {
    qel::ScriptObject* actor = Start("PushInt24 3\nPushSelf\nCallLatentWait NatSleep\n"
                                     "SelfAddr 4\nPushInt24 5\nStoreInt");
    ASSERT_NE(actor, nullptr);
    ASSERT_EQ(scriptrun::NativeCalls().size(), 1u);
    EXPECT_EQ(scriptrun::NativeCalls()[0].args, std::vector<uint64_t>{3});
    EXPECT_EQ(scriptrun::NativeCalls()[0].fourth,
              LinkedScripts::Function(actor->GetType(), "NatSleep")); // a latent native gets its descriptor
    EXPECT_EQ(EndToEndSequence::s_updates, 1); // updated once with time 0 when made
    EXPECT_TRUE(actor->HasThreads());
    actor->Update(0.1f);
    EXPECT_EQ(Int(actor, 4), 0);
    actor->Update(0.1f); // the third update ends the sequence; the caller resumes in the same update
    EXPECT_EQ(Int(actor, 4), 5);
    EXPECT_FALSE(actor->HasThreads());
}

TEST_F(ScriptEndToEndTest, CallLatentGoesOnAndWaitsAtTheNextSuspension) {
    qel::ScriptObject* actor = Start("PushInt24 2\nPushSelf\nCallLatent NatSleep\n"
                                     "SelfAddr 4\nPushInt24 3\nStoreInt\nYield\n"
                                     "SelfAddr 4\nPushInt24 4\nStoreInt");
    ASSERT_NE(actor, nullptr);
    EXPECT_EQ(Int(actor, 4), 3);
    actor->Update(0.1f); // the sequence ends in this update, so the frame resumes after Yield
    EXPECT_EQ(Int(actor, 4), 4);
    EXPECT_FALSE(actor->HasThreads());
}

TEST_F(ScriptEndToEndTest, WaitHalfASecondInQuarterSteps) {
    qel::ScriptObject* actor = Start("PushWord 0.5\nWait\nSelfAddr 4\nPushInt24 5\nStoreInt");
    ASSERT_NE(actor, nullptr);
    actor->Update(0.25f);
    EXPECT_EQ(Int(actor, 4), 0);
    actor->Update(0.25f);
    EXPECT_EQ(Int(actor, 4), 5);
    EXPECT_FALSE(actor->HasThreads());
}

TEST_F(ScriptEndToEndTest, StartedChildrenAndJoin) {
    // Two workers (waiting 0.5 and 1.0) as children, then Join: the frame ends once both have finished.
    qel::ScriptObject* actor = Start("PushWord 0.5\nStart Worker\nPushWord 1.0\nStart Worker\nJoin\n"
                                     "SelfAddr 4\nPushInt24 9\nStoreInt");
    ASSERT_NE(actor, nullptr);
    EXPECT_TRUE(actor->HasThreads());
    actor->Update(0.5f);
    EXPECT_EQ(Int(actor, 12), 1);
    EXPECT_TRUE(actor->HasThreads());
    actor->Update(0.5f);
    EXPECT_EQ(Int(actor, 12), 2);
    EXPECT_FALSE(actor->HasThreads()); // joined: the frame ended
    EXPECT_EQ(Int(actor, 4), 0);
}

TEST_F(ScriptEndToEndTest, StartWaitSuspendsUntilTheChildEnds) {
    qel::ScriptObject* actor = Start("PushWord 1.0\nStartWait Worker\nSelfAddr 4\nPushInt24 9\nStoreInt");
    ASSERT_NE(actor, nullptr);
    actor->Update(0.5f);
    EXPECT_EQ(Int(actor, 4), 0);
    actor->Update(0.5f); // the child ends; the parent resumes in the same update
    EXPECT_EQ(Int(actor, 12), 1);
    EXPECT_EQ(Int(actor, 4), 9);
}

TEST_F(ScriptEndToEndTest, ForkRunsTheNextWordsAsAChild) {
    // The fork runs the block after Fork (it yields once); the parent skips the block and joins.
    qel::ScriptObject* actor = Start("Fork after\nYield\nSelfAddr 12\nPushInt24 7\nStoreInt\nEnd\n"
                                     "after:\nSelfAddr 4\nPushInt24 1\nStoreInt\nJoin");
    ASSERT_NE(actor, nullptr);
    EXPECT_EQ(Int(actor, 4), 1);
    EXPECT_EQ(Int(actor, 12), 0);
    EXPECT_TRUE(actor->HasThreads());
    actor->Update(0.1f);
    EXPECT_EQ(Int(actor, 12), 7);
    EXPECT_FALSE(actor->HasThreads());
}

TEST_F(ScriptEndToEndTest, LatentScriptCallBecomesAThreadOfTheObject) {
    qel::ScriptObject* actor = Start("Call Slow\nSelfAddr 4\nPushInt24 1\nStoreInt");
    ASSERT_NE(actor, nullptr);
    EXPECT_EQ(Int(actor, 4), 1); // the caller went on
    EXPECT_EQ(actor->ThreadCount(), 1u);
    actor->Update(1.0f);
    EXPECT_EQ(Int(actor, 8), 77);
    EXPECT_FALSE(actor->HasThreads());
}

TEST_F(ScriptEndToEndTest, StopEndsTheThreadsAndCancelsTheirSequences) {
    qel::ScriptObject* actor = Start("PushInt24 100\nPushSelf\nCallLatentWait NatSleep\n"
                                     "SelfAddr 4\nPushInt24 5\nStoreInt");
    ASSERT_NE(actor, nullptr);
    EXPECT_TRUE(actor->HasThreads());
    actor->Stop();
    EXPECT_FALSE(actor->HasThreads());
    EXPECT_EQ(EndToEndSequence::s_cancelled, 1);
    actor->Update(1.0f);
    EXPECT_EQ(Int(actor, 4), 0);
}

TEST_F(ScriptEndToEndTest, ContainersThroughTheBuiltInNatives) {
    qel::ScriptObject* actor = Start(
        // list: push 4, 5, 6; remove index 0; size into count
        "PushInt24 4\nSelfQword 24\nCallNative builtin:7:4\nPushInt24 5\nSelfQword 24\nCallNative builtin:7:4\n"
        "PushInt24 6\nSelfQword 24\nCallNative builtin:7:4\nPushInt24 0\nSelfQword 24\nCallNative builtin:7:3\n"
        "SelfAddr 4\nSelfQword 24\nCallNative builtin:7:0\n"
        // total = list[1] through ArrayOpen and CheckIndex
        "SelfAddr 8\nSelfQword 24\nArrayOpen\nPushInt24 1\nCheckIndex\nIndexInt\nStoreInt\n"
        // names["hello"] = 3 by MapKeyInsert, then Find("hello") into flag
        "SelfQword 32\nSelfQword 40\nMapKeyInsert\nPushInt24 3\nStoreInt\n"
        "SelfAddr 12\nSelfQword 40\nSelfQword 32\nCallNative builtin:8:2\n"
        // resize to 5 then pop once
        "PushInt24 5\nSelfQword 24\nCallNative builtin:7:2\nSelfQword 24\nCallNative builtin:7:5\n"
        // calls on a null container do nothing
        "PushInt24 1\nPushQword 0\nCallNative builtin:7:4");
    ASSERT_NE(actor, nullptr);
    EXPECT_EQ(Int(actor, 4), 2);
    EXPECT_EQ(Int(actor, 8), 6);
    EXPECT_EQ(Member<uint8_t>(actor, 12), 1);
    auto* list = Member<qel::ScriptDynArrayImpl*>(actor, 24);
    ASSERT_EQ(list->Size(), 4);
    int32_t values[4];
    memcpy(values, list->Data(), sizeof(values));
    EXPECT_EQ(std::vector<int32_t>(values, values + 4), (std::vector<int32_t>{5, 6, 0, 0}));
    auto* names = Member<qel::ScriptMapImpl*>(actor, 32);
    ASSERT_EQ(names->Size(), 1u);
    EXPECT_STREQ(names->KeyAt(0), "hello");
}

TEST_F(ScriptEndToEndTest, ValuesAreCopiedIntoCalleesAndDestroyedWithTheirFrames) {
    // A string argument is copied into the callee's parameter, which the callee then clears; the caller's
    // string is unchanged. The thread's string local takes a copy of the member and is destroyed when the
    // thread ends (a leak or a double free shows under the address sanitizer).
    qel::ScriptObject* actor = Start("LocalAddr 8\nSelfQword 40\nStoreString\n"
                                     "SelfQword 40\nPushWord 0x00323431\nStoreInt\n" // the member text becomes "142"
                                     "SelfAddr 4\nLocalQword 8\nCall Measure\n"     // "hello" parses as 0
                                     "SelfAddr 8\nLocalQword 8\nSelfQword 40\nSEq\nStoreByte\n"
                                     "SelfAddr 12\nLocalQword 8\nPToB\nStoreByte");
    ASSERT_NE(actor, nullptr);
    EXPECT_EQ(Int(actor, 4), 0);
    EXPECT_EQ(Member<uint8_t>(actor, 8), 0);  // the local kept its own copy of "hello"
    EXPECT_EQ(Member<uint8_t>(actor, 12), 1); // and the callee's clearing did not reach it
}

TEST_F(ScriptEndToEndTest, StartedNativeGetsTheCallingFrameAndItsSequenceBecomesAChild) {
    qel::ScriptObject* actor = Start("StartWait NatTouch\nSelfAddr 4\nPushInt24 9\nStoreInt");
    ASSERT_NE(actor, nullptr);
    ASSERT_EQ(scriptrun::NativeCalls().size(), 1u);
    EXPECT_EQ(scriptrun::NativeCalls()[0].object, actor);
    EXPECT_EQ(g_endToEndTouchFrameSelf, actor);
    EXPECT_EQ(Int(actor, 4), 0);
    actor->Update(0.1f); // the sequence's second update ends it; the frame resumes
    EXPECT_EQ(Int(actor, 4), 9);
    EXPECT_FALSE(actor->HasThreads());
}

} // namespace
