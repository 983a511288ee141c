// End to end over the generated sample set's "sample_prop": instances of every birth kind are born from the
// loaded zone, initialised from its design data, moved, attached, activated by distance and destroyed
// through the removal queues, after which the table is empty and the zone released.
#include "engine/instance/HierarchyComponent.h"
#include "engine/instance/Instance.h"
#include "engine/instance/InstanceArray.h"
#include "engine/instance/InstanceBirthParams.h"
#include "engine/instance/InstanceRemovalQueue.h"
#include "engine/instance/TransformComponent.h"
#include "engine/object/ComponentManagerController.h"
#include "engine/object/ControllerComponent.h"
#include "engine/object/DamageComponent.h"
#include "engine/object/DynamicHairComponent.h"
#include "engine/object/FlammableComponent.h"
#include "engine/object/FluidVolumeComponent.h"
#include "engine/object/HashTypeName.h"
#include "engine/object/HealthComponent.h"
#include "engine/object/MarkupComponent.h"
#include "engine/object/MaterialSwapComponent.h"
#include "engine/object/ObjectComponent.h"
#include "engine/object/ObjectZoneManager.h"
#include "engine/object/SpawnComponent.h"
#include "engine/object/tests/SampleDataMount.h"
#include "testing/FatalErrorRecorder.h"
#include "tools/ashdata/SamplePropData.h"

#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// What the least services and the prop's registered functions were asked to do, in order.
std::vector<std::string> s_propCalls;

std::string PropTag(const char* what, const Instance* instance) {
    return std::string(what) + ":" + std::to_string(instance->GetUniqueID());
}

void PropExpectNear(const qel::Vector3& a, const qel::Vector3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

// The translation of the first bone matrix (none built: a failure and the origin).
qel::Vector3 PropRootTranslation(const Instance* instance) {
    const qel::Matrix* bones = instance->m_transform != nullptr ? instance->m_transform->Bones() : nullptr;
    if (bones == nullptr) {
        ADD_FAILURE() << "no bone matrices";
        return qel::Vector3{};
    }
    return bones[0][3];
}

void RunPropTransformFrame() {
    Instance::ProcessTransformUpdateList();
    Instance::DeferRootQueueing();
    Instance::ProcessRootList();
    Instance::FinishTransformJobs();
}

// The live components of every pool that a prop takes from.
std::vector<uint32_t> LivePooledComponents() {
    return {qel::HealthComponent::GetPool().GetLiveCount(),
            qel::DamageComponent::GetPool().GetLiveCount(),
            qel::SpawnComponent::GetPool().GetLiveCount(),
            qel::ControllerComponent::GetPool().GetLiveCount(),
            qel::FlammableComponent::GetPool().GetLiveCount(),
            MaterialSwapComponent::GetPool().GetLiveCount(),
            qel::FluidVolumeComponent::GetPool().GetLiveCount(),
            DynamicHairComponent::GetPool().GetLiveCount(),
            qel::MarkupComponent::GetPool().GetLiveCount(),
            qel::ObjectComponent::GetPool().GetLiveCount(),
            qel::TransformComponent::GetPool().GetLiveCount(),
            qel::HierarchyComponent::GetPool().GetLiveCount()};
}

int s_propCollideStandIn = 0; // the activation list takes instances with a collision component

class InstanceSamplePropTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstanceArray::Get().Setup("InstanceArray");
        Instance::ResetZoneItemGIDs();
        s_propCalls.clear();
        Instance::InstallObjectLibraryHooks();
        // The least action-graph, timeline and script services: they record what they are handed.
        InstanceBirthServices services;
        services.createActionGraphInstance = [](Instance* instance, const void* graph, uint8_t flags) {
            s_propCalls.push_back(PropTag("actiongraph", instance) + ":" + std::to_string(flags) +
                                  (graph == nullptr ? ":nograph" : ":graph"));
        };
        services.createTimelinePlacement = [](Instance* instance, const void* data) {
            s_propCalls.push_back(PropTag("timeline", instance) + ":" + static_cast<const char*>(data));
        };
        services.createScriptComponent = [](Instance* instance, void*) {
            s_propCalls.push_back(PropTag("script", instance));
        };
        SetInstanceBirthServices(services);
        // The prop's "defzone" entry reaches the component manager controllers' registries at each phase.
        using CMC = qel::ComponentManagerController;
        CMC::RegisterAddFunction([](Instance* i, const void*) { s_propCalls.push_back(PropTag("add", i)); },
                                 qel::TypeName_defzone);
        CMC::RegisterRemoveFunction([](Instance* i) { s_propCalls.push_back(PropTag("remove", i)); },
                                    qel::TypeName_defzone);
        CMC::RegisterLevel2Function([](Instance* i) { s_propCalls.push_back(PropTag("level2", i)); },
                                    qel::TypeName_defzone);
        CMC::RegisterLevel0Function([](Instance* i) { s_propCalls.push_back(PropTag("level0", i)); },
                                    qel::TypeName_defzone);
    }
    void TearDown() override {
        for (uint32_t i = 0; i < uint32_t(Instance::RemovalStep::Count); ++i) {
            Instance::SetRemovalStep(Instance::RemovalStep(i), nullptr);
        }
        Instance::SetZoneRelease(nullptr);
        Instance::SetRemovalsCompleteCallback(nullptr);
        SetInstanceBirthServices(InstanceBirthServices{});
        qel::ComponentManagerController::ResetForTests();
        Instance::SetFrameInputs(Instance::FrameInputs{});
        InstanceArray::Get().Clear();
    }
    void SetViewer(const qel::Vector3& position) {
        m_viewer.position = position;
        Instance::FrameInputs inputs;
        inputs.gameFlags = Instance::GameFlags_InstancePass;
        inputs.stepSeconds = 0.05f;
        inputs.playerStepSeconds = 0.05f;
        inputs.viewerPosition = position;
        inputs.viewers = &m_viewer;
        inputs.viewerCount = 1;
        Instance::SetFrameInputs(inputs);
    }
    // Drains the zone manager's queues while the file system works.
    static void Settle() {
        qel::ObjectZoneManager* manager = qel::ObjectZoneManager::Get();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        do {
            manager->ProcessRequests(false);
            GetMultiFileSystem()->Update();
        } while ((GetMultiFileSystem()->IsBusy() != 0 || manager->HasQueuedRequests()) &&
                 std::chrono::steady_clock::now() < deadline);
    }
    Instance::Viewer m_viewer;
};

