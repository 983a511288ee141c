#include "engine/instance/DrawableComponent.h"
#include "engine/instance/InstanceServices.h"
#include "engine/instance/TransformComponent.h"
#include "engine/instance/tests/DrawableTestSupport.h"
#include "engine/scene/LODHierarchyNode.h"

#include "engine/instance/Instance.h"
#include "engine/instance/InstanceArray.h"
#include "engine/instance/InstanceDrawable.h"
#include "engine/instance/SharedModelInstance.h"
#include "engine/object/HashTypeName.h"
#include "engine/object/ObjectZone.h"
#include "engine/render/MemoryRenderDevice.h"
#include "engine/render/PCDeviceManager.h"
#include "engine/scene/Scene.h"

#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace qel {
namespace {

class DrawableComponentTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterRenderModel(RigidModel, &m_rigid);
        RegisterRenderModel(BonedModel, &m_boned);
        DrawableComponent::SetEntityScene(&m_scene);
    }
    void TearDown() override {
        m_components.clear();
        m_instances.clear();
        DrawableComponent::SetEntityScene(nullptr);
        InstanceDrawable::ResetPendingList();
        UnregisterRenderModel(RigidModel);
        UnregisterRenderModel(BonedModel);
        EXPECT_EQ(GetSharedModelInstanceCount(), 0u);
        EXPECT_EQ(m_scene.GetStaticModelCount(), 0u);
        EXPECT_EQ(m_scene.GetEntityCount(), 0u);
    }
    // An instance of the zone's object with update class 1 (not moving) and its initialised component.
    DrawableComponent* Make(TestObjectZone& zone, uint32_t updateClass = 1) {
        m_instances.push_back(std::make_unique<Instance>());
        Instance* instance = m_instances.back().get();
        instance->SetObjectZone(zone.Zone());
        instance->m_flags |= updateClass << 27;
        m_components.push_back(std::make_unique<DrawableComponent>(instance));
        instance->SetComponent(m_components.back().get(), ComponentSlotOf<DrawableComponent>::Get());
        m_components.back()->Init(instance);
        return m_components.back().get();
    }

    MemoryRenderDevice m_device;
    Scene m_scene;
    ComponentTestModel m_rigid{0, 0};
    ComponentTestModel m_boned{3, 0};
    std::vector<std::unique_ptr<Instance>> m_instances;
    std::vector<std::unique_ptr<DrawableComponent>> m_components;
};

