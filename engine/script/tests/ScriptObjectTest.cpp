#include "engine/script/ScriptObject.h"

#include "engine/core/hash/Crc32.h"
#include "engine/script/GarbageCollector.h"
#include "engine/script/NativeScriptType.h"
#include "engine/script/ScriptExec.h"
#include "engine/script/ScriptManager.h"
#include "engine/script/ScriptType.h"
#include "engine/script/ScriptValue.h"
#include "engine/script/tests/ScriptImageTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace {

using qel::ScriptExec;
using qel::ScriptFunction;
using qel::ScriptObject;
using qel::Symbol;
using scriptimage::LoadedScripts;

// What the objects of the test classes report.
struct ObjectJournal {
    int firstThreads = 0;
    int restartsSeen = 0;
    int deleted = 0;
    int closedCount = 0; // runs of the Closed state's code after its call
    int openCount = 0;   // runs of the Open state's entry
    int baseCount = 0;   // runs of the base class's entry
    uint64_t lastArgument = 0;
    int stops = 0;
};
ObjectJournal s_objectJournal;

class JournalObject : public ScriptObject {
public:
    explicit JournalObject(qel::ScriptType* type) : ScriptObject(type) {}
    ~JournalObject() override { ++s_objectJournal.deleted; }
    void OnFirstThread() override {
        ++s_objectJournal.firstThreads;
        s_objectJournal.restartsSeen += IsRestarting() ? 1 : 0;
    }
};

class JournalNativeType : public qel::NativeScriptType {
public:
    JournalNativeType(const char* package, const char* name) : NativeScriptType(package, name) {}
    ScriptObject* CreateObject(qel::ScriptType* type) override { return new JournalObject(type); }
};

// A sequence that runs until cancelled and may act when updated.
class ObjectTestSequence : public qel::ScriptSequence {
public:
    bool IsRunning() const override { return running; }
    void Cancel() override { running = false; }
    void Update(float) override {
        ++updates;
        if (onUpdate) {
            onUpdate();
        }
    }
    bool running = true;
    int updates = 0;
    std::function<void()> onUpdate;
};

void* ObjectCountClosed(void*, uint32_t, uint64_t*, void*) {
    ++s_objectJournal.closedCount;
    return nullptr;
}
void* ObjectCountOpen(void*, uint32_t, uint64_t*, void*) {
    ++s_objectJournal.openCount;
    return nullptr;
}
void* ObjectCountBase(void*, uint32_t, uint64_t*, void*) {
    ++s_objectJournal.baseCount;
    return nullptr;
}
void* ObjectStopThreads(void* object, uint32_t, uint64_t*, void*) {
    ++s_objectJournal.stops;
    static_cast<ScriptObject*>(object)->StopThreads();
    return nullptr;
}
void* ObjectTakeArgument(void*, uint32_t count, uint64_t* arguments, void*) {
    s_objectJournal.lastArgument = count > 0 ? arguments[0] : 0;
    return nullptr;
}

// Base: a Health and a Name member, a state entry counting its runs and a function shared with Door.
// Door: state Closed's entry calls Helper, which moves the object to Open; the code after the call must
// never run. Open's entry counts and yields. Event 0 has one handler per state of the first two.
const char* const kObjectListing =
    "type Base section=1 package=Test data=16 native=test/journal\n"
    "  member Health int offset=4 default=100\n"
    "  member Name string offset=8 default=door\n"
    "  state Idle entry=BaseEntry\n"
    "  function CountBase native\n"
    "  end\n"
    "  function BaseEntry kind=latentwait stack=1\n"
    "  top:\n"
    "    PushSelf\n"
    "    CallNative CountBase\n"
    "    Yield\n"
    "    Jump top\n"
    "  end\n"
    "  function Shared kind=latentwait\n"
    "    End\n"
    "  end\n"
    "  function Idle kind=latentwait\n"
    "    End\n"
    "  end\n"
    "type Door section=2 package=Test parent=Base data=40\n"
    "  member Other object:Base offset=16 default=Base\n"
    "  member Partner object:Door offset=24\n"
    "  member Speed float offset=32 default=1.5\n"
    "  state Closed entry=ClosedEntry\n"
    "  state Open entry=OpenEntry\n"
    "  state Locked\n"
    "  state Jammed\n"
    "  event 0 OnHitClosed OnHitOpen\n"
    "  function CountClosed native\n"
    "  end\n"
    "  function CountOpen native\n"
    "  end\n"
    "  function Take native\n"
    "    param value int offset=0\n"
    "  end\n"
    "  function Helper stack=1\n"
    "    PushByte 1\n"
    "    GotoState\n"
    "  end\n"
    "  function ClosedEntry kind=latentwait stack=1\n"
    "    Call Helper\n"
    "    PushSelf\n"
    "    CallNative CountClosed\n"
    "    End\n"
    "  end\n"
    "  function OpenEntry kind=latentwait stack=1\n"
    "  top:\n"
    "    PushSelf\n"
    "    CallNative CountOpen\n"
    "    Yield\n"
    "    Jump top\n"
    "  end\n"
    "  function OnHitClosed\n"
    "    End\n"
    "  end\n"
    "  function OnHitOpen stack=1\n"
    "    Yield\n"
    "    End\n"
    "  end\n"
    "  function Idle kind=latentwait\n"
    "    End\n"
    "  end\n"
    "  function StopAll native\n"
    "  end\n"
    "  function Stopper kind=latentwait stack=1\n"
    "    PushSelf\n"
    "    CallNative StopAll\n"
    "    Yield\n"
    "    End\n"
    "  end\n";

