#include "engine/instance/Instance.h"

#include "engine/core/job/JobChain.h"
#include "engine/core/job/JobWorkers.h"
#include "engine/instance/HierarchyComponent.h"
#include "engine/instance/InstanceArray.h"
#include "engine/instance/InstanceRemovalQueue.h"
#include "engine/instance/TransformComponent.h"
#include "engine/object/ComponentManagerController.h"
#include "engine/object/ObjectComponent.h"

#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace {

struct LevelCall {
    Instance* instance;
    int32_t level;
    bool operator==(const LevelCall&) const = default;
};
std::vector<LevelCall> s_levels;
int s_dummyComponent = 0; // stands for a collision component: only its presence is read here

// The sweep's time step is the players' step of its first run, so every test uses the same one.
constexpr float StepSeconds = 0.05f;

class InstanceActivationTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstanceArray::Get().Setup("InstanceArray");
        s_levels.clear();
        // Every instance's level hooks of the component manager controllers record the changes.
        qel::ComponentManagerController::RegisterEveryInstanceLevel2([](Instance* i) { s_levels.push_back({i, 2}); });
        qel::ComponentManagerController::RegisterEveryInstanceLevel1([](Instance* i) { s_levels.push_back({i, 1}); });
        qel::ComponentManagerController::RegisterEveryInstanceLevel0([](Instance* i) { s_levels.push_back({i, 0}); });
        SetViewer(qel::Vector3{});
    }
    void TearDown() override {
        for (Instance* it = table.First(); it != nullptr; it = table.Next(it)) {
            it->UnregisterFromActivation();
            qel::ObjectComponent::Remove(uint32_t(it->GetHandle()));
            qel::TransformComponent::Remove(uint32_t(it->GetHandle()));
            qel::HierarchyComponent::Remove(uint32_t(it->GetHandle()));
        }
        table.Clear();
        qel::ComponentManagerController::ResetForTests();
        Instance::RunPostUpdateList();
        Instance::RunLateList();
        InstanceRemovalQueue::GetMain().Clear();
        qel::SetWorldKillHeight(-std::numeric_limits<float>::infinity());
        Instance::ProcessTransformUpdateList();
        Instance::ProcessRootList();
        Instance::FinishTransformJobs();
        Instance::SetFrameInputs(Instance::FrameInputs{});
    }
    void SetViewer(const qel::Vector3& position) {
        m_viewer.position = position;
        Instance::FrameInputs inputs;
        inputs.gameFlags = Instance::GameFlags_InstancePass;
        inputs.stepSeconds = StepSeconds;
        inputs.playerStepSeconds = StepSeconds;
        inputs.viewerPosition = position;
        inputs.viewers = &m_viewer;
        inputs.viewerCount = 1;
        inputs.renderFrame = 100;
        Instance::SetFrameInputs(inputs);
    }
    // A live instance with the components the activation list asks for (near 10, far 20 units).
    Instance* Make(const qel::Vector3& position, bool withObject = false) {
        Instance* instance = table.Alloc();
        qel::TransformComponent* transform = qel::TransformComponent::Create(instance->GetHandle());
        transform->m_activationDistance[0] = 10.0f;
        transform->m_activationDistance[1] = 20.0f;
        qel::HierarchyComponent::Create(instance->GetHandle());
        if (withObject) {
            qel::ObjectComponent::GetPool().Create(instance->GetHandle()); // pooled, in slot 9
        }
        instance->SetComponent(&s_dummyComponent, 10);
        instance->SetLifecycleState(Instance::LIFECYCLE_LIVE);
        instance->SetStateFlags(Instance::ISF_INITIALISED);
        instance->m_position = position;
        instance->m_prevPosition = position;
        instance->BuildInitialBoneMatrices();
        return instance;
    }
    InstanceArray& table = InstanceArray::Get();
    Instance::Viewer m_viewer;
};

