// The instance's look-ups and small services: the placement name, the network instance, following another
// instance's activity, the forced update, the sound game object, the bounds, the dynamic-state reset, the
// components' owner questions and the game notifier.
#include "engine/instance/Instance.h"

#include "engine/instance/Component.h"
#include "engine/instance/GameNotifier.h"
#include "engine/instance/HierarchyComponent.h"
#include "engine/instance/InstanceArray.h"
#include "engine/instance/InstanceServices.h"
#include "engine/instance/TransformComponent.h"
#include "engine/object/ComponentManagerController.h"
#include "engine/object/ObjectComponent.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::vector<std::string>& LkCalls() {
    static std::vector<std::string> s_calls;
    return s_calls;
}
void LkCall(const std::string& text) {
    LkCalls().push_back(text);
}
std::string LkId(const Instance* instance) {
    return std::to_string(instance->GetUniqueID());
}

class InstanceLookupsTest : public ::testing::Test {
protected:
    void SetUp() override {
        LkCalls().clear();
        InstanceArray::Get().Setup("InstanceArray");
        qel::ComponentManagerController::RegisterEveryInstanceLevel1([](Instance* i) { LkCall("dormant " + LkId(i)); });
        qel::ComponentManagerController::RegisterEveryInstanceLevel0([](Instance* i) { LkCall("inactive " + LkId(i)); });
    }
    void TearDown() override {
        for (Instance* it = InstanceArray::Get().First(); it != nullptr; it = InstanceArray::Get().Next(it)) {
            qel::ObjectComponent::Remove(uint32_t(it->GetHandle()));
            qel::HierarchyComponent::Remove(uint32_t(it->GetHandle()));
            qel::TransformComponent::Remove(uint32_t(it->GetHandle()));
        }
        InstanceArray::Get().Clear();
        qel::ComponentManagerController::ResetForTests();
        Instance::RunPostUpdateList();
        Instance::RunLateList();
        Instance::ProcessRootList();
        Instance::FinishTransformJobs();
        Instance::SetFrameInputs(Instance::FrameInputs{});
        SetInstanceServiceHooks({});
        qel::SetGameNotifier(nullptr);
    }
    Instance* Make(uint64_t uniqueId) {
        Instance* instance = InstanceArray::Get().Alloc();
        instance->SetUniqueID(uniqueId);
        return instance;
    }
    static void Attach(Instance* child, Instance* parent) {
        if (parent->m_hierarchy == nullptr) {
            ASSERT_NE(qel::HierarchyComponent::Create(parent->GetHandle()), nullptr);
        }
        ASSERT_NE(qel::HierarchyComponent::Create(child->GetHandle()), nullptr);
        child->m_hierarchy->AttachTo(parent, 0, 0, 0, 0);
    }
};

TEST_F(InstanceLookupsTest, ThePlacementNameFallsBackToTheObjectName) {
    Instance* instance = Make(1);
    EXPECT_STREQ(instance->GetPlacementName(), ""); // neither placement nor object reference
    InstanceServiceHooks hooks;
    hooks.placementName = [](const void* placement) { return static_cast<const char*>(placement); };
    SetInstanceServiceHooks(hooks);
    instance->m_placement = "lamp_02";
    EXPECT_STREQ(instance->GetPlacementName(), "lamp_02");
    instance->m_placement = "";
    EXPECT_STREQ(instance->GetPlacementName(), "");
}

NetInstance* const s_netInstance = reinterpret_cast<NetInstance*>(uintptr_t(0x1000));

TEST_F(InstanceLookupsTest, TheNetworkInstanceIsFoundByUniqueId) {
    Instance* replicated = Make(77);
    Instance* local = Make(78);
    EXPECT_EQ(replicated->GetNetInstance(), nullptr); // no network table
    InstanceServiceHooks hooks;
    hooks.findNetInstance = [](uint64_t id) { return id == 77 ? s_netInstance : nullptr; };
    SetInstanceServiceHooks(hooks);
    EXPECT_EQ(replicated->GetNetInstance(), s_netInstance);
    EXPECT_EQ(local->GetNetInstance(), nullptr);
}