class ScriptObjectTest : public scriptimage::ScriptManagerFixture {
protected:
    void SetUp() override {
        s_objectJournal = ObjectJournal();
        qel::ScriptManager::Get().RegisterNativeType(new JournalNativeType("test", "journal"));
        scripts = std::make_unique<LoadedScripts>(kObjectListing);
        ASSERT_TRUE(scripts->Register({"Base", "Door"}));
        qel::ScriptManager::Get().LinkQueuedTypes();
        Native("Base", "CountBase")->thunk = &ObjectCountBase;
        Native("Door", "CountClosed")->thunk = &ObjectCountClosed;
        Native("Door", "CountOpen")->thunk = &ObjectCountOpen;
        Native("Door", "Take")->thunk = &ObjectTakeArgument;
        Native("Door", "StopAll")->thunk = &ObjectStopThreads;
    }
    void TearDown() override {
        ScriptExec::ProcessDeferredReleases();
        scripts.reset();
        qel::GetGarbageCollector().CollectUntilStable();
        ScriptManagerFixture::TearDown();
    }
    qel::ScriptType* Type(const char* name) const { return (*scripts)[name]; }
    const ScriptFunction* Function(const char* type, const char* name) const {
        return ScriptObject::FindFunction(Type(type), Symbol::FromName(name));
    }
    ScriptFunction* Native(const char* type, const char* name) const {
        return const_cast<ScriptFunction*>(Function(type, name));
    }
    // A Door, not started, rooted for the test.
    ScriptObject* MakeDoor() {
        ScriptObject* door = ScriptObject::Create(Type("Door"), nullptr);
        qel::GetGarbageCollector().AddRoot(door);
        return door;
    }
    int32_t Health(const ScriptObject* object) const {
        int32_t value;
        memcpy(&value, object->GetData() + 4, 4);
        return value;
    }

    std::unique_ptr<LoadedScripts> scripts;
};

TEST_F(ScriptObjectTest, CreationInitialisesTheMembersOfTheTypeAndItsParentsAndStartsObjectDefaults) {
    ScriptObject* door = MakeDoor();
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(door->GetState(), 0);
    EXPECT_EQ(Health(door), 100) << "the parent's member";
    float speed;
    memcpy(&speed, door->GetData() + 32, 4);
    EXPECT_EQ(speed, 1.5f);
    ScriptObject* other;
    memcpy(&other, door->GetData() + 16, 8);
    ASSERT_NE(other, nullptr) << "an object-reference default makes an object";
    EXPECT_EQ(other->GetType(), Type("Base"));
    EXPECT_EQ(other->ThreadCount(), 1u) << "and starts it";
    EXPECT_EQ(s_objectJournal.baseCount, 1);
    EXPECT_STREQ(door->GetName(), "Script: Door");
    EXPECT_TRUE(door->IsOfTypeName(Symbol::FromName("Base")));
    EXPECT_TRUE(qel::ScriptManager::Get().HasObject(door));

    ScriptObject* byName = ScriptObject::CreateByName(Symbol::FromName("Test"), Symbol::FromName("Door"));
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(byName->GetType(), Type("Door"));
    EXPECT_EQ(ScriptObject::CreateByName(Symbol::FromName("Test"), Symbol::FromName("Window")), nullptr);
    qel::GetGarbageCollector().RemoveRoot(door);
}

