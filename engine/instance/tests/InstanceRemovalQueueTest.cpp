#include "engine/instance/InstanceRemovalQueue.h"

#include "engine/instance/HierarchyComponent.h"
#include "engine/instance/Instance.h"
#include "engine/instance/InstanceArray.h"
#include "engine/instance/InstanceBirthParams.h"
#include "engine/instance/TransformComponent.h"
#include "engine/object/ComponentManagerController.h"
#include "engine/object/ObjectComponent.h"
#include "testing/FatalErrorRecorder.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::vector<std::string> s_calls;
uint64_t s_ticks = 0;

// Every removal step records its name and the instance's unique ID.
template <Instance::RemovalStep Step> void Record(Instance* instance) {
    static const char* const names[] = {
#define ASH_STEP_NAME(name) #name,
        ASH_INSTANCE_REMOVAL_STEPS(ASH_STEP_NAME)
#undef ASH_STEP_NAME
    };
    s_calls.push_back(std::string(names[uint32_t(Step)]) + ":" + std::to_string(instance->GetUniqueID()));
}

template <uint32_t... I> void InstallRecorders(std::integer_sequence<uint32_t, I...>) {
    (Instance::SetRemovalStep(Instance::RemovalStep(I), &Record<Instance::RemovalStep(I)>), ...);
}

class InstanceRemovalQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstanceArray::Get().Setup("InstanceArray");
        InstanceRemovalQueue::GetMain().Clear();
        InstanceRemovalQueue::GetObject().Clear();
        s_calls.clear();
        s_ticks = 0;
        // Each reading of the clock is 100 microseconds after the last.
        InstanceRemovalQueue::SetTickSource([] { return s_ticks += 100; }, 1);
    }
    void TearDown() override {
        for (uint32_t i = 0; i < uint32_t(Instance::RemovalStep::Count); ++i) {
            Instance::SetRemovalStep(Instance::RemovalStep(i), nullptr);
        }
        Instance::SetRemovalsCompleteCallback(nullptr);
        qel::ComponentManagerController::ResetForTests();
        InstanceRemovalQueue::SetTickSource(nullptr, 0);
        for (Instance* it = table.First(); it != nullptr; it = table.Next(it)) {
            qel::ObjectComponent::Remove(uint32_t(it->GetHandle()));
            qel::TransformComponent::Remove(uint32_t(it->GetHandle()));
            qel::HierarchyComponent::Remove(uint32_t(it->GetHandle()));
        }
        table.Clear();
        InstanceRemovalQueue::GetMain().Clear();
        InstanceRemovalQueue::GetObject().Clear();
        Instance::ProcessTransformUpdateList();
        Instance::ProcessRootList();
        Instance::FinishTransformJobs();
    }
    Instance* Make(uint64_t uniqueID) {
        Instance* instance = table.Alloc();
        instance->SetUniqueID(uniqueID);
        qel::TransformComponent::Create(instance->GetHandle());
        qel::HierarchyComponent::Create(instance->GetHandle());
        qel::ObjectComponent::GetPool().Create(instance->GetHandle()); // pooled, in slot 9
        instance->SetLifecycleState(Instance::LIFECYCLE_LIVE);
        instance->SetStateFlags(Instance::ISF_INITIALISED);
        return instance;
    }
    static bool Live(uint64_t handle) { return Instance::FromHandle(handle) != nullptr; }
    InstanceArray& table = InstanceArray::Get();
};