TEST_F(InstanceLookupsTest, AnInstanceFollowsTheActivityOfAnother) {
    struct Case {
        const char* name;
        uint32_t otherFlags;
        int32_t otherState;
        uint32_t selfStateFlags;
        int32_t selfState;
        int32_t expected;
        const char* call; // level hook run, or "" for none
    };
    const Case cases[] = {
        {"other inactive deactivates", 0, 0, 0, 2, 0, "inactive"},
        {"other being removed deactivates", Instance::IF_REMOVING | Instance::IF_REMOVED, 2, 0, 2, 0, "inactive"},
        {"other forced active still runs", Instance::IF_FORCE_ACTIVE, 0, 0, 2, 2, ""},
        {"other dormant makes dormant", 0, 1, 0, 2, 1, "dormant"},
        {"a resident instance stays active", 0, 1, Instance::ISF_RESIDENT, 2, 2, ""},
        {"a dormant instance stays dormant beside a dormant other", 0, 1, 0, 1, 1, ""},
        {"an inactive instance stays inactive", 0, 0, 0, 0, 0, ""},
        {"other active changes nothing", 0, 2, 0, 2, 2, ""},
    };
    uint64_t id = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LkCalls().clear();
        Instance* other = Make(id++);
        Instance* self = Make(id++);
        other->m_flags |= c.otherFlags;
        other->m_activationState = c.otherState;
        self->SetStateFlags(c.selfStateFlags);
        self->m_activationState = c.selfState;
        self->MatchActivation(other);
        EXPECT_EQ(self->m_activationState, c.expected);
        const std::vector<std::string> expected =
            c.call[0] != '\0' ? std::vector<std::string>{std::string(c.call) + " " + LkId(self)} : std::vector<std::string>{};
        EXPECT_EQ(LkCalls(), expected);
    }
}

void LkPostUpdate(Instance* instance, uint32_t*) {
    LkCall("post update " + LkId(instance));
}
void LkLate(Instance* instance, uint32_t*) {
    LkCall("late " + LkId(instance));
}

TEST_F(InstanceLookupsTest, AForcedUpdateQueuesTheInstanceAsThePerFramePassWould) {
    InstanceServiceHooks hooks;
    hooks.refreshNpcMovement = [](Instance* i) { LkCall("npc moves " + LkId(i)); };
    SetInstanceServiceHooks(hooks);
    Instance* npc = Make(1);
    Instance* child = Make(2);
    int npcComponent = 0;
    npc->m_flags |= Instance::IF_NPC | Instance::IF_BONES_REBUILT;
    npc->SetComponent(reinterpret_cast<NpcComponent*>(&npcComponent), qel::ComponentSlotOf<NpcComponent>::Get());
    qel::ObjectTypeHandlers handlers;
    handlers.postUpdate = &LkPostUpdate;
    for (Instance* instance : {npc, child}) {
        qel::ObjectComponent* object = qel::ObjectComponent::Create(instance->GetHandle());
        ASSERT_NE(object, nullptr);
        object->SetHandlers(handlers);
        object->SetLateFunction(&LkLate);
        object->AddObjectFlags(qel::ObjectComponent::OF_LATE);
        ASSERT_NE(qel::TransformComponent::Create(instance->GetHandle()), nullptr);
    }
    Attach(child, npc);
    Instance::ProcessRootList(); // the attachment's own rebuild
    Instance::FinishTransformJobs();
    ASSERT_EQ(Instance::GetRootListCount(), 0u);

    child->ForceUpdateRequest(); // attached: only its root is rebuilt
    EXPECT_EQ(Instance::GetPostUpdateListCount(), 0u);
    npc->ForceUpdateRequest();
    EXPECT_EQ(npc->m_flags & (Instance::IF_BONES_REBUILT | Instance::IF_MOVED), Instance::IF_MOVED);
    EXPECT_NE(child->m_flags & Instance::IF_MOVED, 0u);
    EXPECT_EQ(Instance::GetRootListCount(), 1u); // one hierarchy root, queued once
    Instance::RunPostUpdateList();
    Instance::RunLateList();
    EXPECT_EQ(LkCalls(), (std::vector<std::string>{"npc moves 1", "post update 1", "late 1"}));

    // With collision disabled the post-update list is skipped unless the object asks for it always.
    LkCalls().clear();
    npc->m_flags |= Instance::IF_COLLISION_DISABLED;
    npc->ForceUpdateRequest();
    EXPECT_EQ(Instance::GetPostUpdateListCount(), 0u);
    EXPECT_EQ(Instance::GetLateListCount(), 1u);
    npc->TakeComponent<NpcComponent>(qel::ComponentSlotOf<NpcComponent>::Get());
}