TEST_F(InstanceActivationTest, TheSweepFollowsTheDistanceAfterTheDelay) {
    Instance* instance = Make(qel::Vector3{15.0f, 0.0f, 0.0f, 0.0f});
    Instance* child = Make(qel::Vector3{15.0f, 0.0f, 0.0f, 0.0f});
    child->m_hierarchy->AttachTo(instance, 0, 0, 0, 0);
    instance->RegisterForActivation();
    ASSERT_EQ(instance->GetActivationEntryState(), 2);
    // Within the far distance (20): stays active.
    Instance::SweepActivationList();
    EXPECT_TRUE(s_levels.empty());
    // Past it: inactive at once, the child with it.
    SetViewer(qel::Vector3{-10.0f, 0.0f, 0.0f, 0.0f});
    Instance::SweepActivationList();
    EXPECT_EQ(instance->m_activationState, 0);
    EXPECT_EQ(child->m_activationState, 0);
    EXPECT_EQ(s_levels, (std::vector<LevelCall>{{instance, 0}, {child, 0}}));
    EXPECT_EQ(instance->GetActivationEntryState(), 0);
    // Back in range: the change waits out the 0.1 s delay (two steps of 0.05 s).
    s_levels.clear();
    SetViewer(qel::Vector3{});
    Instance::SweepActivationList();
    EXPECT_EQ(instance->m_activationState, 0);
    Instance::SweepActivationList();
    EXPECT_EQ(instance->m_activationState, 2);
    EXPECT_EQ(s_levels, (std::vector<LevelCall>{{instance, 2}, {child, 2}}));
    // Leaving and returning within the delay changes nothing.
    s_levels.clear();
    SetViewer(qel::Vector3{-10.0f, 0.0f, 0.0f, 0.0f});
    Instance::SweepActivationList();
    SetViewer(qel::Vector3{});
    Instance::SweepActivationList();
    Instance::SweepActivationList();
    EXPECT_EQ(instance->m_activationState, 2);
    EXPECT_TRUE(s_levels.empty());
}

TEST_F(InstanceActivationTest, ResidentInstancesAreNeverDeactivatedAndDormancyRunsLevelOne) {
    Instance* resident = Make(qel::Vector3{100.0f, 0.0f, 0.0f, 0.0f});
    resident->SetStateFlags(Instance::ISF_RESIDENT);
    resident->RegisterForActivation();
    Instance::SweepActivationList();
    EXPECT_EQ(resident->m_activationState, 2);
    resident->SetDormant(true);
    EXPECT_EQ(resident->m_activationState, 2);

    Instance* other = Make(qel::Vector3{});
    other->ApplyActivationChange(2, 1);
    EXPECT_EQ(other->m_activationState, 1);
    EXPECT_FALSE(other->CountsAsActive());
    other->ApplyActivationChange(1, 1);
    other->ApplyActivationChange(1, 2);
    EXPECT_EQ(s_levels, (std::vector<LevelCall>{{other, 1}, {other, 2}}));
    // Removed instances change no more.
    other->m_flags |= Instance::IF_REMOVED;
    other->Deactivate(true);
    EXPECT_EQ(other->m_activationState, 2);
}

TEST_F(InstanceActivationTest, AFullListLeavesFurtherInstancesOutAndRemovalSwapsTheLast) {
    std::vector<Instance*> all;
    for (uint32_t i = 0; i < Instance::ActivationListCapacity + 1; ++i) {
        Instance* instance = table.Alloc();
        ASSERT_NE(instance, nullptr);
        instance->SetComponent(&s_dummyComponent, 10);
        instance->RegisterForActivation();
        all.push_back(instance);
    }
    EXPECT_EQ(Instance::GetActivationListCount(), Instance::ActivationListCapacity);
    EXPECT_EQ(all[Instance::ActivationListCapacity - 1]->m_activationIndex, Instance::ActivationListCapacity - 1);
    EXPECT_EQ(all.back()->m_activationIndex, 0xFFFF);
    all[5]->UnregisterFromActivation();
    EXPECT_EQ(all[5]->m_activationIndex, 0xFFFF);
    EXPECT_EQ(all[Instance::ActivationListCapacity - 1]->m_activationIndex, 5);
    EXPECT_EQ(Instance::GetActivationListCount(), Instance::ActivationListCapacity - 1);
    // An instance without animation or collision component does not take part.
    Instance* plain = table.Alloc();
    all[6]->UnregisterFromActivation();
    plain->RegisterForActivation();
    EXPECT_EQ(plain->m_activationIndex, 0xFFFF);
    for (Instance* instance : all) {
        instance->UnregisterFromActivation();
    }
    EXPECT_EQ(Instance::GetActivationListCount(), 0u);
}