TEST_F(DrawableComponentTest, MeshReferencesBecomeStaticModelsOnlyWhenRigidBonelessVisibleAndNotMoving) {
    const uint8_t hiddenBlock[MeshBlock_Size] = {}; // a "mesh" block without the visible bit
    const uint8_t drawableNoStatic[8] = {0x01};
    const uint8_t anyData[8] = {};
    struct Case {
        const char* name;
        TestObjectZone::MeshRef ref;
        uint32_t objectFlags;
        uint32_t extraType;   // type data that the object carries (0: none)
        const uint8_t* extra; // its data
        uint32_t updateClass;
        uint32_t drawables;
        uint32_t statics;
    };
    const Case cases[] = {
        {"rigid, kind 1, visible", {7, RigidModel, 1, Visible, 0}, 0, 0, nullptr, 1, 0, 1},
        {"kind 0 takes the update class 1", {7, RigidModel, 0, Visible, 0}, 0, 0, nullptr, 1, 0, 1},
        {"kind 0 with a moving instance", {7, RigidModel, 0, Visible, 0}, 0, 0, nullptr, 3, 1, 0},
        {"kind 3", {7, RigidModel, 3, Visible, 0}, 0, 0, nullptr, 1, 1, 0},
        {"model with bones", {7, BonedModel, 1, Visible, 0}, 0, 0, nullptr, 1, 1, 0},
        {"not visible", {7, RigidModel, 1, 0, 0}, 0, 0, nullptr, 1, 1, 0},
        {"model not loaded: skipped", {7, MissingModel, 1, Visible, 0}, 0, 0, nullptr, 1, 0, 0},
        {"no model ID: skipped", {7, -1, 1, Visible, 0}, 0, 0, nullptr, 1, 0, 0},
        {"object flag 0x200000", {7, RigidModel, 1, Visible, 0}, 0x200000, 0, nullptr, 1, 1, 0},
        {"object flag 0x2000000", {7, RigidModel, 1, Visible, 0}, 0x2000000, 0, nullptr, 1, 1, 0},
        {"\"drawable\" data bit 0", {7, RigidModel, 1, Visible, 0}, 0, TypeName_drawable, drawableNoStatic, 1, 1, 0},
        {"\"ripple\" data", {7, RigidModel, 1, Visible, 0}, 0, TypeName_ripple, anyData, 1, 1, 0},
        {"\"survivalinstinct\" data", {7, RigidModel, 1, Visible, 0}, 0, TypeName_survivalinstinct, anyData, 1, 1, 0},
        {"a \"mesh\" block without its visible bit", {7, RigidModel, 1, Visible, 0}, 0, TypeName_mesh, hiddenBlock, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestObjectZone zone({c.ref}, c.objectFlags);
        if (c.extra != nullptr) {
            zone.AddTypeData(c.extraType, c.extra);
        }
        DrawableComponent* component = Make(zone, c.updateClass);
        EXPECT_EQ(component->GetDrawableCount(), c.drawables);
        EXPECT_EQ(component->GetStaticModelCount(), c.statics);
        EXPECT_EQ(m_scene.GetStaticModelCount(), c.statics);
        if (c.drawables != 0) {
            ASSERT_NE(component->FindDrawable(7), nullptr);
            EXPECT_EQ(component->GetFirstDrawable(), component->FindDrawable(7));
            EXPECT_TRUE(component->FindDrawable(7)->HasFlag(InstanceDrawable::IDF_COMPONENT_OWNED));
        }
        m_components.clear();
        m_instances.clear();
        EXPECT_EQ(m_scene.GetStaticModelCount(), 0u) << "the component takes its static models out";
    }
}

TEST_F(DrawableComponentTest, TheObjectsOwnModelsTakeKeysOneAndTwoOrBecomeOwnStaticModels) {
    {
        TestObjectZone zone({}, 0);
        zone.SetModels(&m_boned, nullptr);
        DrawableComponent* component = Make(zone);
        InstanceDrawable* main = component->FindDrawable(DrawableComponent::MainModelKey);
        ASSERT_NE(main, nullptr);
        EXPECT_EQ(component->GetFirstDrawable(), main);
        EXPECT_EQ(component->GetPrimaryDrawable(), main);
        EXPECT_EQ(component->GetOwnStaticModelCount(), 0u);
    }
    {
        // A secondary model without a main model's drawable takes key 1.
        TestObjectZone zone({}, 0);
        zone.SetModels(&m_rigid, &m_boned);
        DrawableComponent* component = Make(zone);
        EXPECT_EQ(component->GetOwnStaticModelCount(), 1u) << "the rigid main model is static";
        ASSERT_NE(component->FindDrawable(DrawableComponent::MainModelKey), nullptr);
        EXPECT_EQ(component->FindDrawable(DrawableComponent::MainModelKey)->GetModelInstance()->GetModel(), &m_boned);
        EXPECT_EQ(component->FindDrawable(DrawableComponent::SecondaryModelKey), nullptr);
    }
    {
        TestObjectZone zone({}, 0);
        zone.SetModels(&m_boned, &m_boned);
        DrawableComponent* component = Make(zone);
        EXPECT_NE(component->FindDrawable(DrawableComponent::SecondaryModelKey), nullptr);
        EXPECT_EQ(component->GetDrawableCount(), 2u);
    }
}

TEST_F(DrawableComponentTest, EqualStaticModelsShareOneModelInstanceUntilTheLastGoes) {
    TestObjectZone zone({{7, RigidModel, 1, Visible, 0}}, 0);
    DrawableComponent* first = Make(zone);
    DrawableComponent* second = Make(zone);
    ASSERT_NE(first->FindStaticModel(7), nullptr);
    CommonRenderModelInstance* shared = first->FindStaticModel(7)->desc.modelInstance;
    EXPECT_EQ(second->FindStaticModel(7)->desc.modelInstance, shared);
    EXPECT_EQ(GetSharedModelInstanceRefCount(shared), 2);
    EXPECT_TRUE(first->FindStaticModel(7)->flags & SceneStaticModel::Flag_Visible);

    const uint32_t live = MemoryRenderDevice::GetLiveModelInstanceCount();
    m_components.erase(m_components.begin());
    EXPECT_EQ(GetSharedModelInstanceRefCount(shared), 1);
    EXPECT_EQ(MemoryRenderDevice::GetLiveModelInstanceCount(), live);
    m_components.clear();
    EXPECT_EQ(GetSharedModelInstanceCount(), 0u);
    EXPECT_EQ(MemoryRenderDevice::GetLiveModelInstanceCount(), live - 1);

    // A mesh reference that asks for a model instance of its own bypasses the cache, and the moved
    // instance's static models are rebuilt with their keys.
    TestObjectZone own({{7, RigidModel, 1, Visible, 0x02}}, 0);
    DrawableComponent* component = Make(own);
    ASSERT_NE(component->FindStaticModel(7), nullptr);
    EXPECT_EQ(GetSharedModelInstanceCount(), 0u);
    EXPECT_TRUE(component->FindStaticModel(7)->desc.modelInstance->GetSecondaryFlag());
    m_instances.back()->m_position = Vector3{5.0f, 0.0f, 0.0f};
    component->RebuildStaticModels();
    ASSERT_NE(component->FindStaticModel(7), nullptr);
    EXPECT_EQ(component->FindStaticModel(7)->desc.matrix[3].x, 5.0f);
    EXPECT_EQ(m_scene.GetStaticModelCount(), 1u);
}

TEST_F(DrawableComponentTest, EntitiesFollowTheUnitAndNeverOutliveTheirDrawables) {
    TestObjectZone zone({{7, BonedModel, 1, Visible, 0}, {8, BonedModel, 1, Visible, 0}}, 0);
    DrawableComponent* component = Make(zone);
    ASSERT_EQ(component->GetDrawableCount(), 2u);
    EXPECT_EQ(m_scene.GetEntityCount(), 0u) << "no entity before the unit shows";

    component->RegisterEntities();
    EXPECT_EQ(m_scene.GetEntityCount(), 2u);
    auto* entity = static_cast<SceneEntity*>(component->FindDrawable(7)->GetSceneEntity());
    ASSERT_NE(entity, nullptr);
    EXPECT_EQ(entity->GetDrawable(), component->FindDrawable(7));
    EXPECT_EQ(entity->GetFlags(), 2u);
    component->RegisterEntities();
    EXPECT_EQ(m_scene.GetEntityCount(), 2u) << "a drawable gets one entity";

    component->UnregisterEntities();
    EXPECT_EQ(m_scene.GetEntityCount(), 0u);
    EXPECT_EQ(component->FindDrawable(7)->GetSceneEntity(), nullptr);

    // Destroyed while its entities are registered: they go with it.
    component->RegisterEntities();
    EXPECT_EQ(m_scene.GetEntityCount(), 2u);
    m_components.clear();
    EXPECT_EQ(m_scene.GetEntityCount(), 0u);
}

TEST_F(DrawableComponentTest, OnDirect3D12DrawablesWaitHiddenUntilTheirModelsAreResident) {
    static bool s_available = true;
    SetRenderBackEndProbe(RenderApi::Direct3D12, +[] { return s_available; });
    TestObjectZone zone({{7, BonedModel, 1, Visible, 0}}, 0);
    m_boned.m_ready = false;

    // Direct3D 11: never waits.
    ASSERT_TRUE(CreatePCRenderDevice(false, false));
    EXPECT_FALSE(Make(zone)->IsWaitingForModels());
    EXPECT_EQ(DrawableComponent::GetWaitingComponentCount(), 0u);
    DestroyPCDeviceManager();

    ASSERT_TRUE(CreatePCRenderDevice(false, true));
    DrawableComponent* component = Make(zone);
    EXPECT_TRUE(component->IsWaitingForModels());
    EXPECT_EQ(DrawableComponent::GetWaitingComponentCount(), 1u);
    InstanceDrawable* drawable = component->FindDrawable(7);
    EXPECT_TRUE(drawable->HasFlag(InstanceDrawable::IDF_WAITING_MODEL));

    DrawableComponent::PollWaitingComponents();
    EXPECT_EQ(DrawableComponent::GetWaitingComponentCount(), 1u) << "still not resident";
    m_boned.m_ready = true;
    DrawableComponent::PollWaitingComponents();
    EXPECT_EQ(DrawableComponent::GetWaitingComponentCount(), 0u);
    EXPECT_FALSE(drawable->HasFlag(InstanceDrawable::IDF_WAITING_MODEL));
    EXPECT_TRUE(drawable->HasFlag(InstanceDrawable::IDF_DIRTY)) << "queued to show";

    // A component destroyed while waiting leaves the list.
    m_boned.m_ready = false;
    Make(zone);
    EXPECT_EQ(DrawableComponent::GetWaitingComponentCount(), 1u);
    m_components.clear();
    EXPECT_EQ(DrawableComponent::GetWaitingComponentCount(), 0u);
    m_boned.m_ready = true;
    DestroyPCDeviceManager();
    SetRenderBackEndProbe(RenderApi::Direct3D12, nullptr);
}

TEST_F(DrawableComponentTest, OneOfTwoThreadsRefreshesTheSharedMatricesAndTheOtherWaitsForIt) {
    TestObjectZone zone({}, 0);
    DrawableComponent* component = Make(zone);
    m_device.BeginFrame(0, 0, 0, 0);

    bool winnerNeeds = false;
    MatrixState* state = component->AcquireSharedMatrixState(&winnerNeeds);
    ASSERT_TRUE(winnerNeeds);
    ASSERT_NE(state, nullptr);
    std::atomic<int> loserResult{-1};
    std::thread loser([&] {
        bool needs = true;
        MatrixState* seen = component->AcquireSharedMatrixState(&needs);
        loserResult = seen == state && !needs ? 1 : 0;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(loserResult.load(), -1) << "the loser waits while the winner refreshes";
    component->PublishSharedMatrixState();
    loser.join();
    EXPECT_EQ(loserResult.load(), 1);

    bool again = true;
    component->AcquireSharedMatrixState(&again);
    EXPECT_FALSE(again) << "one refresh per frame";
    m_device.EndFrame(false);
    m_device.BeginFrame(0, 0, 0, 0);
    component->AcquireSharedMatrixState(&again);
    EXPECT_TRUE(again) << "the next frame refreshes again";
    component->PublishSharedMatrixState();
    m_device.EndFrame(false);
}

TEST_F(DrawableComponentTest, HideAndShowQueueOnlyOnAChangeAndSwitchTheMeshStaticModels) {
    TestObjectZone zone({{7, BonedModel, 1, Visible, 0}, {8, RigidModel, 1, Visible, 0}}, 0);
    zone.SetModels(&m_rigid, nullptr); // an own static model, which hiding leaves alone
    DrawableComponent* component = Make(zone);
    ASSERT_EQ(component->GetOwnStaticModelCount(), 1u);
    SettleDrawables();
    SettleDrawables(); // the matrix change of the first frame is sent twice

    component->Hide();
    EXPECT_TRUE(component->IsHidden());
    EXPECT_EQ(InstanceDrawable::GetPendingCount(), 1u);
    EXPECT_EQ(component->FindStaticModel(8)->flags & SceneStaticModel::Flag_Visible, 0u);
    EXPECT_NE(component->GetOwnStaticModel(0)->flags & SceneStaticModel::Flag_Visible, 0u);
    SettleDrawables();
    component->Hide();
    EXPECT_EQ(InstanceDrawable::GetPendingCount(), 0u) << "hiding a hidden component queues nothing";

    component->Show();
    EXPECT_FALSE(component->IsHidden());
    EXPECT_EQ(InstanceDrawable::GetPendingCount(), 1u);
    EXPECT_NE(component->FindStaticModel(8)->flags & SceneStaticModel::Flag_Visible, 0u);
    SettleDrawables();

    // Single entries: a drawable through its flag, a static model through its bit, an absent key nothing.
    component->SetEntryVisible(7, false);
    EXPECT_TRUE(component->FindDrawable(7)->HasFlag(InstanceDrawable::IDF_HIDDEN));
    EXPECT_EQ(InstanceDrawable::GetPendingCount(), 1u);
    component->SetEntryVisible(8, false);
    EXPECT_EQ(component->FindStaticModel(8)->flags & SceneStaticModel::Flag_Visible, 0u);
    component->SetEntryVisible(99, false);

    // A move marks the drawables' matrices once and rebuilds the static models on request.
    SettleDrawables();
    SettleDrawables();
    component->OnTransformChanged(false);
    component->OnTransformChanged(false);
    EXPECT_EQ(InstanceDrawable::GetPendingCount(), 1u);
    EXPECT_TRUE(component->FindDrawable(7)->HasFlag(InstanceDrawable::IDF_MATRIX_CHANGED));
    EXPECT_FALSE(component->FindDrawable(7)->HasFlag(InstanceDrawable::IDF_DIRTY));
    m_instances.back()->m_position = Vector3{0.0f, 3.0f, 0.0f};
    component->OnTransformChanged(true);
    EXPECT_EQ(component->FindStaticModel(8)->desc.matrix[3].y, 3.0f);
    EXPECT_EQ(component->GetOwnStaticModel(0)->desc.matrix[3].y, 3.0f);
}

TEST_F(DrawableComponentTest, GroupMasksSwitchesAndLookUps) {
    TestObjectZone zone({{7, BonedModel, 1, Visible, 0}}, 0);
    DrawableComponent* component = Make(zone);
    Instance* instance = m_instances.back().get();
    instance->SetComponent(component, ComponentSlotOf<DrawableComponent>::Get());
    DrawableComponent::SetGroupHidden1(instance, 63, false);
    EXPECT_EQ(component->GetDrawState().groupMasks[0], 1ull << 63);
    DrawableComponent::SetGroupHidden1(instance, 63, true);
    EXPECT_EQ(component->GetDrawState().groupMasks[0], 0u);
    component->SetGroupHidden2(33, false); // bit numbers taken modulo 32
    EXPECT_EQ(component->GetDrawState().groupMasks[1], 2u);
    component->GetDrawState().groupMasks[1] |= 1ull << 40;
    component->SetGroupHidden2(0, false);
    EXPECT_EQ(component->GetDrawState().groupMasks[1], 3u) << "the high half is cleared";
    DrawableComponent::ClearGroupMask2(instance);
    EXPECT_EQ(component->GetDrawState().groupMasks[1], 0u);

    InstanceDrawable* drawable = component->FindDrawable(7);
    component->SetFxFade();
    component->SetOwnerInheritance(true, false);
    EXPECT_TRUE(drawable->HasFlag(InstanceDrawable::IDF_FX_FADE | InstanceDrawable::IDF_NO_OWNER_A));
    EXPECT_FALSE(drawable->HasFlag(InstanceDrawable::IDF_NO_OWNER_B));
    component->ClearFxFade();
    EXPECT_FALSE(drawable->HasFlag(InstanceDrawable::IDF_FX_FADE));
    component->SetGlowOverride(true, 0.25f);
    EXPECT_EQ(drawable->GetModelInstance()->GetGlowWeight(), 0.25f);
    component->SetGlowOverride(false, 0.25f);
    EXPECT_EQ(drawable->GetModelInstance()->GetGlowWeight(), 1.0f);
    EXPECT_EQ(component->GetDrawState().componentFlags & DrawableDrawState::Flag_GlowOverride, 0);

    EXPECT_EQ(component->FindDrawableById(drawable->GetId()), drawable);
    EXPECT_EQ(component->FindDrawableById(drawable->GetId() + 1), nullptr);
}

TEST_F(DrawableComponentTest, AnInstanceWithoutDrawablesWasDrawnWhenASpawnedChildWas) {
    TestObjectZone empty({}, 0);
    TestObjectZone shown({{7, BonedModel, 1, Visible, 0}}, 0);
    InstanceArray::Get().Setup("InstanceArray");
    Instance* parent = InstanceArray::Get().Alloc();
    Instance* child = InstanceArray::Get().Alloc();
    parent->SetObjectZone(empty.Zone());
    child->SetObjectZone(shown.Zone());
    DrawableComponent parentComponent(parent);
    DrawableComponent childComponent(child);
    parent->SetComponent(&parentComponent, ComponentSlotOf<DrawableComponent>::Get());
    child->SetComponent(&childComponent, ComponentSlotOf<DrawableComponent>::Get());
    parentComponent.Init(parent);
    childComponent.Init(child);
    parent->m_spawned.PushBack(child->GetHandle());

    m_device.BeginFrame(0, 0, 0, 0); // frame 1
    EXPECT_FALSE(parentComponent.WasDrawnRecently());
    m_device.EndFrame(false);
    m_device.BeginFrame(0, 0, 0, 0); // frame 2
    childComponent.GetDrawState().lastMainViewFrame = 2;
    childComponent.GetDrawState().lastDrawnFrame = 2;
    EXPECT_TRUE(parentComponent.WasDrawnRecently());
    EXPECT_TRUE(parentComponent.WasDrawnThisFrame());
    m_device.EndFrame(false);
    m_device.BeginFrame(0, 0, 0, 0); // frame 3: the frame after still counts as recent
    EXPECT_TRUE(parentComponent.WasDrawnRecently());
    EXPECT_FALSE(parentComponent.WasDrawnThisFrame());
    m_device.EndFrame(false);
    m_device.BeginFrame(0, 0, 0, 0);
    EXPECT_FALSE(parentComponent.WasDrawnRecently());
    m_device.EndFrame(false);
    parent->m_spawned = Array<uint64_t>();
    InstanceArray::Get().Clear();
}

TEST_F(DrawableComponentTest, BoneParameterRangesStayInsideTheArrayAndReachDrawablesOwnArrays) {
    TestObjectZone zone({{7, BonedModel, 1, Visible, 0}}, 0);
    DrawableComponent* component = Make(zone);
    EXPECT_EQ(component->GetBoneParam(5), Vector3{}) << "no array yet";
    component->SetBoneParamCount(0);
    component->EnsureBoneParams();
    ASSERT_EQ(component->GetBoneParamCount(), 1u) << "one entry per bone of the object";
    InstanceDrawable* drawable = component->FindDrawable(7);
    drawable->EnsureBoneParams(1);
    ASSERT_NE(drawable->GetBoneParams(), nullptr);

    component->BlendBoneParams(Vector3{1.0f, 2.0f, 3.0f, 4.0f}, 15, 0, -1, nullptr);
    EXPECT_EQ(component->GetBoneParams()[0], (Vector3{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(drawable->GetBoneParams()[0], (Vector3{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(component->GetBoneParam(5), (Vector3{1.0f, 2.0f, 3.0f})) << "a one-bone object answers entry 0";
    // A range past the last bone writes nothing past the array (the sanitizer watches).
    component->AddBoneParams(Vector3{1.0f, 1.0f, 1.0f, 1.0f}, Vector3{0.0f, 0.0f, 0.0f, 0.0f}, 1, 0, 5000);
    EXPECT_EQ(component->GetBoneParams()[0].x, 2.0f);
    EXPECT_EQ(component->GetBoneParams()[0].y, 2.0f) << "only the masked lane";
    const float half = 0.5f;
    component->BlendBoneParams(Vector3{0.0f, 0.0f, 0.0f, 0.0f}, 2, 0, 1, &half);
    EXPECT_EQ(component->GetBoneParams()[0].y, 1.0f);
    EXPECT_EQ(drawable->GetBoneParams()[0].y, 1.0f);
    component->AbsBoneParams(15, 3, 2); // starts past the array: nothing
    EXPECT_EQ(component->GetBoneParamAverage(true), component->GetBoneParams()[0]);
}

// "drawable" type data with optional slots of the given IDs (slot flags: bit 0 first, bit 1 primary).
struct DrawableSlotData {
    alignas(16) uint8_t data[DrawableData_Size] = {};
    alignas(16) uint8_t slots[DrawableSlot_Size * 4] = {};
    DrawableSlotData(std::initializer_list<std::pair<int32_t, uint32_t>> ids, uint8_t flags = 0) {
        data[DrawableData_Flags] = flags;
        Put(data, DrawableData_SlotCount, uint16_t(ids.size()));
        Put(data, DrawableData_GlowWeight, 0.25f);
        Put(data, DrawableData_Slots, static_cast<const uint8_t*>(slots));
        uint32_t i = 0;
        for (const auto& [id, slotFlags] : ids) {
            Put(slots, i * DrawableSlot_Size + DrawableSlot_Flags, slotFlags);
            Put(slots, i * DrawableSlot_Size + DrawableSlot_Id, id);
            ++i;
        }
    }
};

TEST_F(DrawableComponentTest, MeshReferenceEntriesAreTakenOutAndPutBackUnlessThereAreOptionalSlots) {
    TestObjectZone zone({{7, RigidModel, 1, Visible, 0}, {8, BonedModel, 1, Visible, 0}}, 0);
    DrawableComponent* component = Make(zone);
    component->RegisterEntities();
    const ZoneComponentList* list = zone.Zone()->FindComponentData(TypeName_meshref);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(component->GetStaticModelCount(), 1u);
    ASSERT_EQ(component->GetDrawableCount(), 1u);
    ASSERT_EQ(m_scene.GetEntityCount(), 1u);

    component->RemoveMeshRefEntries(list->records, list->count, 1);
    EXPECT_EQ(component->GetStaticModelCount(), 0u);
    EXPECT_EQ(m_scene.GetStaticModelCount(), 0u);
    EXPECT_EQ(component->GetDrawableCount(), 0u);
    EXPECT_EQ(m_scene.GetEntityCount(), 0u) << "the entity goes with its drawable";
    EXPECT_EQ(component->GetFirstDrawable(), nullptr);
    EXPECT_EQ(component->GetPrimaryDrawable(), nullptr);

    component->AddMeshRefEntries(list->records, list->count, 1);
    EXPECT_EQ(component->GetStaticModelCount(), 1u);
    ASSERT_NE(component->FindDrawable(8), nullptr);
    EXPECT_EQ(component->GetFirstDrawable(), component->FindDrawable(8));
    EXPECT_EQ(component->GetPrimaryDrawable(), component->FindDrawable(8));
    EXPECT_EQ(m_scene.GetEntityCount(), 1u) << "registered entities come back with their drawables";

    DrawableSlotData slots({{40, 0}});
    TestObjectZone slotted({{8, BonedModel, 1, Visible, 0}}, 0);
    slotted.AddTypeData(TypeName_drawable, slots.data);
    DrawableComponent* withSlots = Make(slotted);
    const ZoneComponentList* slottedList = slotted.Zone()->FindComponentData(TypeName_meshref);
    ASSERT_NE(slottedList, nullptr);
    withSlots->RemoveMeshRefEntries(slottedList->records, slottedList->count, 1);
    EXPECT_EQ(withSlots->GetDrawableCount(), 1u) << "nothing is taken out while there are optional slots";
}

TEST_F(DrawableComponentTest, OptionalSlotsAreFilledReplacedAndClearedUnderKeysOfTheirOwn) {
    DrawableSlotData slots({{40, 0}, {41, 0x1}, {42, 0x2}});
    TestObjectZone zone({{7, BonedModel, 1, Visible, 0}}, 0);
    zone.AddTypeData(TypeName_drawable, slots.data);
    DrawableComponent* component = Make(zone);
    ASSERT_EQ(component->GetOptionalSlotCount(), 3u);
    InstanceDrawable* meshDrawable = component->FindDrawable(7);
    ASSERT_EQ(component->GetFirstDrawable(), meshDrawable);

    EXPECT_FALSE(component->SetOptionalModel(99, &m_boned, true)) << "no such slot";
    EXPECT_FALSE(component->ClearOptionalModel(40)) << "an empty slot";
    ASSERT_TRUE(component->SetOptionalModel(40, &m_boned, false));
    InstanceDrawable* first = component->GetOptionalDrawable(0);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->HasFlag(InstanceDrawable::IDF_COMPONENT_OWNED));
    auto* entity = static_cast<SceneEntity*>(first->GetSceneEntity());
    ASSERT_NE(entity, nullptr) << "the entity comes at once";
    EXPECT_TRUE(entity->IsActive());
    EXPECT_EQ(entity->GetDrawable(), first);
    EXPECT_EQ(entity->GetFlags(), 2u);
    // Keys count down across components: the next drawable takes the next key.
    int32_t key = 0;
    for (int32_t candidate = -2; candidate > -100000 && key == 0; --candidate) {
        if (component->FindDrawable(candidate) == first) {
            key = candidate;
        }
    }
    ASSERT_LT(key, -1);
    EXPECT_FALSE(component->SetOptionalModel(40, &m_boned, false)) << "occupied, no replace";
    ASSERT_TRUE(component->SetOptionalModel(40, &m_boned, true));
    EXPECT_NE(component->GetOptionalDrawable(0), nullptr);
    EXPECT_EQ(component->FindDrawable(key), nullptr) << "the replaced drawable left its key";
    EXPECT_EQ(component->FindDrawable(key - 1), component->GetOptionalDrawable(0));

    // Slot flags make the first and primary drawables; clearing hands the roles on.
    ASSERT_TRUE(component->SetOptionalModel(41, &m_boned, false));
    ASSERT_TRUE(component->SetOptionalModel(42, &m_boned, false));
    EXPECT_EQ(component->GetFirstDrawable(), component->GetOptionalDrawable(1));
    EXPECT_EQ(component->GetPrimaryDrawable(), component->GetOptionalDrawable(2));
    EXPECT_EQ(component->FindDrawable(key - 3), component->GetOptionalDrawable(2));
    EXPECT_EQ(m_scene.GetEntityCount(), 3u);
    ASSERT_TRUE(component->ClearOptionalModel(41));
    EXPECT_EQ(component->GetOptionalDrawable(1), nullptr);
    // The role goes to a drawable still in the map (the first non-empty bucket's).
    InstanceDrawable* successor = component->GetFirstDrawable();
    EXPECT_TRUE(successor == meshDrawable || successor == component->GetOptionalDrawable(0) ||
                successor == component->GetOptionalDrawable(2));
    EXPECT_EQ(component->GetPrimaryDrawable(), component->GetOptionalDrawable(2));
    EXPECT_EQ(m_scene.GetEntityCount(), 2u);
    EXPECT_EQ(component->GetDrawableCount(), 3u);

    // Optional drawables keep their entities while the unit hides, and go with the component.
    component->RegisterEntities();
    component->UnregisterEntities();
    EXPECT_EQ(m_scene.GetEntityCount(), 2u);
    m_components.clear();
    EXPECT_EQ(m_scene.GetEntityCount(), 0u);
}

TEST_F(DrawableComponentTest, DrawableDataHideMakeEffectOnlyAndSetTheGlowOverride) {
    DrawableSlotData data({}, 0x01 | 0x02 | 0x20);
    TestObjectZone zone({{7, BonedModel, 1, Visible, 0}}, 0);
    zone.AddTypeData(TypeName_drawable, data.data);
    DrawableComponent* component = Make(zone);
    component->ApplyDrawableData();
    EXPECT_TRUE(component->IsHidden());
    EXPECT_NE(component->GetDrawState().componentFlags & DrawableDrawState::Flag_FxOnly, 0);
    EXPECT_NE(component->GetDrawState().componentFlags & DrawableDrawState::Flag_GlowOverride, 0);
    EXPECT_EQ(component->FindDrawable(7)->GetModelInstance()->GetGlowWeight(), 0.25f);
    EXPECT_EQ(component->FindDrawable(7)->GetDrawFlags(), 0u) << "effect-only drawables draw nothing";
}

TEST_F(DrawableComponentTest, SetVisibilityAndTheHideServiceReachTheComponentLightsAndCollision) {
    struct Calls {
        int lightsOn = -1;
        int collisionOn = -1;
    };
    static Calls s_calls;
    s_calls = Calls{};
    const InstanceServiceHooks saved = GetInstanceServiceHooks();
    InstanceServiceHooks hooks;
    hooks.switchLights = [](Instance*, bool on) { s_calls.lightsOn = on ? 1 : 0; };
    hooks.setCollisionEnabled = [](Instance*, bool on) { s_calls.collisionOn = on ? 1 : 0; };
    SetInstanceServiceHooks(hooks);
    DrawableComponent::InstallInstanceServices();

    TestObjectZone zone({{7, BonedModel, 1, Visible, 0}, {8, RigidModel, 1, Visible, 0}}, 0);
    DrawableComponent* component = Make(zone);
    Instance* instance = m_instances.back().get();
    ASSERT_NE(component->FindStaticModel(8), nullptr);
    Instance::HideOptions hide;
    hide.visible = 0;
    hide.collision = 0;
    Instance::SetVisibility(instance, hide);
    EXPECT_TRUE(component->IsHidden());
    EXPECT_EQ(component->FindStaticModel(8)->flags & SceneStaticModel::Flag_Visible, 0u);
    EXPECT_EQ(s_calls.lightsOn, 0);
    EXPECT_EQ(s_calls.collisionOn, 0);
    EXPECT_NE(instance->m_flags & Instance::IF_COLLISION_DISABLED, 0u);
    EXPECT_TRUE(GetInstanceServiceHooks().isDrawableHidden(instance));

    Instance::SetVisibility(instance, Instance::HideOptions{});
    EXPECT_FALSE(component->IsHidden());
    EXPECT_NE(component->FindStaticModel(8)->flags & SceneStaticModel::Flag_Visible, 0u);
    EXPECT_EQ(s_calls.lightsOn, 1);
    EXPECT_EQ(instance->m_flags & Instance::IF_COLLISION_DISABLED, 0u);

    // The hide message goes through the installed service to the component.
    int any = 1;
    instance->HandleHideMessage(Instance::Message_Hide, &any);
    EXPECT_TRUE(component->IsHidden());
    instance->HandleHideMessage(Instance::Message_Hide, nullptr);
    EXPECT_FALSE(component->IsHidden());
    EXPECT_FALSE(GetInstanceServiceHooks().isDrawableHidden(instance));
    SetInstanceServiceHooks(saved);
}

TEST_F(DrawableComponentTest, WorldBoundsAndTheLODSphereFollowTheInstanceMatrices) {
    TestObjectZone empty({}, 0);
    DrawableComponent* bare = Make(empty);
    m_instances.back()->m_position = Vector3{1.0f, 2.0f, 3.0f};
    Vector3 min;
    Vector3 max;
    m_instances.back()->GetWorldBounds(&min, &max);
    EXPECT_EQ(min, (Vector3{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(max, (Vector3{1.0f, 2.0f, 3.0f})) << "no drawables: the position";
    (void)bare;

    // A model from (-1, -1, 0) to (1, 1, 2) placed by a root bone scaled by 2 at (10, 0, 0).
    m_boned.m_hasBounds = true;
    m_boned.m_min = Vector3{-1.0f, -1.0f, 0.0f};
    m_boned.m_max = Vector3{1.0f, 1.0f, 2.0f};
    TestObjectZone zone({{7, BonedModel, 1, Visible, 0}}, 0);
    DrawableComponent* component = Make(zone);
    Instance* instance = m_instances.back().get();
    TransformComponent transform;
    transform.SetLayout(1, false);
    ASSERT_TRUE(transform.EnsureArrays());
    Matrix& root = transform.Bones()[0];
    root[0] = Vector3{2.0f, 0.0f, 0.0f, 0.0f};
    root[1] = Vector3{0.0f, 2.0f, 0.0f, 0.0f};
    root[2] = Vector3{0.0f, 0.0f, 2.0f, 0.0f};
    root[3] = Vector3{10.0f, 0.0f, 0.0f, 1.0f};
    instance->m_transform = &transform;
    instance->m_position = Vector3{10.0f, 0.0f, 0.0f};
    component->GetWorldBounds(&min, &max);
    EXPECT_EQ(min, (Vector3{8.0f, -2.0f, 0.0f}));
    EXPECT_EQ(max, (Vector3{12.0f, 2.0f, 4.0f}));

    // The LOD sphere: the object's bounds (the loaded model's box) about the root matrix; a scale of 2
    // doubles the radius, one within 0.001 of 1 in its square leaves it.
    ObjectZone::SetModelBoundsQuery([](int32_t, ZoneBounds* box) {
        box->min[0] = -3.0f, box->min[1] = -4.0f, box->min[2] = 0.0f;
        box->max[0] = 3.0f, box->max[1] = 4.0f, box->max[2] = 0.0f;
        return true;
    });
    struct Case {
        float scale;
        float radius;
    };
    const Case cases[] = {{1.0f, 5.0f}, {2.0f, 10.0f}, {1.0004f, 5.0f}, {1.0006f, 5.0f * 1.0006f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        transform.m_root = Matrix::Identity();
        transform.m_root[0].x = c.scale;
        transform.m_root[1].y = c.scale;
        transform.m_root[2].z = c.scale;
        transform.m_root[3] = Vector3{0.0f, 0.0f, 7.0f, 1.0f};
        Vector3 centre;
        float radius = 0.0f;
        instance->GetLODSphere(&centre, &radius);
        EXPECT_NEAR(radius, c.radius, 1e-4f);
        EXPECT_EQ(centre, (Vector3{0.0f, 0.0f, 7.0f}));
    }
    // A positive radius in the "object" data wins over the box.
    Put(zone.ObjectData(), ObjectData_BoundingRadius, 1.5f);
    transform.m_root = Matrix::Identity();
    Vector3 centre;
    float radius = 0.0f;
    component->GetLODSphere(&centre, &radius);
    EXPECT_EQ(radius, 1.5f);
    ObjectZone::SetModelBoundsQuery(nullptr);
    instance->m_transform = nullptr;
    m_boned.m_hasBounds = false;
}

TEST_F(DrawableComponentTest, MeshReferencesHangFromChildrenOfTheInstancesLODNode) {
    static LODHierarchyNode* s_node = nullptr;
    LODHierarchyNode node;
    node.AddRef();
    s_node = &node;
    DrawableComponent::SetLODNodeQuery([](Instance*) { return s_node; });
    TestObjectZone zone({{7, BonedModel, 1, Visible, 0}, {8, RigidModel, 1, Visible, 0}}, 0);
    DrawableComponent* component = Make(zone);
    EXPECT_EQ(component->GetLODNode(), &node);
    LODHierarchyNode* child = component->FindDrawable(7)->GetLODNode();
    ASSERT_NE(child, nullptr);
    EXPECT_NE(child, &node);
    EXPECT_EQ(child->GetParent(), &node);
    EXPECT_EQ(child->GetRefCount(), 1) << "the drawable holds the only reference";
    LODHierarchyNode* staticChild = component->FindStaticModel(8)->desc.lodNode;
    ASSERT_NE(staticChild, nullptr);
    EXPECT_EQ(staticChild->GetParent(), &node);
    EXPECT_EQ(staticChild->GetRefCount(), 1) << "the scene holds the static model's";
    m_components.clear();
    m_instances.clear();
    DrawableComponent::SetLODNodeQuery(nullptr);
    EXPECT_EQ(node.GetRefCount(), 1) << "the component gave its reference back";
}

} // namespace
} // namespace qel