TEST_F(ScriptObjectTest, AnInitialisationRecordOverridesMembersByTheCrcOfTheirNames) {
    const uint64_t health = 250;
    const char* name = "gate";
    const uint64_t nameField = uint64_t(uintptr_t(name));
    struct {
        ScriptObject::InitRecord header;
        ScriptObject::InitEntry entries[2];
    } record = {{2, 0},
                {{qel::Crc32("Health", 6), 0, &health, 0}, {qel::Crc32("Name", 4), 0, &nameField, 0}}};
    ScriptObject* door = ScriptObject::Create(Type("Door"), &record);
    EXPECT_EQ(Health(door), 250);
    uint64_t cell = 0;
    ASSERT_TRUE(door->GetMemberValue("name", &cell));
    char* text = reinterpret_cast<char*>(uintptr_t(cell));
    EXPECT_STREQ(text, "gate");
    qel::ScriptValue::FreeString(text);
}

TEST_F(ScriptObjectTest, MembersAreFoundAndSetByNameWithoutRegardToCase) {
    ScriptObject* door = MakeDoor();
    const qel::ScriptVarDesc* health = ScriptObject::FindMemberByName(Type("Door"), "health");
    ASSERT_NE(health, nullptr) << "found in the parent";
    EXPECT_EQ(health->offset, 4);
    EXPECT_EQ(ScriptObject::FindMemberByName(Type("Door"), "Healthy"), nullptr);
    EXPECT_NE(ScriptObject::FindMember(Type("Door"), Symbol::FromName("Partner")), nullptr);

    uint64_t cell = 7;
    EXPECT_TRUE(door->SetMemberValue("HEALTH", &cell));
    EXPECT_EQ(Health(door), 7);
    const char* text = "hatch";
    cell = uint64_t(uintptr_t(text));
    EXPECT_TRUE(door->SetMemberValue("Name", &cell));
    EXPECT_FALSE(door->SetMemberValue("Partner", &cell)) << "object references are not set by value";
    EXPECT_FALSE(door->SetMemberValue("Missing", &cell));
    ASSERT_TRUE(door->GetMemberValue("Name", &cell));
    char* copy = reinterpret_cast<char*>(uintptr_t(cell));
    EXPECT_STREQ(copy, "hatch");
    EXPECT_NE(copy, text);
    qel::ScriptValue::FreeString(copy);

    const float speed = 4.0f;
    EXPECT_TRUE(door->SetMemberBytes("speed", &speed, 8)) << "copies at most the member's size";
    ASSERT_TRUE(door->GetMemberValue("Speed", &cell));
    float read;
    memcpy(&read, &cell, 4);
    EXPECT_EQ(read, 4.0f);
    EXPECT_FALSE(door->SetMemberBytes("Name", "xxxxxxxx", 8)) << "a string owns its text";
    qel::GetGarbageCollector().RemoveRoot(door);
}

TEST_F(ScriptObjectTest, FunctionsAreFoundInTheTypeThenItsParents) {
    EXPECT_EQ(Function("Door", "Shared"), &scripts->Image("Base")->functions[2]);
    EXPECT_EQ(Function("Door", "Idle"), &scripts->Image("Door")->functions[8]) << "the own type first";
    EXPECT_EQ(Function("Base", "OpenEntry"), nullptr);
}

TEST_F(ScriptObjectTest, StartRunsTheEntryOfStateZeroOnceAndDoesNothingInAnotherState) {
    ScriptObject* base = ScriptObject::Create(Type("Base"), nullptr);
    qel::GetGarbageCollector().AddRoot(base);
    ASSERT_EQ(s_objectJournal.firstThreads, 0);
    base->Start();
    EXPECT_EQ(base->ThreadCount(), 1u);
    EXPECT_EQ(s_objectJournal.baseCount, 1) << "updated once with time 0";
    EXPECT_EQ(s_objectJournal.firstThreads, 1);
    base->Update(0.1f);
    EXPECT_EQ(s_objectJournal.baseCount, 2);

    ScriptObject* moved = ScriptObject::Create(Type("Base"), nullptr);
    moved->GetData()[0] = 2;
    moved->Start();
    EXPECT_FALSE(moved->HasThreads());
    EXPECT_EQ(s_objectJournal.baseCount, 2);

    base->Stop();
    EXPECT_FALSE(base->HasThreads());
    EXPECT_EQ(base->GetState(), 0);
    qel::GetGarbageCollector().RemoveRoot(base);
}