TEST_F(InstanceLookupsTest, TheSoundGameObjectAndTheBoundsComeFromTheirComponents) {
    Instance* instance = Make(1);
    EXPECT_EQ(instance->GetSoundGameObject(), nullptr);
    int sound = 0;
    instance->SetComponent(reinterpret_cast<qel::WwiseGameObjectComponent*>(&sound), 2);
    EXPECT_EQ(static_cast<void*>(instance->GetSoundGameObject()), &sound);

    // Without a water volume: no model bounds give no extent, the matrix is the root's.
    EXPECT_EQ(instance->GetBoundsHalfExtents(), (qel::Vector3{0.0f, 0.0f, 0.0f, 0.0f}));
    ASSERT_NE(qel::TransformComponent::Create(instance->GetHandle()), nullptr);
    instance->m_transform->m_root[3] = qel::Vector3{4.0f, 5.0f, 6.0f, 1.0f};
    EXPECT_EQ(instance->GetBoundsMatrix()[3], (qel::Vector3{4.0f, 5.0f, 6.0f, 1.0f}));

    InstanceServiceHooks hooks;
    hooks.waterVolumeBounds = [](const Instance* i, qel::Vector3* half, qel::Matrix* box) {
        if (i->GetUniqueID() != 1) {
            return false;
        }
        *half = qel::Vector3{10.0f, 20.0f, 3.0f, 0.0f};
        (*box)[3] = qel::Vector3{-1.0f, -2.0f, -3.0f, 1.0f};
        return true;
    };
    SetInstanceServiceHooks(hooks);
    EXPECT_EQ(instance->GetBoundsHalfExtents(), (qel::Vector3{10.0f, 20.0f, 3.0f, 0.0f}));
    EXPECT_EQ(instance->GetBoundsMatrix()[3], (qel::Vector3{-1.0f, -2.0f, -3.0f, 1.0f}));
    instance->TakeComponent<qel::WwiseGameObjectComponent>(2);
}

TEST_F(InstanceLookupsTest, DynamicStateResetsEachHelperInOrderAndWithRecurseEveryDescendant) {
    InstanceServiceHooks hooks;
    hooks.resetHelperWithZero = [](Instance* i) { LkCall("zero " + LkId(i)); };
    hooks.setHelperResetFlag = [](Instance* i) { LkCall("flag " + LkId(i)); };
    hooks.resetSimulation = [](Instance* i) { LkCall("simulation " + LkId(i)); };
    hooks.resetBoneSprings = [](Instance* i) { LkCall("springs " + LkId(i)); };
    SetInstanceServiceHooks(hooks);
    Instance* root = Make(1);
    Instance* child = Make(2);
    Instance* grandchild = Make(3);
    Attach(child, root);
    Attach(grandchild, child);
    root->ResetDynamicState(false);
    EXPECT_EQ(LkCalls(), (std::vector<std::string>{"zero 1", "flag 1", "simulation 1", "springs 1"}));
    LkCalls().clear();
    root->ResetDynamicState(true);
    ASSERT_EQ(LkCalls().size(), 12u);
    EXPECT_EQ(LkCalls()[4], "zero 2");
    EXPECT_EQ(LkCalls()[11], "springs 3");
}

TEST_F(InstanceLookupsTest, ComponentsAskAboutTheirOwner) {
    struct Case {
        int32_t gameState;
        uint32_t flags;
        int32_t activation;
        bool inPlay;
        bool active;
    };
    const Case cases[] = {
        {2, Instance::IF_PLAYER, 2, true, true},
        {4, Instance::IF_PLAYER, 1, true, false},
        {5, Instance::IF_PLAYER, 2, false, true},
        {2, 0, 0, false, false},
        {2, Instance::IF_FORCE_ACTIVE, 0, false, true},
        {4, Instance::IF_PLAYER | Instance::IF_FORCE_ACTIVE | Instance::IF_REMOVING, 2, true, false},
    };
    uint64_t id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.gameState << " flags " << c.flags << " activation "
                                        << c.activation);
        Instance* owner = Make(id++);
        owner->m_flags = c.flags;
        owner->m_activationState = c.activation;
        Instance::FrameInputs inputs;
        inputs.gameState = c.gameState;
        Instance::SetFrameInputs(inputs);
        qel::Component component(owner);
        EXPECT_EQ(component.IsOwnerPlayerInPlay(), c.inPlay);
        EXPECT_EQ(component.IsOwnerActive(), c.active);
    }
    const qel::Component orphan;
    EXPECT_FALSE(orphan.IsOwnerPlayerInPlay());
    EXPECT_FALSE(orphan.IsOwnerActive());
}

TEST_F(InstanceLookupsTest, TheGameNotifierIsNeverMissing) {
    qel::IGameNotifier* fallback = qel::GetGameNotifier();
    ASSERT_NE(fallback, nullptr);
    fallback->OnWorldRelocated(qel::Vector3{}); // does nothing
    qel::DefaultGameNotifier game;
    qel::SetGameNotifier(&game);
    EXPECT_EQ(qel::GetGameNotifier(), &game);
    qel::SetGameNotifier(nullptr);
    EXPECT_EQ(qel::GetGameNotifier(), fallback);
}

} // namespace