TEST_F(InstanceRemovalQueueTest, DestructionTellsEveryServiceInItsFixedOrder) {
    InstallRecorders(std::make_integer_sequence<uint32_t, uint32_t(Instance::RemovalStep::Count)>{});
    qel::ComponentManagerController::RegisterEveryInstanceDestroy([](Instance* instance) {
        s_calls.push_back("RunRemoveFunctions:" + std::to_string(instance->GetUniqueID()));
    });
    Instance* parent = Make(1);
    Instance* dying = Make(2);
    Instance* child = Make(3);
    dying->m_hierarchy->AttachTo(parent, 0, 0, 0, 0);
    child->m_hierarchy->AttachTo(dying, 0, 0, 0, 0);
    const uint64_t handle = dying->GetHandle();
    const uint32_t pooled = qel::HierarchyComponent::GetPool().GetLiveCount();
    dying->Destroy();
    const std::vector<std::string> expected = {
        "StreamUnitDestroyed:2", "PlacementChildren:2",        "DetachEffects:2",
        "DeadChildren:2",        "PreDestruction:2",           "ActionGraphRelease:2",
        "ForgetInstance:2",      "StreamForget:2",             "ComponentsBeforeObject:2",
        "ObjectEndOfLife:2",     "ComponentsBeforeUniqueID:2", "PaperdollComponent:2",
        "RunRemoveFunctions:2",  "ComponentsBeforeTransform:2", "ComponentsAfterTransform:2",
        "ComponentsAfterObject:2", "ComponentsLast:2",         "OwnedRecords:2",
        "NetworkInstance:2"};
    EXPECT_EQ(s_calls, expected);
    EXPECT_FALSE(Live(handle));
    EXPECT_EQ(Instance::FindByUniqueID(2), nullptr);
    EXPECT_EQ(parent->m_hierarchy->GetFirstChildInstance(), nullptr);
    EXPECT_EQ(child->m_hierarchy->GetParentInstance(), nullptr);
    EXPECT_EQ(qel::HierarchyComponent::GetPool().GetLiveCount(), pooled - 1);

    // Instances never initialised and still born: the hold on the linked instance is released unless the
    // birth parameters say there is none, the parameters are deleted, and the steps of initialised
    // instances are left out.
    static qel::ObjectZoneRef* s_released = nullptr;
    Instance::SetZoneRelease([](qel::ObjectZoneRef* reference) { s_released = reference; });
    const struct {
        uint8_t birthFlags;
        uint8_t objectFlags;
        int32_t holdsLeft;
    } cases[] = {{0, 0, 0}, {InstanceBirthParams::BF_NO_HOLD, 0, 1}, {InstanceBirthParams::BF_NO_HOLD_2, 0, 1},
                 {0, ObjectInstanceBirthParams::OBF_NO_HOLD, 1}};
    for (const auto& c : cases) {
        s_calls.clear();
        parent->m_initHolds = 1;
        Instance* born = Make(4);
        born->ClearStateFlags(Instance::ISF_INITIALISED);
        born->SetLifecycleState(Instance::LIFECYCLE_BORN);
        born->m_linkUniqueId = 1;
        born->m_objectRef = reinterpret_cast<qel::ObjectZoneRef*>(&s_ticks);
        auto* params = new ObjectInstanceBirthParams(0u, -1);
        params->birthFlags = c.birthFlags;
        params->objectFlags = c.objectFlags;
        born->m_birthParams = params; // deleted by the destruction (the leak check would see it otherwise)
        born->Destroy();
        EXPECT_EQ(parent->m_initHolds, c.holdsLeft) << int(c.birthFlags) << " " << int(c.objectFlags);
        EXPECT_EQ(s_released, reinterpret_cast<qel::ObjectZoneRef*>(&s_ticks));
        const std::vector<std::string> bornSteps = {
            "StreamUnitDestroyed:4", "PlacementChildren:4", "DetachEffects:4", "DeadChildren:4", "PreDestruction:4",
            "ForgetInstance:4", "StreamForget:4", "ComponentsBeforeObject:4", "ComponentsBeforeUniqueID:4",
            "PaperdollComponent:4", "ComponentsBeforeTransform:4", "ComponentsAfterTransform:4",
            "ComponentsAfterObject:4", "ComponentsLast:4", "OwnedRecords:4", "NetworkInstance:4"};
        EXPECT_EQ(s_calls, bornSteps);
    }
    Instance::SetZoneRelease(nullptr);
}