TEST_F(InstanceSamplePropTest, EveryKindIsBornInitialisedMovedAttachedActivatedAndDestroyedThroughTheQueues) {
    ash::testing::FatalErrorRecorder recorder;
    qel::objecttest::SampleDataMount mount;
    qel::ObjectZoneManager* manager = qel::ObjectZoneManager::Get();
    const uint32_t prop = manager->FindZoneIDByName("sample_prop");
    ASSERT_NE(prop, 0u);
    ASSERT_TRUE(manager->RequestZone(prop, false, nullptr, 3));
    Settle();
    ASSERT_NE(manager->FindLoadedZone(prop), nullptr);
    const std::vector<uint32_t> pooledBefore = LivePooledComponents();

    // Object birth in unit 5: the unique ID is H(unit, first zone-item GID).
    ObjectInstanceBirthParams objectParams(prop, 5);
    objectParams.SetPosition({10.0f, 0.0f, 0.0f, 0.0f});
    Instance* a = objectParams.Birth();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetUniqueID(), Instance::Combine(5, Instance::FirstZoneItemGID));
    EXPECT_EQ(a->GetLifecycleState(), Instance::LIFECYCLE_LIVE);
    EXPECT_NE(a->GetStateFlags() & Instance::ISF_INITIALISED, 0u);
    EXPECT_EQ(a->m_birthParams, nullptr);
    // Every component the prop's type data and lists ask for, and the core ones.
    const uint64_t ah = a->GetHandle();
    EXPECT_NE(a->m_transform, nullptr);
    EXPECT_NE(a->m_hierarchy, nullptr);
    EXPECT_NE(a->m_userData, nullptr);
    EXPECT_NE(Instance::GetObjectComponent(a), nullptr);
    EXPECT_NE(Instance::GetHealthComponent(ah), nullptr);
    EXPECT_NE(Instance::GetDamageComponent(ah), nullptr);
    EXPECT_NE(Instance::GetComponentByHandle<qel::SpawnComponent>(ah), nullptr);
    EXPECT_NE(Instance::GetComponentByHandle<qel::ControllerComponent>(ah), nullptr);
    EXPECT_NE(Instance::GetFlammableComponent(a), nullptr);
    EXPECT_NE(Instance::GetMaterialSwapComponent(ah), nullptr);
    EXPECT_NE(Instance::GetFluidVolumeComponent(ah), nullptr);
    EXPECT_NE(Instance::GetDynamicHairComponent(a), nullptr);
    EXPECT_NE(Instance::GetMarkupComponent(ah), nullptr);
    EXPECT_EQ(a->m_transform->m_activationDistance[0], 12000.0f) << "no distance pair in the prop's data";
    PropExpectNear(PropRootTranslation(a), {10.0f, 0.0f, 0.0f, 0.0f});

    // Becoming live birthed the prop's timeline and action-graph placements: H(prop's ID, placement key).
    const uint64_t timelineId = Instance::Combine(a->GetUniqueID(), ashdata::SampleProp::TimelineKey);
    const uint64_t graphId = Instance::Combine(a->GetUniqueID(), ashdata::SampleProp::ActionGraphKey);
    Instance* timeline = Instance::FindByUniqueID(timelineId);
    Instance* graph = Instance::FindByUniqueID(graphId);
    ASSERT_NE(timeline, nullptr);
    ASSERT_NE(graph, nullptr);
    for (Instance* placed : {timeline, graph}) {
        EXPECT_EQ(placed->GetLifecycleState(), Instance::LIFECYCLE_LIVE);
        EXPECT_EQ(placed->m_ownerHandle, ah);
        EXPECT_EQ(placed->m_linkUniqueId, a->GetUniqueID());
        PropExpectNear(placed->m_position, {10.0f, 0.0f, 0.0f, 0.0f});
    }
    EXPECT_NE(a->GetStateFlags() & Instance::ISF_AG_PLACEMENTS_BORN, 0u);
    const std::vector<std::string> initCalls = {
        PropTag("add", a), PropTag("script", a), PropTag("timeline", timeline) + ":sample timeline",
        PropTag("actiongraph", graph) + ":" + std::to_string(ashdata::SampleProp::ActionGraphFlags) +
            ":nograph"};
    EXPECT_EQ(s_propCalls, initCalls);

    // Placement birth under the prop with a placement record: H(source's ID, the record's key).
    uint8_t record[qel::ZoneComponentRecord_Size] = {};
    const uint64_t key = 0x0123456789abcdefull;
    std::memcpy(record + qel::ZoneComponentRecord_Key, &key, sizeof(key));
    ObjectInstanceBirthParams placedParams(prop, 5);
    placedParams.sourceHandle = ah;
    placedParams.SetPlacement(0x31000100, record);
    placedParams.SetPosition({10.0f, 0.0f, 2.0f, 0.0f});
    Instance* b = placedParams.Birth();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetUniqueID(), Instance::Combine(a->GetUniqueID(), key));
    EXPECT_EQ(b->m_placement, record);
    EXPECT_EQ(b->m_ownerHandle, ah);
    EXPECT_EQ(a->m_spawned.GetCount(), 3u) << "the two placements and the placed child";
    EXPECT_EQ(b->GetLifecycleState(), Instance::LIFECYCLE_LIVE);
    // The instances' zone requests reach the manager: the test's own and one per object instance.
    Settle();
    ASSERT_NE(manager->FindRequest(prop), nullptr);
    EXPECT_EQ(manager->FindRequest(prop)->references, 3u);

    // Moved and attached: the child keeps its offset and follows its parent through the pass.
    b->m_hierarchy->AttachKeepingOffset(a, qel::AttachKind_Bone, 0, qel::AttachKind_Bone, 0, false);
    a->SetPosition({20.0f, 5.0f, 0.0f, 0.0f});
    RunPropTransformFrame();
    PropExpectNear(PropRootTranslation(a), {20.0f, 5.0f, 0.0f, 0.0f});
    PropExpectNear(PropRootTranslation(b), {20.0f, 5.0f, 2.0f, 0.0f});
    PropExpectNear(b->m_position, {20.0f, 5.0f, 2.0f, 0.0f});

    // Activated by distance through the activation list: far away the prop and its child go inactive at
    // once; back near, the prop becomes active after the 0.1 s delay. The level hooks run for the prop's
    // "defzone" entry on the way.
    a->SetComponent(&s_propCollideStandIn, 10);
    a->RegisterForActivation();
    ASSERT_NE(a->m_activationIndex, 0xFFFF);
    s_propCalls.clear();
    SetViewer({100000.0f, 0.0f, 0.0f, 0.0f});
    Instance::SweepActivationList();
    EXPECT_EQ(a->m_activationState, 0);
    EXPECT_EQ(b->m_activationState, 0);
    SetViewer({20.0f, 5.0f, 0.0f, 0.0f});
    Instance::SweepActivationList();
    EXPECT_EQ(a->m_activationState, 0) << "the delay has not run out";
    Instance::SweepActivationList();
    EXPECT_EQ(a->m_activationState, 2);
    EXPECT_EQ(b->m_activationState, 2);
    EXPECT_EQ(s_propCalls, (std::vector<std::string>{PropTag("level0", a), PropTag("level0", b),
                                                     PropTag("level2", a), PropTag("level2", b)}));

    // Destroyed through the removal queues: the prop takes its attached child (itself a prop with two
    // placements of its own) and its placements with it, dependants ahead of it; the components go back to
    // their pools and the zone references are released.
    s_propCalls.clear();
    const uint64_t aId = a->GetUniqueID();
    const uint64_t bId = b->GetUniqueID();
    a->Kill(false);
    EXPECT_EQ(InstanceRemovalQueue::GetMain().GetCount(), 6u);
    Instance::ProcessRemovalQueues(false, false);
    EXPECT_EQ(InstanceArray::Get().GetCount(), 0u);
    EXPECT_EQ(Instance::GetActivationListCount(), 0u);
    for (uint64_t id : {aId, bId, timelineId, graphId}) {
        EXPECT_EQ(Instance::FindByUniqueID(id), nullptr);
    }
    EXPECT_EQ(s_propCalls,
              (std::vector<std::string>{"remove:" + std::to_string(bId), "remove:" + std::to_string(aId)}));
    EXPECT_EQ(LivePooledComponents(), pooledBefore);
    // With the queues empty the zone manager carried out the instances' releases at once: only the
    // test's own request is left; giving it back unloads the zone.
    ASSERT_NE(manager->FindRequest(prop), nullptr);
    EXPECT_EQ(manager->FindRequest(prop)->references, 1u);
    manager->ReleaseZone(prop, false, nullptr);
    Settle();
    EXPECT_EQ(manager->FindRequest(prop), nullptr);
    EXPECT_TRUE(recorder.Dialogs().empty()) << "no fatal error on the way";
}

} // namespace
