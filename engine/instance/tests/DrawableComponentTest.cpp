#include "engine/instance/DrawableComponent.h"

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

class ComponentTestModel : public CommonRenderModel {
public:
    ComponentTestModel(uint32_t bones, uint32_t flags) : m_bones(bones), m_flags(flags) {}
    uint32_t GetBoneCount() const override { return m_bones; }
    uint32_t GetModelFlags() const override { return m_flags; }
    bool IsReady() const override { return m_ready; }
    bool m_ready = true;

private:
    uint32_t m_bones;
    uint32_t m_flags;
};

template <class T> void Put(uint8_t* data, uint32_t offset, T value) {
    memcpy(data + offset, &value, sizeof(T));
}

// An object zone record built in memory: object data, type data, a "meshref" list and the object's own
// models.
class TestObjectZone {
public:
    struct MeshRef {
        int32_t key;
        int32_t modelId;
        int32_t kind;
        uint8_t flags;
        uint8_t flags2;
    };

    TestObjectZone(const std::vector<MeshRef>& meshRefs, uint32_t objectFlags) : m_refs(meshRefs.size()) {
        Put(m_record, ZoneRecord_Type, TypeName_object);
        Put(m_record, ZoneRecord_Name, static_cast<const char*>("crate"));
        Put(m_objectData, ObjectData_Flags, objectFlags);
        Put(m_record, ZoneRecord_ObjectData, static_cast<const uint8_t*>(m_objectData));
        for (size_t i = 0; i < meshRefs.size(); ++i) {
            Ref& ref = m_refs[i];
            const MeshRef& m = meshRefs[i];
            Put(ref.design, MeshRefData_ModelId, m.modelId);
            Put(ref.design, MeshRefData_Kind, m.kind);
            Put(ref.design, MeshRefData_Mask, uint32_t(4));
            ref.design[MeshRefData_Flags] = m.flags;
            ref.design[MeshRefData_Flags2] = m.flags2;
            for (int row = 0; row < 4; ++row) {
                Put(ref.record, uint32_t(20 * row), 1.0f); // identity local matrix
            }
        }
        m_records.resize(112 * meshRefs.size());
        for (size_t i = 0; i < meshRefs.size(); ++i) {
            uint8_t* record = m_records.data() + 112 * i;
            memcpy(record, m_refs[i].record, 64);
            Put(record, MeshRefRecord_Key, meshRefs[i].key);
            Put(record, MeshRefRecord_LocalId, uint64_t(100 + i));
            Put(record, MeshRefRecord_DesignData, static_cast<const uint8_t*>(m_refs[i].design));
        }
        if (!meshRefs.empty()) {
            m_lists[0] = ZoneComponentList{TypeName_meshref, uint32_t(meshRefs.size()), m_records.data()};
            Put(m_record, ZoneRecord_ComponentListCount, uint32_t(1));
            Put(m_record, ZoneRecord_ComponentLists, static_cast<const ZoneComponentList*>(m_lists));
        }
    }
    void AddTypeData(uint32_t hash, const uint8_t* data) {
        Put(m_typeData + 16 * m_typeDataCount, 0, hash);
        Put(m_typeData + 16 * m_typeDataCount, 8, data);
        ++m_typeDataCount;
        Put(m_record, ZoneRecord_TypeDataCount, m_typeDataCount);
        Put(m_record, ZoneRecord_TypeData, static_cast<const uint8_t*>(m_typeData));
    }
    void SetModels(const CommonRenderModel* main, const CommonRenderModel* secondary) {
        Put(m_record, ZoneRecord_Model, static_cast<const void*>(main));
        Put(m_record, ZoneRecord_SecondModel, static_cast<const void*>(secondary));
    }
    ObjectZone* Zone() {
        if (m_zone == nullptr) {
            m_shared = std::make_unique<ObjectZoneSharedData>(m_record);
            m_zone = std::make_unique<ObjectZone>(m_shared.get());
        }
        return m_zone.get();
    }

private:
    struct Ref {
        alignas(16) uint8_t record[112] = {};
        alignas(16) uint8_t design[MeshRefData_Size] = {};
    };
    alignas(16) uint8_t m_record[ZoneRecord_Size] = {};
    alignas(16) uint8_t m_objectData[ObjectData_Size + 4] = {};
    alignas(16) uint8_t m_typeData[16 * 4] = {};
    uint32_t m_typeDataCount = 0;
    ZoneComponentList m_lists[1] = {};
    std::vector<Ref> m_refs;
    std::vector<uint8_t> m_records;
    std::unique_ptr<ObjectZoneSharedData> m_shared;
    std::unique_ptr<ObjectZone> m_zone;
};

constexpr int32_t RigidModel = 20;
constexpr int32_t BonedModel = 21;
constexpr int32_t MissingModel = 29;
constexpr uint8_t Visible = 0x02;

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

// Walks the pending list as the scene update does: every drawable leaves it with its update ended.
void SettleDrawables() {
    InstanceDrawable::LockPendingList();
    for (InstanceDrawable* d = InstanceDrawable::GetPendingHead(); d != nullptr;) {
        InstanceDrawable* next = d->GetPendingNext();
        d->UnlinkPending();
        d->EndUpdate();
        d = next;
    }
    InstanceDrawable::ResetPendingList();
    InstanceDrawable::UnlockPendingList();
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

} // namespace
} // namespace qel