// Closed's entry calls Helper, which moves the object to Open from inside the running thread: Helper's
// frame and the calling frame both end, and Open's entry runs once.
TEST_F(ScriptObjectTest, GotoStateFromInsideItsOwnThreadEndsThatThreadAndEntersTheNewState) {
    ScriptObject* door = MakeDoor();
    door->Start();
    EXPECT_EQ(door->GetState(), 1);
    EXPECT_EQ(s_objectJournal.closedCount, 0) << "the calling frame ended at its next check";
    EXPECT_EQ(s_objectJournal.openCount, 1);
    EXPECT_EQ(door->ThreadCount(), 1u);
    EXPECT_FALSE(ScriptExec::IsUpdating());
    ScriptExec::ProcessDeferredReleases();
    EXPECT_EQ(ScriptExec::DeferredReleaseCount(), 0u);
    door->Update(0.1f);
    EXPECT_EQ(s_objectJournal.openCount, 2);

    door->GotoState(3); // a state without entry code
    EXPECT_EQ(door->GetState(), 3);
    EXPECT_FALSE(door->HasThreads());
    qel::GetGarbageCollector().RemoveRoot(door);
}

TEST_F(ScriptObjectTest, AnEventForAStateBeyondTheHandlerRecordRunsTheHandlerOfStateZero) {
    ScriptObject* door = MakeDoor();
    const ScriptFunction* closed = Function("Door", "OnHitClosed");
    const ScriptFunction* open = Function("Door", "OnHitOpen");
    EXPECT_EQ(door->GetStateFunction(0, 0), closed);
    EXPECT_EQ(door->GetStateFunction(1, 0), open);
    EXPECT_EQ(door->GetStateFunction(3, 0), closed);
    EXPECT_EQ(door->GetStateFunction(0, 1), nullptr) << "no such event";

    // A handler that finishes at once leaves no thread; one that suspends is kept.
    door->Call(closed, 0, nullptr, nullptr);
    EXPECT_FALSE(door->HasThreads());
    door->Call(open, 0, nullptr, nullptr);
    EXPECT_EQ(door->ThreadCount(), 1u);
    door->Update(0.0f);
    EXPECT_FALSE(door->HasThreads()) << "the finished handler is released";

    uint64_t argument = 42;
    door->Call(Function("Door", "Take"), 1, &argument, nullptr);
    EXPECT_EQ(s_objectJournal.lastArgument, 42u) << "a native runs at once";
    qel::GetGarbageCollector().RemoveRoot(door);
}

TEST_F(ScriptObjectTest, AThreadThatStopsItsObjectsThreadsEndsTheUpdateLoopAtOnce) {
    ScriptObject* door = MakeDoor();
    int laterUpdates = 0;
    auto* later = new ObjectTestSequence();
    later->onUpdate = [&laterUpdates] { ++laterUpdates; };
    const int firstThreads = s_objectJournal.firstThreads;
    door->AddThread(later);
    // Newest first, so updated first: its code calls a native that stops the object's threads.
    door->AddThread(ScriptExec::Create(door, Function("Door", "Stopper"), 0, nullptr, nullptr));
    EXPECT_EQ(s_objectJournal.firstThreads - firstThreads, 1) << "only the first thread added to an empty list";
    door->Update(0.1f);
    EXPECT_EQ(s_objectJournal.stops, 1);
    EXPECT_EQ(laterUpdates, 0);
    EXPECT_FALSE(door->HasThreads());
    EXPECT_FALSE(door->AreThreadsUpdating());
    EXPECT_EQ(ScriptExec::DeferredReleaseCount(), 2u) << "released while the stopping thread ran";
    ScriptExec::ProcessDeferredReleases();
    qel::GetGarbageCollector().RemoveRoot(door);
}