TEST_F(InstanceActivationTest, ThePassAppliesRequestsAfterTheDelay) {
    Instance* instance = Make(qel::Vector3{15.0f, 0.0f, 0.0f, 0.0f}, true);
    SetViewer(qel::Vector3{-10.0f, 0.0f, 0.0f, 0.0f}); // 25 away: past the far distance of 20
    Instance::UpdateAll();
    EXPECT_EQ(instance->m_activationRequest, 0);
    EXPECT_EQ(instance->m_activationState, 2);
    SetViewer(qel::Vector3{});
    Instance::UpdateAll(); // back before the delay ran out: no change
    Instance::UpdateAll();
    Instance::UpdateAll();
    EXPECT_EQ(instance->m_activationState, 2);
    SetViewer(qel::Vector3{-10.0f, 0.0f, 0.0f, 0.0f});
    Instance::UpdateAll(); // requested again, 0.05 s
    Instance::UpdateAll(); // 0.1 s: applied
    EXPECT_EQ(instance->m_activationState, 0);
    EXPECT_EQ(s_levels, (std::vector<LevelCall>{{instance, 0}}));
    // Without the instance pass flag the pass does nothing.
    Instance::FrameInputs inputs = Instance::GetFrameInputs();
    inputs.gameFlags = 0;
    inputs.viewerPosition = qel::Vector3{};
    Instance::SetFrameInputs(inputs);
    Instance::UpdateAll();
    Instance::UpdateAll();
    Instance::UpdateAll();
    EXPECT_EQ(instance->m_activationState, 0);
}

TEST_F(InstanceActivationTest, PostUpdateAndLateListsHold128AndRunTheirCallbacks) {
    static int s_post = 0;
    static int s_late = 0;
    s_post = 0;
    s_late = 0;
    qel::ObjectTypeHandlers handlers;
    handlers.postUpdate = [](Instance*, uint32_t*) { ++s_post; };
    for (uint32_t i = 0; i < 130; ++i) {
        Instance* instance = Make(qel::Vector3{}, true);
        qel::ObjectComponent* object = Instance::GetObjectComponent(instance);
        object->SetHandlers(handlers);
        object->SetLateFunction([](Instance*, uint32_t*) { ++s_late; });
        object->AddObjectFlags(qel::ObjectComponent::OF_LATE);
    }
    Instance::UpdateAll();
    EXPECT_EQ(Instance::GetPostUpdateListCount(), Instance::PostUpdateListCapacity);
    EXPECT_EQ(Instance::GetLateListCount(), Instance::PostUpdateListCapacity);
    Instance::RunPostUpdateList();
    Instance::RunLateList();
    EXPECT_EQ(s_post, 128);
    EXPECT_EQ(s_late, 128);
    EXPECT_EQ(Instance::GetPostUpdateListCount(), 0u);
}

// Clearing the table (level unload) also empties the lists that name its instances: a sweep or list run
// afterwards finds nothing of the old level, and a new instance takes the list's first entry.
TEST_F(InstanceActivationTest, ClearingTheTableEmptiesTheActivationPostUpdateAndLateLists) {
    qel::ObjectTypeHandlers handlers;
    handlers.postUpdate = [](Instance*, uint32_t*) {
        ADD_FAILURE() << "a post-update entry outlived its level";
    };
    for (uint32_t i = 0; i < 3; ++i) {
        Instance* instance = Make(qel::Vector3{}, true);
        instance->RegisterForActivation();
        qel::ObjectComponent* object = Instance::GetObjectComponent(instance);
        object->SetHandlers(handlers);
        object->SetLateFunction([](Instance*, uint32_t*) { ADD_FAILURE() << "a late entry outlived its level"; });
        object->AddObjectFlags(qel::ObjectComponent::OF_LATE);
    }
    Instance::UpdateAll();
    ASSERT_EQ(Instance::GetActivationListCount(), 3u);
    ASSERT_EQ(Instance::GetPostUpdateListCount(), 3u);
    ASSERT_EQ(Instance::GetLateListCount(), 3u);
    for (Instance* it = table.First(); it != nullptr; it = table.Next(it)) {
        qel::ObjectComponent::Remove(uint32_t(it->GetHandle()));
        qel::TransformComponent::Remove(uint32_t(it->GetHandle()));
        qel::HierarchyComponent::Remove(uint32_t(it->GetHandle()));
    }
    Instance::ClearTable();
    EXPECT_EQ(Instance::GetActivationListCount(), 0u);
    EXPECT_EQ(Instance::GetPostUpdateListCount(), 0u);
    EXPECT_EQ(Instance::GetLateListCount(), 0u);
    Instance::SweepActivationList();
    Instance::RunPostUpdateList();
    Instance::RunLateList();
    Instance* next = Make(qel::Vector3{});
    next->RegisterForActivation();
    EXPECT_EQ(next->m_activationIndex, 0);
}