// Several subsystems share a step: its functions run in the order they were added, each once; setting the
// step replaces them all; a step past its capacity is a start-up fault reported through the fatal path.
TEST_F(InstanceRemovalQueueTest, AStepRunsItsAddedFunctionsInOrderEachOnce) {
    constexpr auto step = Instance::RemovalStep::ComponentsAfterObject;
    auto first = [](Instance*) { s_calls.push_back("first"); };
    auto second = [](Instance*) { s_calls.push_back("second"); };
    EXPECT_TRUE(Instance::AddRemovalStep(step, first));
    EXPECT_TRUE(Instance::AddRemovalStep(step, second));
    EXPECT_TRUE(Instance::AddRemovalStep(step, first));
    Make(1)->Destroy();
    EXPECT_EQ(s_calls, (std::vector<std::string>{"first", "second"}));

    s_calls.clear();
    Instance::SetRemovalStep(step, second);
    Make(2)->Destroy();
    EXPECT_EQ(s_calls, std::vector<std::string>{"second"});

    ash::testing::FatalErrorRecorder recorder;
    Instance::SetRemovalStep(step, nullptr);
    const std::vector<void (*)(Instance*)> functions = {
        [](Instance*) { s_calls.push_back("0"); }, [](Instance*) { s_calls.push_back("1"); },
        [](Instance*) { s_calls.push_back("2"); }, [](Instance*) { s_calls.push_back("3"); },
        [](Instance*) { s_calls.push_back("4"); }, [](Instance*) { s_calls.push_back("5"); },
        [](Instance*) { s_calls.push_back("6"); }, [](Instance*) { s_calls.push_back("7"); },
        [](Instance*) { s_calls.push_back("8"); }};
    ASSERT_EQ(functions.size(), Instance::RemovalStepCapacity + 1);
    for (uint32_t i = 0; i < Instance::RemovalStepCapacity; ++i) {
        EXPECT_TRUE(Instance::AddRemovalStep(step, functions[i]));
    }
    EXPECT_TRUE(recorder.Dialogs().empty());
    EXPECT_FALSE(Instance::AddRemovalStep(step, functions.back()));
    EXPECT_EQ(recorder.Dialogs().size(), 1u);
    s_calls.clear();
    Make(3)->Destroy();
    EXPECT_EQ(s_calls, (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", "7"}));
}

TEST_F(InstanceRemovalQueueTest, RemovalTakesTheInstanceAndItsDependantsOutAtOnce) {
    InstallRecorders(std::make_integer_sequence<uint32_t, uint32_t(Instance::RemovalStep::Count)>{});
    Instance* parent = Make(1);
    Instance* a = Make(2);
    Instance* child = Make(3);
    Instance* player = Make(4);
    Instance* spawned = Make(5);
    Instance* dependant = Make(6);
    player->m_flags |= Instance::IF_PLAYER;
    a->m_hierarchy->AttachTo(parent, 0, 0, 0, 0);
    player->m_hierarchy->AttachTo(a, 0, 0, 0, 0);
    child->m_hierarchy->AttachTo(a, 0, 0, 0, 0);
    a->m_spawned.PushBack(spawned->GetHandle());
    a->AddRemovalDependant(6);
    a->KillAndNotify(false);
    // The child, the spawned instance and the dependant first, then the instance itself; not the player.
    std::vector<uint64_t> queued;
    for (uint32_t i = 0; i < InstanceRemovalQueue::GetMain().GetCount(); ++i) {
        queued.push_back(InstanceRemovalQueue::GetMain().GetEntry(i));
    }
    EXPECT_EQ(queued, (std::vector<uint64_t>{child->GetHandle(), spawned->GetHandle(), dependant->GetHandle(),
                                             a->GetHandle()}));
    EXPECT_EQ(player->m_flags & Instance::IF_REMOVED, 0u);
    EXPECT_EQ(a->m_hierarchy->GetParentInstance(), nullptr); // detached from its live parent
    EXPECT_EQ(Instance::FindByUniqueID(2), a);               // found until destruction
    EXPECT_EQ(s_calls[0], "StreamUnitInstanceGoing:2");
    EXPECT_EQ(s_calls[1], "WorldStateRemoved:2");
    EXPECT_EQ(s_calls[2], "WorldManagerRemove:2");

    // Through the object queue (a later pass) the instance is appended again, with its dependants.
    a->KillToObjectQueue(false);
    EXPECT_EQ(InstanceRemovalQueue::GetObject().GetCount(), 2u); // the spawned instance and the instance
    a->KillToObjectQueue(false);
    a->Kill();
    EXPECT_EQ(InstanceRemovalQueue::GetObject().GetCount(), 2u);
    EXPECT_EQ(InstanceRemovalQueue::GetMain().GetCount(), 4u);
}

TEST_F(InstanceRemovalQueueTest, AnExhaustedBudgetResumesAtTheSameEntry) {
    std::vector<uint64_t> handles;
    for (uint64_t i = 0; i < 6; ++i) {
        Instance* instance = Make(10 + i);
        handles.push_back(instance->GetHandle());
        instance->Kill();
    }
    // 100 microseconds an entry: 250 covers three entries (the third takes it below 1).
    int32_t budget = 250;
    EXPECT_FALSE(InstanceRemovalQueue::GetMain().Process(false, budget));
    EXPECT_FALSE(Live(handles[0]) || Live(handles[1]) || Live(handles[2]));
    EXPECT_TRUE(Live(handles[3]) && Live(handles[4]) && Live(handles[5]));
    EXPECT_EQ(InstanceRemovalQueue::GetMain().GetEntry(0), handles[3]);
    // The frame's budget through the per-frame pass: one more entry, then the rest unlimited.
    Instance::SetRemovalBudget(100);
    Instance::ProcessRemovalQueues(true, false);
    EXPECT_FALSE(Live(handles[3]));
    EXPECT_TRUE(Live(handles[4]));
    static bool s_complete = false;
    Instance::SetRemovalsCompleteCallback([] { s_complete = true; });
    Instance::ProcessRemovalQueues(false, false);
    EXPECT_FALSE(Live(handles[4]) || Live(handles[5]));
    EXPECT_TRUE(s_complete);
    // Stale handles in the ring are skipped without using the budget.
    InstanceRemovalQueue::GetMain().Append(handles[0]);
    budget = 1;
    EXPECT_TRUE(InstanceRemovalQueue::GetMain().Process(false, budget));
}

TEST_F(InstanceRemovalQueueTest, KeptWaitingAndPlayerEntries) {
    Instance* owner = Make(1);
    Instance* talker = Make(2);
    talker->m_ownerHandle = owner->GetHandle();
    talker->SetStateFlags(Instance::ISF_KEEP_FOR_MESSAGES);
    Instance* player = Make(3);
    player->m_flags |= Instance::IF_PLAYER;
    Instance* kept = Make(4);
    Instance::GetObjectComponent(kept)->AddObjectFlags(qel::ObjectComponent::OF_KEEP_ALIVE);
    Instance* plain = Make(5);
    static std::vector<uint64_t> s_destroyed;
    s_destroyed.clear();
    Instance::SetRemovalStep(Instance::RemovalStep::StreamUnitDestroyed,
                             [](Instance* instance) { s_destroyed.push_back(instance->GetUniqueID()); });
    for (Instance* instance : {player, talker, kept, plain}) {
        instance->Kill();
    }
    int32_t budget = InstanceRemovalQueue::UnlimitedBudget;
    EXPECT_TRUE(InstanceRemovalQueue::GetMain().Process(false, budget));
    // The player goes last, after every other entry; the talker keeps being re-queued; its owner waits.
    EXPECT_EQ(s_destroyed, (std::vector<uint64_t>{5, 3}));
    EXPECT_EQ(talker->m_flags & Instance::IF_REMOVED, Instance::IF_REMOVED);
    EXPECT_NE(owner->GetStateFlags() & Instance::ISF_REMOVAL_WAIT, 0u);
    EXPECT_EQ(InstanceRemovalQueue::GetMain().GetCount(), 1u);
    // The kept instance is live again but out of the tables until it is queued once more.
    EXPECT_EQ(kept->m_flags & (Instance::IF_REMOVED | Instance::IF_REMOVING), Instance::IF_REMOVING);
    // A pass that clears the keep flags destroys the talker.
    EXPECT_TRUE(InstanceRemovalQueue::GetMain().Process(true, budget));
    EXPECT_EQ(s_destroyed, (std::vector<uint64_t>{5, 3, 2}));
}

TEST_F(InstanceRemovalQueueTest, AFullRingDropsTheHandleUntilItIsQueuedAgain) {
    InstanceRemovalQueue queue(2, 5);
    Instance* a = Make(1);
    Instance* b = Make(2);
    Instance* c = Make(3);
    for (Instance* instance : {a, b, c}) {
        instance->QueueRemoval(false, false, queue);
    }
    EXPECT_EQ(queue.GetCount(), 2u);
    EXPECT_NE(c->m_flags & Instance::IF_REMOVED, 0u);
    int32_t budget = InstanceRemovalQueue::UnlimitedBudget;
    queue.Process(false, budget);
    // Dropped, c was never appended: a later request through the same queue appends it.
    c->QueueRemoval(false, false, queue);
    EXPECT_EQ(queue.GetCount(), 1u);
    const uint64_t handle = c->GetHandle();
    queue.Process(false, budget);
    EXPECT_FALSE(Live(handle));
}

TEST_F(InstanceRemovalQueueTest, KillImmediatelyDestroysTheParentAndItsChildrenBeforeReturning) {
    Instance* parent = Make(1);
    std::vector<uint64_t> handles{parent->GetHandle()};
    for (uint64_t i = 0; i < 3; ++i) {
        Instance* child = Make(2 + i);
        child->m_hierarchy->AttachTo(parent, 0, 0, 0, 0);
        handles.push_back(child->GetHandle());
    }
    Instance* other = Make(9);
    other->Kill();
    parent->KillImmediately();
    for (const uint64_t handle : handles) {
        EXPECT_FALSE(Live(handle));
    }
    EXPECT_TRUE(Live(other->GetHandle())); // the main queue waits for its pass
    EXPECT_EQ(InstanceRemovalQueue::GetMain().GetCount(), 1u);
}

} // namespace