TEST_F(ScriptObjectTest, ObjectsMarkedForDestructionLoseTheirDataInTheDeferredDestruction) {
    ScriptObject* door = MakeDoor();
    door->Start();
    door->MarkForDestruction();
    door->MarkForDestruction();
    EXPECT_TRUE(door->IsPendingDestruction());
    EXPECT_EQ(qel::ScriptManager::Get().GetDestructionCount(), 1u) << "queued once";
    EXPECT_NE(door->GetData(), nullptr);
    door->Update(0.1f);
    EXPECT_EQ(s_objectJournal.openCount, 1) << "its code no longer runs";

    // One marked object is collected before the destruction runs: its entry is dead, nothing is touched.
    ScriptObject* gone = ScriptObject::Create(Type("Door"), nullptr);
    gone->MarkForDestruction();
    const int deletedBefore = s_objectJournal.deleted;
    qel::GetGarbageCollector().CollectUntilStable();
    EXPECT_GT(s_objectJournal.deleted, deletedBefore);

    qel::ScriptManager::ProcessDestructions();
    EXPECT_EQ(door->GetData(), nullptr);
    EXPECT_FALSE(door->HasThreads());
    EXPECT_EQ(qel::ScriptManager::Get().GetDestructionCount(), 0u);
    qel::GetGarbageCollector().RemoveRoot(door);
}

TEST_F(ScriptObjectTest, CyclesOfObjectsAndTheirThreadsAreReclaimed) {
    ScriptObject* a = MakeDoor();
    ScriptObject* b = MakeDoor();
    memcpy(a->GetData() + 24, &b, 8);
    memcpy(b->GetData() + 24, &a, 8);
    b->Call(Function("Door", "OnHitOpen"), 0, nullptr, nullptr); // a thread whose frame's self is b
    qel::GarbageCollector& collector = qel::GetGarbageCollector();
    collector.RemoveRoot(b);
    collector.CollectUntilStable();
    EXPECT_NE(b->GetData(), nullptr) << "reached through a's member";
    EXPECT_EQ(b->ThreadCount(), 1u);

    const int before = s_objectJournal.deleted;
    collector.RemoveRoot(a);
    collector.CollectUntilStable();
    EXPECT_EQ(s_objectJournal.deleted - before, 4) << "both doors and the objects of their defaults";
    EXPECT_EQ(qel::ScriptManager::Get().GetObjectCount(), 0u);
}

// A context made during marking is born marked and is not traced in that cycle: the object its frame runs
// on must be greyed when the frame is pushed.
TEST_F(ScriptObjectTest, AnObjectReferencedOnlyByAFrameMadeDuringMarkingIsNotLost) {
    qel::GarbageCollector& collector = qel::GetGarbageCollector();
    ScriptObject* holder = MakeDoor();
    ScriptObject* target = ScriptObject::Create(Type("Door"), nullptr); // unrooted, unmarked
    collector.StartCycle();
    while (!holder->IsMarked()) {
        collector.Step(1);
    }
    ASSERT_FALSE(target->IsMarked());
    holder->AddThread(ScriptExec::Create(target, Function("Door", "OpenEntry"), 0, nullptr, nullptr));
    const int before = s_objectJournal.deleted;
    while (qel::GarbageCollector::GetPhase() != qel::GarbageCollector::Phase_Idle) {
        collector.Step(1000);
    }
    EXPECT_EQ(s_objectJournal.deleted, before);
    EXPECT_NE(target->GetData(), nullptr);
    collector.RemoveRoot(holder);
}

TEST_F(ScriptObjectTest, ResetAllObjectsRebuildsTheDataAndRestartsEveryObject) {
    ScriptObject* door = MakeDoor();
    door->Start();
    ASSERT_EQ(door->GetState(), 1);
    uint64_t cell = 5;
    door->SetMemberValue("Health", &cell);
    s_objectJournal.restartsSeen = 0;
    qel::ScriptManager::Get().ResetAllObjects();
    EXPECT_EQ(Health(door), 100);
    EXPECT_EQ(door->GetState(), 1) << "started again: Closed's entry moved it to Open";
    EXPECT_GT(s_objectJournal.restartsSeen, 0);
    EXPECT_FALSE(door->IsRestarting());
    qel::GetGarbageCollector().RemoveRoot(door);
}

} // namespace