TEST_F(InstanceActivationTest, ThePassKillsBelowTheKillHeightAndUpdatesTransforms) {
    qel::SetWorldKillHeight(-50.0f);
    Instance* falling = Make(qel::Vector3{0.0f, 0.0f, -60.0f, 0.0f}, true);
    Instance* player = Make(qel::Vector3{0.0f, 0.0f, -60.0f, 0.0f}, true);
    player->m_flags |= Instance::IF_PLAYER;
    Instance* carried = Make(qel::Vector3{0.0f, 0.0f, -60.0f, 0.0f}, true);
    carried->m_hierarchy->AttachTo(player, 0, 0, 0, 0);
    Instance* moved = Make(qel::Vector3{}, true);
    moved->m_position = qel::Vector3{3.0f, 0.0f, 0.0f, 0.0f}; // changed without the setters
    Instance::UpdateAll();
    EXPECT_NE(falling->m_flags & Instance::IF_REMOVED, 0u);
    EXPECT_EQ(player->m_flags & Instance::IF_REMOVED, 0u);
    EXPECT_EQ(carried->m_flags & Instance::IF_REMOVED, 0u);
    EXPECT_FLOAT_EQ(moved->m_transform->Bones()[0][3].x, 3.0f);
}

TEST_F(InstanceActivationTest, ThePassRebuildsAt256RootsWithChildrenAndTheirChildren) {
    std::vector<Instance*> roots;
    std::vector<Instance*> children;
    for (uint32_t i = 0; i < 257; ++i) {
        Instance* root = Make(qel::Vector3{}, true);
        Instance* child = Make(qel::Vector3{0.0f, 1.0f, 0.0f, 0.0f});
        child->m_hierarchy->AttachKeepingOffset(root, 0, 0, 0, 0, false);
        Instance::ProcessRootList(); // the attach queued the root; only the pass rebuilds here
        Instance::FinishTransformJobs();
        root->m_position.x = 5.0f; // changed without the setters: the pass notices it
        roots.push_back(root);
        children.push_back(child);
    }
    Instance::UpdateAll();
    uint32_t rebuilt = 0;
    for (uint32_t i = 0; i < roots.size(); ++i) {
        const bool moved = roots[i]->m_transform->Bones()[0][3].x == 5.0f;
        rebuilt += moved ? 1 : 0;
        // A child follows exactly when its root was rebuilt.
        EXPECT_EQ(children[i]->m_transform->Bones()[0][3].x == 5.0f, moved) << i;
    }
    EXPECT_EQ(rebuilt, 256u);
}

TEST_F(InstanceActivationTest, TheSweepRunsOnTheJobWorkers) {
    qel::CreateJobWorkers(4);
    qel::CreateGlobalJobChain();
    qel::ComponentManagerController::ResetForTests(); // the hooks would run on the workers
    std::vector<Instance*> all;
    for (uint32_t i = 0; i < 2000; ++i) {
        Instance* instance = Make(qel::Vector3{float(i % 2) * 100.0f, 0.0f, 0.0f, 0.0f});
        instance->RegisterForActivation();
        all.push_back(instance);
    }
    Instance::SweepActivationList();
    for (uint32_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i]->m_activationState, i % 2 == 0 ? 2 : 0) << i;
    }
    qel::WaitGlobalJobChain();
    qel::StopJobWorkers();
}

} // namespace
