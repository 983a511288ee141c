#include "engine/instance/DrawableComponent.h"

#include "engine/core/math/Matrix.h"
#include "engine/instance/Instance.h"
#include "engine/instance/InstanceDrawable.h"
#include "engine/instance/SharedModelInstance.h"
#include "engine/instance/TransformComponent.h"
#include "engine/object/HashTypeName.h"
#include "engine/object/ObjectZone.h"
#include "engine/render/CommonRenderDevice.h"
#include "engine/render/PCDeviceManager.h"
#include "engine/scene/LODHierarchyNode.h"
#include "engine/scene/Scene.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <new>
#include <thread>

namespace {

using qel::DrawableComponent;
using qel::InstanceDrawable;

qel::Scene* s_drawableEntityScene = nullptr;
DrawableComponent::CellGroupQuery s_cellGroupQuery = nullptr;
DrawableComponent::MenuOpenQuery s_campsiteMenuQuery = nullptr;
DrawableComponent::LODNodeQuery s_lodNodeQuery = nullptr;
// The next key of an optional drawable: -2, -3, ... (game thread).
int32_t s_optionalKey = -2;

qel::Array<DrawableComponent*>& WaitingComponents() {
    static qel::Array<DrawableComponent*> s_waiting;
    return s_waiting;
}

// Placement override record: the no-cell flag and the cell ID.
constexpr uint32_t DrawOverride_NoCell = 176;
constexpr uint32_t DrawOverride_CellId = 180;
// Object flags that keep an object's models from becoming static models.
constexpr uint32_t ObjectFlag_NoStaticA = 0x200000;
constexpr uint32_t ObjectFlag_NoStaticB = 0x2000000;
// The bound of an owner-chain walk, which also ends a cycle.
constexpr uint32_t OwnerChainLimit = 4 * qel::MeshBlockChainLimit;

template <class T> T ReadComponentField(const uint8_t* data, uint32_t offset) {
    T value;
    memcpy(&value, data + offset, sizeof(T));
    return value;
}

const qel::ObjectZone* ComponentZone(const Instance* instance) {
    if (instance == nullptr) {
        return nullptr;
    }
    return instance->m_objectRef != nullptr ? instance->m_objectRef : instance->GetObjectZone();
}

const uint8_t* ComponentTypeData(const Instance* instance, uint32_t typeHash) {
    const qel::ObjectZone* zone = ComponentZone(instance);
    return zone != nullptr ? static_cast<const uint8_t*>(zone->FindTypeData(typeHash)) : nullptr;
}

const uint8_t* ComponentOverrideRecord(const Instance* instance) {
    return instance != nullptr && instance->m_objectRef != nullptr ? instance->m_objectRef->GetOverrideRecord()
                                                                    : nullptr;
}

uint32_t ComponentObjectFlags(const Instance* instance) {
    const uint32_t* flags = qel::ObjectZone::GetObjectFlags(ComponentZone(instance));
    return flags != nullptr ? *flags : 0;
}

// The "mesh" blocks of the instance and its owners, the instance's own first (at most the chain limit).
uint32_t CollectComponentMeshBlocks(Instance* instance, const uint8_t** blocks) {
    uint32_t count = 0;
    uint32_t steps = 0;
    for (Instance* current = instance; current != nullptr && count < qel::MeshBlockChainLimit && steps < OwnerChainLimit;
         current = Instance::FromHandle(current->m_ownerHandle), ++steps) {
        if (const uint8_t* block = ComponentTypeData(current, qel::TypeName_mesh)) {
            blocks[count++] = block;
        }
    }
    return count;
}

void SpinPause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

bool IsDirect3D12() {
    const qel::PCDeviceManager* manager = qel::GetPCDeviceManager();
    return manager != nullptr && manager->GetApi() == qel::RenderApi::Direct3D12;
}

int32_t CurrentRenderFrame() {
    const qel::CommonRenderDevice* device = qel::CommonRenderDevice::Get();
    return device != nullptr ? device->GetFrameCounter() : 0;
}

// The kind a mesh reference's drawable takes: its own, or the instance's update class for 0 and 2.
int32_t MeshRefKind(const uint8_t* design, int32_t updateClass) {
    const int32_t kind = design != nullptr ? ReadComponentField<int32_t>(design, qel::MeshRefData_Kind) : 0;
    return kind == 0 || kind == 2 ? updateClass : kind;
}

qel::CommonRenderModel* MeshRefModel(const uint8_t* meshRef) {
    const auto* design = ReadComponentField<const uint8_t*>(meshRef, qel::MeshRefRecord_DesignData);
    if (design == nullptr) {
        return nullptr;
    }
    const uint32_t modelId = ReadComponentField<uint32_t>(design, qel::MeshRefData_ModelId);
    return modelId != 0xFFFFFFFFu ? qel::FindRenderModel(int32_t(modelId)) : nullptr;
}

qel::Matrix InstanceRootMatrix(const Instance* instance) {
    if (instance->m_transform != nullptr) {
        return instance->m_transform->m_root;
    }
    qel::Matrix matrix = qel::Matrix::Identity();
    matrix[3] = qel::Vector3{instance->m_position.x, instance->m_position.y, instance->m_position.z, 1.0f};
    return matrix;
}

} // namespace

namespace qel {

DrawableComponent::DrawableComponent() {
    m_matrixWord.store(uint32_t(CurrentRenderFrame() - 1));
}

DrawableComponent::DrawableComponent(Instance* owner) : Component(owner) {
    m_matrixWord.store(uint32_t(CurrentRenderFrame() - 1));
}

DrawableComponent::~DrawableComponent() {
    m_boneParams = Array<Vector3>();
    for (uint32_t i = 0; i < m_optionalSlots.GetCount(); ++i) {
        ClearOptionalModelAt(i);
    }
    m_optionalSlots = Array<OptionalSlot>();
    // An owned drawable whose entity is still registered would leave the scene pointing at a destroyed
    // drawable: its entity goes first.
    for (auto it = m_drawables.Begin(); !it.IsEnd();) {
        InstanceDrawable* drawable = it->value;
        if (!drawable->HasFlag(InstanceDrawable::IDF_COMPONENT_OWNED)) {
            ++it;
            continue;
        }
        if (drawable == m_primaryDrawable) {
            m_primaryDrawable = nullptr;
        }
        if (drawable == m_firstDrawable) {
            m_firstDrawable = nullptr;
        }
        DestroyDrawable(drawable);
        it = m_drawables.Erase(it);
    }
    for (auto it = m_staticModels.Begin(); !it.IsEnd(); ++it) {
        RemoveStaticModel(it->value);
    }
    m_staticModels.Clear();
    for (uint32_t i = 0; i < m_ownStaticModelCount; ++i) {
        RemoveStaticModel(m_ownStaticModels[i]);
        m_ownStaticModels[i] = nullptr;
    }
    m_ownStaticModelCount = 0;
    if (m_sharedMatrixState != nullptr) {
        m_sharedMatrixState->Release();
        m_sharedMatrixState = nullptr;
    }
    if (m_waitingForModels) {
        LeaveWaitingList();
    }
    if (m_lodNode != nullptr) {
        m_lodNode->Release();
        m_lodNode = nullptr;
    }
}

DrawableComponent* DrawableComponent::Create(uint64_t handle) {
    DrawableComponent* component = GetPool().Create(handle);
    if (component != nullptr) {
        component->Init(Instance::FromHandle(handle));
        component->ApplyDrawableData();
    }
    return component;
}

void DrawableComponent::Remove(uint32_t instanceSlot) {
    PooledComponent<DrawableComponent>::Remove(instanceSlot);
}

void DrawableComponent::Init(Instance* instance) {
    m_owner = instance;
    m_matrixWord.store(uint32_t(CurrentRenderFrame() - 1));
    if (m_lodNode == nullptr && s_lodNodeQuery != nullptr && instance != nullptr) {
        m_lodNode = s_lodNodeQuery(instance);
        if (m_lodNode != nullptr) {
            m_lodNode->AddRef();
        }
    }
    CreateDrawables();
    SetupOptionalSlots();
    const ObjectZone* zone = ComponentZone(instance);
    m_objectData = zone != nullptr ? zone->GetObjectData() : nullptr;
    if (m_lodNode != nullptr && instance != nullptr) {
        Vector3 centre;
        float radius = 0.0f;
        GetLODSphere(&centre, &radius);
        m_lodNode->SetSphere(centre, radius);
    }
}

void DrawableComponent::StoreDrawable(int32_t key, InstanceDrawable* drawable) {
    InstanceDrawable** slot = m_drawables.FindOrAdd(uint32_t(key));
    if (slot == nullptr) {
        delete drawable;
        return;
    }
    *slot = drawable;
}

void DrawableComponent::CreateDrawables() {
    Instance* instance = m_owner;
    if (instance == nullptr) {
        return;
    }
    const int32_t updateClass = int32_t(instance->GetUpdateClass());
    const ObjectZone* zone = ComponentZone(instance);
    if (zone == nullptr) {
        return;
    }
    if (const ZoneComponentList* list = zone->FindComponentData(TypeName_meshref)) {
        CreateMeshRefDrawables(list->records, list->count, updateClass);
    }
    // The object's own models: main (kind 2, key 1) and secondary (kind 1, key 2, or 1 without a main
    // drawable).
    bool mainMadeDrawable = false;
    const struct {
        const void* model;
        int32_t kind;
    } own[2] = {{zone->GetModel(), 2}, {zone->GetSecondModel(), 1}};
    for (uint32_t i = 0; i < 2; ++i) {
        auto* model = const_cast<CommonRenderModel*>(static_cast<const CommonRenderModel*>(own[i].model));
        if (model == nullptr) {
            continue;
        }
        if (CanUseStaticModel(nullptr, model, updateClass)) {
            AddStaticModel(nullptr, model);
            continue;
        }
        auto* drawable = new (std::nothrow) InstanceDrawable();
        if (drawable == nullptr) {
            continue;
        }
        drawable->Init(instance, own[i].kind, model, m_lodNode);
        drawable->SetFlagBits(InstanceDrawable::IDF_COMPONENT_OWNED);
        if (m_firstDrawable == nullptr) {
            m_firstDrawable = drawable;
        }
        StoreDrawable(i == 0 || !mainMadeDrawable ? MainModelKey : SecondaryModelKey, drawable);
        mainMadeDrawable = mainMadeDrawable || i == 0;
    }
    m_primaryDrawable = m_firstDrawable;
}

void DrawableComponent::CreateMeshRefDrawables(const uint8_t* records, uint32_t count, int32_t updateClass) {
    bool allReady = true;
    const bool trackResidency = IsDirect3D12();
    for (uint32_t i = 0; records != nullptr && i < count; ++i) {
        const uint8_t* meshRef = records + uint64_t(i) * ZoneComponentRecord_Size;
        CommonRenderModel* model = MeshRefModel(meshRef);
        if (model == nullptr) {
            continue;
        }
        if (CanUseStaticModel(meshRef, model, updateClass)) {
            AddStaticModel(meshRef, model);
            continue;
        }
        if (trackResidency) {
            allReady = allReady && model->IsReady();
        }
        InstanceDrawable* drawable = CreateMeshRefDrawable(meshRef, updateClass);
        if (drawable != nullptr && m_entitiesRegistered) {
            RegisterEntity(drawable);
        }
    }
    if (allReady) {
        return;
    }
    JoinWaitingList();
    for (auto it = m_drawables.Begin(); !it.IsEnd(); ++it) {
        InstanceDrawable* drawable = it->value;
        if (!drawable->HasFlag(InstanceDrawable::IDF_WAITING_MODEL)) {
            drawable->MarkDirty();
            drawable->SetFlagBits(InstanceDrawable::IDF_WAITING_MODEL);
        }
    }
}

void DrawableComponent::RemoveMeshRefEntries(const uint8_t* records, uint32_t count, int32_t updateClass) {
    if (m_optionalSlots.GetCount() != 0) {
        return;
    }
    for (uint32_t i = 0; records != nullptr && i < count; ++i) {
        const uint8_t* meshRef = records + uint64_t(i) * ZoneComponentRecord_Size;
        CommonRenderModel* model = MeshRefModel(meshRef);
        if (model == nullptr) {
            continue;
        }
        const auto key = uint32_t(ReadComponentField<int32_t>(meshRef, MeshRefRecord_Key));
        if (CanUseStaticModel(meshRef, model, updateClass)) {
            const auto found = m_staticModels.Find(key);
            if (!found.IsEnd()) {
                RemoveStaticModel(found->value);
                m_staticModels.Erase(found);
            }
            continue;
        }
        const auto found = m_drawables.Find(key);
        if (found.IsEnd()) {
            continue;
        }
        InstanceDrawable* drawable = found->value;
        m_drawables.Erase(found);
        if (m_primaryDrawable == drawable) {
            m_primaryDrawable = nullptr;
        }
        if (m_firstDrawable == drawable) {
            m_firstDrawable = nullptr;
        }
        DestroyDrawable(drawable);
    }
    if (m_primaryDrawable == nullptr) {
        m_primaryDrawable = m_firstDrawable;
    }
}

void DrawableComponent::AddMeshRefEntries(const uint8_t* records, uint32_t count, int32_t updateClass) {
    if (m_optionalSlots.GetCount() != 0) {
        return;
    }
    CreateMeshRefDrawables(records, count, updateClass);
    if (m_primaryDrawable == nullptr) {
        m_primaryDrawable = m_firstDrawable;
    }
}

InstanceDrawable* DrawableComponent::CreateMeshRefDrawable(const uint8_t* meshRef, int32_t updateClass) {
    auto* drawable = new (std::nothrow) InstanceDrawable();
    if (drawable == nullptr) {
        return nullptr;
    }
    const auto* design = ReadComponentField<const uint8_t*>(meshRef, MeshRefRecord_DesignData);
    // Each part gets a child of the component's LOD node; the drawable keeps the only reference.
    LODHierarchyNode* child = m_lodNode != nullptr && design != nullptr
                                  ? m_lodNode->CreateChild(design[MeshRefData_LodNodeBytes],
                                                           design[MeshRefData_LodNodeBytes + 1])
                                  : nullptr;
    drawable->InitFromMeshRef(m_owner, MeshRefKind(design, updateClass), meshRef,
                              child != nullptr ? child : m_lodNode);
    if (child != nullptr) {
        child->Release();
    }
    drawable->SetFlagBits(InstanceDrawable::IDF_COMPONENT_OWNED);
    StoreDrawable(ReadComponentField<int32_t>(meshRef, MeshRefRecord_Key), drawable);
    if (m_firstDrawable == nullptr) {
        m_firstDrawable = drawable;
    }
    return drawable;
}

bool DrawableComponent::CanUseStaticModel(const uint8_t* meshRef, const CommonRenderModel* model,
                                          int32_t updateClass) const {
    Instance* instance = m_owner;
    if (instance == nullptr || model == nullptr) {
        return false;
    }
    for (uint32_t type : {TypeName_ripple, TypeName_reflection, TypeName_survivalinstinct}) {
        if (ComponentTypeData(instance, type) != nullptr) {
            return false;
        }
    }
    const uint8_t* drawableData = ComponentTypeData(instance, TypeName_drawable);
    if (drawableData != nullptr && (drawableData[0] & 0x03) != 0) {
        return false;
    }
    if ((ComponentObjectFlags(instance) & (ObjectFlag_NoStaticA | ObjectFlag_NoStaticB)) != 0) {
        return false;
    }
    if (Instance::GetRigidbodyComponent(instance) != nullptr) {
        return false;
    }
    if (meshRef != nullptr) {
        const auto* design = ReadComponentField<const uint8_t*>(meshRef, MeshRefRecord_DesignData);
        if (design == nullptr || MeshRefKind(design, updateClass) != 1 || (design[MeshRefData_Flags] & 0x02) == 0) {
            return false;
        }
        const uint8_t* blocks[MeshBlockChainLimit];
        const uint32_t blockCount = CollectComponentMeshBlocks(instance, blocks);
        for (uint32_t i = 0; i < blockCount; ++i) {
            if ((blocks[i][MeshBlock_Flags] & 0x02) == 0) {
                return false;
            }
        }
    }
    return model->GetBoneCount() == 0;
}

void DrawableComponent::AddStaticModel(const uint8_t* meshRef, CommonRenderModel* model) {
    Instance* instance = m_owner;
    Scene* scene = s_drawableEntityScene;
    CommonRenderDevice* device = CommonRenderDevice::Get();
    if (instance == nullptr || scene == nullptr || device == nullptr || model == nullptr ||
        (meshRef == nullptr && m_ownStaticModelCount >= MaxOwnStaticModels)) {
        return;
    }
    const auto* design = meshRef != nullptr ? ReadComponentField<const uint8_t*>(meshRef, MeshRefRecord_DesignData)
                                            : nullptr;
    SceneStaticModelDesc desc;
    const Matrix root = InstanceRootMatrix(instance);
    if (meshRef != nullptr) {
        Matrix local;
        memcpy(static_cast<void*>(&local), meshRef, sizeof(local));
        MatrixMultiply(desc.matrix, root, local);
    } else {
        desc.matrix = root;
    }
    // A mesh reference's static model hangs from a child of the LOD node (the scene holds it while the
    // model is registered; the component's reference goes at the end).
    LODHierarchyNode* child = meshRef != nullptr && design != nullptr && m_lodNode != nullptr
                                  ? m_lodNode->CreateChild(design[MeshRefData_LodNodeBytes],
                                                           design[MeshRefData_LodNodeBytes + 1])
                                  : nullptr;
    struct ChildReference {
        LODHierarchyNode* node;
        ~ChildReference() {
            if (node != nullptr) {
                node->Release();
            }
        }
    } childReference{child};
    desc.lodNode = child != nullptr ? child : m_lodNode;

    // The model instance: the shared one of the description, or one of its own when the mesh reference
    // asks for it.
    const uint8_t* blocks[MeshBlockChainLimit];
    const uint32_t blockCount = CollectComponentMeshBlocks(instance, blocks);
    RenderDescription description(model);
    if (design != nullptr) {
        description.AddOverrides(ReadComponentField<const uint8_t*>(design, MeshRefData_Overrides),
                                 ReadComponentField<uint32_t>(design, MeshRefData_OverrideCount));
        for (uint32_t i = 0; i < blockCount; ++i) {
            description.AddOverrides(ReadComponentField<const uint8_t*>(blocks[i], MeshBlock_Overrides),
                                     ReadComponentField<uint32_t>(blocks[i], MeshBlock_OverrideCount));
        }
        description.SetConstants(ReadComponentField<const uint8_t*>(design, MeshRefData_Constants));
        description.SetGlowRecord(ReadComponentField<const uint8_t*>(design, MeshRefData_Glow));
        description.SetMask(ReadComponentField<uint32_t>(design, MeshRefData_Mask));
    }
    CommonRenderModelInstance* modelInstance = nullptr;
    if (design != nullptr && (design[MeshRefData_Flags2] & 0x02) != 0) {
        modelInstance = device->CreateRenderModelInstance(model);
        description.ApplyTo(modelInstance);
    } else {
        modelInstance = AcquireSharedModelInstance(description);
    }
    if (modelInstance == nullptr) {
        return;
    }

    // Options A, B, C and E.
    const uint8_t designFlags = design != nullptr ? design[MeshRefData_Flags] : 0;
    bool a = true;
    bool b = true;
    bool c = true;
    bool e = false;
    if (design != nullptr) {
        a = (designFlags & 0x04) != 0;
        b = ((designFlags & 0x04) != 0 && (designFlags & 0x08) != 0) || (designFlags & 0x10) != 0;
        c = (designFlags & 0x10) != 0;
        e = (designFlags & 0x40) != 0;
        for (uint32_t i = 0; i < blockCount; ++i) {
            a = a && (blocks[i][MeshBlock_Flags] & 0x04) != 0;
            e = e && (blocks[i][MeshBlock_Flags] & 0x40) != 0;
        }
    }
    const uint32_t modelFlags = modelInstance->GetModelFlags();
    a = a && (modelFlags & 0x40000000u) != 0;
    b = b && (modelFlags & 0x40000000u) != 0;
    const uint8_t* override = ComponentOverrideRecord(instance);
    if (override != nullptr) {
        if (override[DrawOverride_Skip] == 0) {
            a = a && override[DrawOverride_OptionA] != 0;
            b = b && (override[DrawOverride_OptionB1] != 0 || override[DrawOverride_OptionB2] != 0);
        }
        c = c || override[DrawOverride_OptionD] != 0;
    }
    desc.options = uint8_t((a ? 0x1 : 0) | (b ? 0x2 : 0) | (c ? 0x4 : 0) | ((modelFlags & 0x20000000u) != 0 ? 0x8 : 0) |
                           ((ComponentObjectFlags(instance) & 0x10) != 0 ? 0x10 : 0));

    // The visibility mask, as the drawables answer it.
    const CommonRenderModel::SkinningRecord* skinning = model->GetSkinningRecord();
    desc.visibilityMask = (skinning == nullptr || (skinning->flags & 0x1000) == 0) && e &&
                                  (m_drawState.componentFlags & DrawableDrawState::Flag_VisibilityGate) != 0
                              ? 0xFFFFFFFFu
                              : 0xFFFFFFFDu;
    if ((ComponentObjectFlags(instance) & 0x4000000u) == 0) {
        desc.visibilityMask &= 0x7FFFFFFFu;
    }

    // The cell: the mesh reference's own choice first, then the placement's.
    bool chosen = false;
    if (design != nullptr) {
        if ((designFlags & 0x01) != 0) {
            desc.noCell = true;
            chosen = true;
        } else if (const int32_t cell = ReadComponentField<int32_t>(design, MeshRefData_CellId); cell != 0) {
            desc.cellId = cell;
            chosen = true;
        }
    }
    if (!chosen && override != nullptr) {
        if ((override[DrawOverride_NoCell] & 0x01) != 0) {
            desc.noCell = true;
        } else {
            desc.cellId = ReadComponentField<int32_t>(override, DrawOverride_CellId);
        }
    }
    desc.cellGroup = s_cellGroupQuery != nullptr ? s_cellGroupQuery(instance) : nullptr;

    modelInstance->SetSecondaryFlag(design != nullptr && (design[MeshRefData_Flags2] & 0x02) != 0);
    const int8_t group = design != nullptr ? ReadComponentField<int8_t>(design, MeshRefData_RenderGroup) : 0;
    modelInstance->SetRenderGroup(group != 0 ? group : override != nullptr ? override[DrawOverride_RenderGroup] : 0);
    modelInstance->SetFlag15((m_drawState.componentFlags & DrawableDrawState::Flag_RenderBit) != 0);

    desc.modelInstance = modelInstance;
    Vector3 min;
    Vector3 max;
    if (model->GetBounds(&min, &max)) {
        desc.centre = (min + max) * 0.5f;
        desc.halfExtents = (max - min) * 0.5f;
    }
    if (meshRef != nullptr) {
        const char* name = ReadComponentField<const char*>(meshRef, MeshRefRecord_Name);
        desc.name = name != nullptr ? name : "";
        for (uint32_t i = 0; i < 4; ++i) {
            static constexpr uint32_t order[4] = {4, 0, 8, 12};
            desc.lod[i] = ReadComponentField<float>(design, MeshRefData_Lod + order[i]);
        }
        desc.mask = ReadComponentField<uint32_t>(design, MeshRefData_Mask);
    } else {
        const ObjectZone* zone = ComponentZone(instance);
        desc.name = zone != nullptr ? zone->GetName() : "";
    }
    if (desc.lodNode != nullptr) {
        desc.lodNode->AdjustFadeIn(&desc.lod[0], &desc.lod[1]);
    }
    desc.radius = skinning != nullptr ? skinning->radius : Length(desc.halfExtents);

    SceneStaticModel* entry = scene->AddStaticModel(desc);
    if (entry == nullptr) {
        if (!ReleaseSharedModelInstance(modelInstance)) {
            modelInstance->Release();
        }
        return;
    }
    if (meshRef == nullptr) {
        m_ownStaticModels[m_ownStaticModelCount++] = entry;
        return;
    }
    SceneStaticModel** slot = m_staticModels.FindOrAdd(uint32_t(ReadComponentField<int32_t>(meshRef, MeshRefRecord_Key)));
    if (slot == nullptr) {
        RemoveStaticModel(entry);
        return;
    }
    if (*slot != nullptr) {
        RemoveStaticModel(*slot);
    }
    *slot = entry;
}

void DrawableComponent::RemoveStaticModel(SceneStaticModel* model) {
    if (model == nullptr) {
        return;
    }
    CommonRenderModelInstance* modelInstance = model->desc.modelInstance;
    if (s_drawableEntityScene != nullptr) {
        s_drawableEntityScene->RemoveStaticModel(model);
    }
    if (modelInstance != nullptr && !ReleaseSharedModelInstance(modelInstance)) {
        modelInstance->Release();
    }
}

void DrawableComponent::RebuildStaticModels() {
    const ObjectZone* zone = ComponentZone(m_owner);
    if (zone != nullptr && m_staticModels.GetCount() != 0) {
        if (const ZoneComponentList* list = zone->FindComponentData(TypeName_meshref)) {
            for (uint32_t i = 0; i < list->count; ++i) {
                const uint8_t* meshRef = list->records + uint64_t(i) * ZoneComponentRecord_Size;
                const auto key = uint32_t(ReadComponentField<int32_t>(meshRef, MeshRefRecord_Key));
                const auto found = m_staticModels.Find(key);
                if (found.IsEnd()) {
                    continue;
                }
                RemoveStaticModel(found->value);
                m_staticModels.Erase(found);
                if (CommonRenderModel* model = MeshRefModel(meshRef)) {
                    AddStaticModel(meshRef, model);
                }
            }
        }
    }
    for (uint32_t i = m_ownStaticModelCount; i-- > 0;) {
        SceneStaticModel* old = m_ownStaticModels[i];
        CommonRenderModel* model = old->desc.modelInstance != nullptr ? old->desc.modelInstance->GetModel() : nullptr;
        RemoveStaticModel(old);
        m_ownStaticModels[i] = m_ownStaticModels[--m_ownStaticModelCount];
        m_ownStaticModels[m_ownStaticModelCount] = nullptr;
        AddStaticModel(nullptr, model);
    }
}

bool DrawableComponent::AddDrawable(InstanceDrawable* drawable) {
    int32_t key = drawable->GetKey();
    if (m_drawables.Contains(uint32_t(key))) {
        key = s_optionalKey--;
    }
    InstanceDrawable** slot = m_drawables.FindOrAdd(uint32_t(key));
    if (slot == nullptr) {
        return false;
    }
    *slot = drawable;
    drawable->SetFlagBits(InstanceDrawable::IDF_COMPONENT_OWNED);
    if (m_firstDrawable == nullptr) {
        m_firstDrawable = drawable;
    }
    if (m_primaryDrawable == nullptr) {
        m_primaryDrawable = drawable;
    }
    return true;
}

InstanceDrawable* DrawableComponent::FindDrawable(int32_t key) const {
    const auto found = m_drawables.Find(uint32_t(key));
    return found.IsEnd() ? nullptr : found->value;
}

SceneStaticModel* DrawableComponent::FindStaticModel(int32_t key) const {
    const auto found = m_staticModels.Find(uint32_t(key));
    return found.IsEnd() ? nullptr : found->value;
}

void DrawableComponent::DestroyDrawable(InstanceDrawable* drawable) {
    if (ISceneEntity* entity = drawable->GetSceneEntity()) {
        drawable->SetSceneEntity(nullptr);
        entity->SetDrawable(nullptr);
        if (s_drawableEntityScene != nullptr) {
            s_drawableEntityScene->DestroyEntity(static_cast<SceneEntity*>(entity));
        }
    }
    delete drawable;
}

void DrawableComponent::RegisterEntity(InstanceDrawable* drawable) {
    Scene* scene = s_drawableEntityScene;
    Instance* instance = m_owner;
    if (scene == nullptr || drawable == nullptr || drawable->GetSceneEntity() != nullptr) {
        return;
    }
    SceneEntity* entity = scene->CreateEntity();
    if (entity == nullptr) {
        return;
    }
    const uint8_t* design = drawable->GetMeshRefData();
    const char* name = design != nullptr ? ReadComponentField<const char*>(design, MeshRefData_Name) : nullptr;
    if (name == nullptr) {
        const ObjectZone* zone = ComponentZone(instance);
        name = zone != nullptr ? zone->GetName() : "";
    }
    entity->SetName(name);
    entity->SetFlags(2, 0);
    entity->SetDrawable(drawable);
    drawable->SetSceneEntity(entity);
    if (instance != nullptr && (instance->m_flags & Instance::IF_CLASS_ONE) != 0) {
        entity->SetCellMode(0);
    }
    CellGroup* group = s_cellGroupQuery != nullptr && instance != nullptr ? s_cellGroupQuery(instance) : nullptr;
    entity->SetCellGroup(group);
    // The outermost placement of the owner chain that names a cell gives the home cell.
    int32_t homeCell = 0;
    uint32_t steps = 0;
    for (Instance* current = instance; current != nullptr && steps < OwnerChainLimit;
         current = Instance::FromHandle(current->m_ownerHandle), ++steps) {
        if (const uint8_t* override = ComponentOverrideRecord(current)) {
            if (const int32_t cell = ReadComponentField<int32_t>(override, DrawOverride_CellId); cell != 0) {
                homeCell = cell;
            }
        }
    }
    if (homeCell != 0) {
        entity->SetHomeCell(group, homeCell);
    }
}

void DrawableComponent::RegisterEntities() {
    for (auto it = m_drawables.Begin(); !it.IsEnd(); ++it) {
        InstanceDrawable* drawable = it->value;
        if (drawable->HasFlag(InstanceDrawable::IDF_COMPONENT_OWNED) && drawable->GetSceneEntity() == nullptr) {
            RegisterEntity(drawable);
            // The unit shows: the new entity goes into its cells.
            if (ISceneEntity* entity = drawable->GetSceneEntity()) {
                entity->SetActive(true);
            }
        }
    }
    m_entitiesRegistered = true;
}

void DrawableComponent::UnregisterEntities() {
    if (!m_entitiesRegistered) {
        return;
    }
    for (auto it = m_drawables.Begin(); !it.IsEnd(); ++it) {
        InstanceDrawable* drawable = it->value;
        ISceneEntity* entity = drawable->GetSceneEntity();
        if (!drawable->HasFlag(InstanceDrawable::IDF_COMPONENT_OWNED) || entity == nullptr) {
            continue;
        }
        drawable->SetSceneEntity(nullptr);
        entity->SetDrawable(nullptr);
        if (s_drawableEntityScene != nullptr) {
            s_drawableEntityScene->DestroyEntity(static_cast<SceneEntity*>(entity));
        }
    }
    m_entitiesRegistered = false;
}

void DrawableComponent::SetEntityScene(Scene* scene) {
    s_drawableEntityScene = scene;
}

Scene* DrawableComponent::GetEntityScene() {
    return s_drawableEntityScene;
}

void DrawableComponent::SetCellGroupQuery(CellGroupQuery query) {
    s_cellGroupQuery = query;
}

void DrawableComponent::SetCampsiteMenuQuery(MenuOpenQuery query) {
    s_campsiteMenuQuery = query;
}

void DrawableComponent::SetLODNodeQuery(LODNodeQuery query) {
    s_lodNodeQuery = query;
}

// ---- optional model slots ----

void DrawableComponent::SetupOptionalSlots() {
    m_optionalSlots = Array<OptionalSlot>();
    const uint8_t* data = ComponentTypeData(m_owner, TypeName_drawable);
    if (data == nullptr) {
        return;
    }
    // The slot table's pointer exists only in data that have slots.
    const uint32_t count = ReadComponentField<uint16_t>(data, DrawableData_SlotCount);
    const auto* slots = count != 0 ? ReadComponentField<const uint8_t*>(data, DrawableData_Slots) : nullptr;
    if (slots == nullptr) {
        return;
    }
    m_optionalSlots.Reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* slot = slots + uint64_t(i) * DrawableSlot_Size;
        m_optionalSlots.PushBack(OptionalSlot{nullptr, ReadComponentField<int32_t>(slot, DrawableSlot_Id),
                                              ReadComponentField<uint32_t>(slot, DrawableSlot_Flags)});
    }
}

bool DrawableComponent::SetOptionalModel(int32_t slotId, CommonRenderModel* model, bool replace) {
    for (uint32_t i = 0; i < m_optionalSlots.GetCount(); ++i) {
        if (m_optionalSlots[i].id == slotId) {
            return SetOptionalModelAt(i, model, replace);
        }
    }
    return false;
}

bool DrawableComponent::SetOptionalModelAt(uint32_t index, CommonRenderModel* model, bool replace) {
    if (index >= m_optionalSlots.GetCount()) {
        return false;
    }
    if (m_optionalSlots[index].drawable != nullptr) {
        if (!replace) {
            return false;
        }
        ClearOptionalModelAt(index);
    }
    auto* drawable = new (std::nothrow) InstanceDrawable();
    if (drawable == nullptr) {
        return false;
    }
    drawable->Init(m_owner, 0, model, m_lodNode);
    drawable->ClearFlagBits(InstanceDrawable::IDF_COMPONENT_OWNED);
    const int32_t key = s_optionalKey;
    InstanceDrawable** stored = m_drawables.FindOrAdd(uint32_t(key));
    if (stored == nullptr) {
        delete drawable;
        return false;
    }
    --s_optionalKey;
    *stored = drawable;
    const uint32_t flags = m_optionalSlots[index].flags;
    if ((flags & 0x1) != 0) {
        m_firstDrawable = drawable;
    }
    if ((flags & 0x2) != 0) {
        m_primaryDrawable = drawable;
    }
    m_optionalSlots[index].drawable = drawable;
    MakeOptionalEntity(drawable);
    return true;
}

void DrawableComponent::MakeOptionalEntity(InstanceDrawable* drawable) {
    Scene* scene = s_drawableEntityScene;
    SceneEntity* entity = scene != nullptr ? scene->CreateEntity() : nullptr;
    if (entity == nullptr) {
        return;
    }
    Instance* instance = m_owner;
    entity->SetActive(true);
    const ObjectZone* zone = ComponentZone(instance);
    const char* name = zone != nullptr ? zone->GetName() : nullptr;
    entity->SetName(name != nullptr ? name : "");
    entity->SetFlags(2, 0);
    if (instance != nullptr && (instance->m_flags & Instance::IF_CLASS_ONE) != 0) {
        entity->SetCellMode(0);
    }
    entity->SetDrawable(drawable);
    drawable->SetSceneEntity(entity);
    entity->SetCellGroup(s_cellGroupQuery != nullptr && instance != nullptr ? s_cellGroupQuery(instance) : nullptr);
}

bool DrawableComponent::ClearOptionalModel(int32_t slotId) {
    for (uint32_t i = 0; i < m_optionalSlots.GetCount(); ++i) {
        if (m_optionalSlots[i].id == slotId) {
            return ClearOptionalModelAt(i);
        }
    }
    return false;
}

bool DrawableComponent::ClearOptionalModelAt(uint32_t index) {
    if (index >= m_optionalSlots.GetCount() || m_optionalSlots[index].drawable == nullptr) {
        return false;
    }
    InstanceDrawable* drawable = m_optionalSlots[index].drawable;
    for (auto it = m_drawables.Begin(); !it.IsEnd(); ++it) {
        if (it->value == drawable) {
            m_drawables.Erase(it);
            break;
        }
    }
    if (drawable == m_firstDrawable || drawable == m_primaryDrawable) {
        auto first = m_drawables.Begin();
        InstanceDrawable* successor = first.IsEnd() ? nullptr : first->value;
        if (drawable == m_firstDrawable) {
            m_firstDrawable = successor;
        }
        if (drawable == m_primaryDrawable) {
            m_primaryDrawable = successor;
        }
    }
    DestroyDrawable(drawable);
    m_optionalSlots[index].drawable = nullptr;
    return true;
}

void DrawableComponent::ApplyDrawableData() {
    const uint8_t* data = ComponentTypeData(m_owner, TypeName_drawable);
    if (data == nullptr) {
        return;
    }
    const uint8_t flags = data[DrawableData_Flags];
    if ((flags & 0x01) != 0) {
        Hide();
    }
    if ((flags & 0x02) != 0) {
        m_drawState.componentFlags |= DrawableDrawState::Flag_FxOnly;
        MarkAllChanged();
    }
    if ((flags & 0x04) != 0) {
        m_drawState.componentFlags |= DrawableDrawState::Flag_DataBit2;
        QueueDrawablesUpdate();
    }
    SetGlowOverride((flags & 0x20) != 0, ReadComponentField<float>(data, DrawableData_GlowWeight));
}

bool DrawableComponent::PollModelsReady() {
    const bool menuOpen = s_campsiteMenuQuery != nullptr && s_campsiteMenuQuery();
    const bool player = m_owner != nullptr && (m_owner->m_flags & Instance::IF_PLAYER) != 0;
    if (!menuOpen && !player) {
        for (auto it = m_drawables.Begin(); !it.IsEnd(); ++it) {
            const CommonRenderModelInstance* modelInstance = it->value->GetModelInstance();
            if (modelInstance != nullptr && !modelInstance->IsReady()) {
                return false;
            }
        }
    }
    for (auto it = m_drawables.Begin(); !it.IsEnd(); ++it) {
        InstanceDrawable* drawable = it->value;
        if (drawable->HasFlag(InstanceDrawable::IDF_WAITING_MODEL)) {
            drawable->MarkDirty();
            drawable->ClearFlagBits(InstanceDrawable::IDF_WAITING_MODEL);
        }
    }
    m_waitingForModels = false;
    return true;
}

void DrawableComponent::JoinWaitingList() {
    if (m_waitingForModels) {
        return;
    }
    Array<DrawableComponent*>& waiting = WaitingComponents();
    const uint32_t before = waiting.GetCount();
    waiting.PushBack(this);
    m_waitingForModels = waiting.GetCount() != before;
}

void DrawableComponent::LeaveWaitingList() {
    Array<DrawableComponent*>& waiting = WaitingComponents();
    for (uint32_t i = 0; i < waiting.GetCount(); ++i) {
        if (waiting[i] == this) {
            waiting[i] = waiting[waiting.GetCount() - 1];
            waiting.Resize(waiting.GetCount() - 1);
            break;
        }
    }
    m_waitingForModels = false;
}

void DrawableComponent::PollWaitingComponents() {
    if (!IsDirect3D12()) {
        return;
    }
    Array<DrawableComponent*>& waiting = WaitingComponents();
    for (uint32_t i = waiting.GetCount(); i-- > 0;) {
        if (waiting[i]->PollModelsReady()) {
            waiting[i] = waiting[waiting.GetCount() - 1];
            waiting.Resize(waiting.GetCount() - 1);
        }
    }
}

uint32_t DrawableComponent::GetWaitingComponentCount() {
    return WaitingComponents().GetCount();
}

MatrixState* DrawableComponent::AcquireSharedMatrixState(bool* needsUpdate) {
    constexpr uint64_t InProgress = 1ull << 32;
    const auto frame = uint32_t(CurrentRenderFrame());
    uint32_t spins = 0;
    uint32_t yields = 0;
    for (;;) {
        uint64_t word = m_matrixWord.load(std::memory_order_acquire);
        if (uint32_t(word) == frame) {
            *needsUpdate = false;
            return m_sharedMatrixState;
        }
        uint64_t expected = word & ~InProgress;
        if (m_matrixWord.compare_exchange_strong(expected, expected | InProgress, std::memory_order_acq_rel)) {
            if (m_sharedMatrixState == nullptr && CommonRenderDevice::Get() != nullptr) {
                m_sharedMatrixState = CommonRenderDevice::Get()->CreateMatrixState();
                if (m_sharedMatrixState != nullptr) {
                    m_sharedMatrixState->AddRef();
                }
            }
            *needsUpdate = true;
            return m_sharedMatrixState;
        }
        // Another thread refreshes the set: wait for its frame to be published.
        if (++spins < 512) {
            SpinPause();
            continue;
        }
        spins = 0;
        if (yields++ < 4) {
            std::this_thread::sleep_for(std::chrono::milliseconds(0));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
}

void DrawableComponent::PublishSharedMatrixState() {
    m_matrixWord.exchange(uint32_t(CurrentRenderFrame()), std::memory_order_acq_rel);
}

} // namespace qel

// ---- controls and queries ----

namespace qel {

void DrawableComponent::Hide() {
    if (!IsHidden()) {
        QueueDrawablesUpdate();
    }
    m_drawState.componentFlags |= DrawableDrawState::Flag_Hidden;
    ClearVisibleFlags();
}

void DrawableComponent::Show() {
    if (IsHidden()) {
        QueueDrawablesUpdate();
    }
    m_drawState.componentFlags &= uint8_t(~DrawableDrawState::Flag_Hidden);
    SetVisibleFlags();
}

void DrawableComponent::SetVisibleFlags() {
    for (auto it = m_staticModels.Begin(); !it.IsEnd(); ++it) {
        it->value->flags |= SceneStaticModel::Flag_Visible;
    }
}

void DrawableComponent::ClearVisibleFlags() {
    for (auto it = m_staticModels.Begin(); !it.IsEnd(); ++it) {
        it->value->flags &= ~SceneStaticModel::Flag_Visible;
    }
}

void DrawableComponent::SetEntryVisible(int32_t key, bool visible) {
    if (InstanceDrawable* drawable = FindDrawable(key)) {
        drawable->SetFlag(InstanceDrawable::IDF_HIDDEN, !visible);
    } else if (SceneStaticModel* model = FindStaticModel(key)) {
        model->flags = visible ? model->flags | SceneStaticModel::Flag_Visible
                               : model->flags & ~SceneStaticModel::Flag_Visible;
    }
}

void DrawableComponent::QueueDrawablesUpdate() {
    for (auto it = m_drawables.Begin(); !it.IsEnd(); ++it) {
        it->value->MarkDirty();
    }
}

void DrawableComponent::MarkAllChanged() {
    for (auto it = m_drawables.Begin(); !it.IsEnd(); ++it) {
        it->value->MarkMatricesDirty();
    }
    QueueDrawablesUpdate();
}

void DrawableComponent::SetGroupHidden1(Instance* instance, uint32_t bit, bool show) {
    DrawableComponent* component = Instance::GetDrawableComponent(instance);
    if (component == nullptr || component->m_firstDrawable == nullptr) {
        return;
    }
    const uint64_t mask = 1ull << (bit & 63);
    uint64_t& groups = component->m_drawState.groupMasks[0];
    groups = show ? groups & ~mask : groups | mask;
}

void DrawableComponent::ClearGroupMask1(Instance* instance) {
    if (DrawableComponent* component = Instance::GetDrawableComponent(instance)) {
        component->m_drawState.groupMasks[0] = 0;
    }
}

void DrawableComponent::ClearGroupMask2(Instance* instance) {
    if (DrawableComponent* component = Instance::GetDrawableComponent(instance)) {
        component->m_drawState.groupMasks[1] = 0;
    }
}

void DrawableComponent::SetGroupHidden2(uint32_t bit, bool show) {
    const uint32_t mask = 1u << (bit & 31);
    auto low = uint32_t(m_drawState.groupMasks[1]);
    low = show ? low & ~mask : low | mask;
    m_drawState.groupMasks[1] = low;
}

void DrawableComponent::SetFxFade() {
    for (auto it = m_drawables.Begin(); !it.IsEnd(); ++it) {
        it->value->SetFlagBits(InstanceDrawable::IDF_FX_FADE);
    }
}

void DrawableComponent::ClearFxFade() {
    for (auto it = m_drawables.Begin(); !it.IsEnd(); ++it) {
        it->value->ClearFlagBits(InstanceDrawable::IDF_FX_FADE);
    }
}

void DrawableComponent::SetOwnerInheritance(bool noA, bool noB) {
    for (auto it = m_drawables.Begin(); !it.IsEnd(); ++it) {
        InstanceDrawable* drawable = it->value;
        noA ? drawable->SetFlagBits(InstanceDrawable::IDF_NO_OWNER_A)
            : drawable->ClearFlagBits(InstanceDrawable::IDF_NO_OWNER_A);
        noB ? drawable->SetFlagBits(InstanceDrawable::IDF_NO_OWNER_B)
            : drawable->ClearFlagBits(InstanceDrawable::IDF_NO_OWNER_B);
    }
}

void DrawableComponent::SetGlowOverride(bool on, float weight) {
    const float applied = on ? weight : 1.0f;
    for (auto it = m_drawables.Begin(); !it.IsEnd(); ++it) {
        CommonRenderModelInstance* modelInstance = it->value->GetModelInstance();
        if (modelInstance == nullptr) {
            continue;
        }
        m_drawState.componentFlags = on ? uint8_t(m_drawState.componentFlags | DrawableDrawState::Flag_GlowOverride)
                                        : uint8_t(m_drawState.componentFlags & ~DrawableDrawState::Flag_GlowOverride);
        modelInstance->SetGlowWeight(applied);
    }
}

void DrawableComponent::OnTransformChanged(bool rebuildStatic) {
    for (auto it = m_drawables.Begin(); !it.IsEnd(); ++it) {
        InstanceDrawable* drawable = it->value;
        if (!drawable->HasFlag(InstanceDrawable::IDF_MATRIX_CHANGED)) {
            drawable->SetFlagBits(InstanceDrawable::IDF_MATRIX_CHANGED);
            drawable->AddToPendingList();
        }
    }
    if (rebuildStatic) {
        RebuildStaticModels();
    }
}

bool DrawableComponent::WasDrawn(int32_t* checkFrame, bool recent) {
    const int32_t frame = CurrentRenderFrame();
    std::atomic<int32_t>& stamp = recent ? m_drawState.lastMainViewFrame : m_drawState.lastDrawnFrame;
    if (m_drawables.GetCount() != 0 || *checkFrame == frame) {
        const int32_t stamped = stamp.load(std::memory_order_relaxed);
        return stamped == frame || (recent && stamped == frame - 1);
    }
    // Only spawned children show this instance: they answer for it, once per frame.
    *checkFrame = frame;
    if (m_owner == nullptr) {
        return false;
    }
    for (uint64_t handle : m_owner->m_spawned) {
        DrawableComponent* child = Instance::GetDrawableComponent(Instance::FromHandle(handle));
        if (child != nullptr && child != this && (recent ? child->WasDrawnRecently() : child->WasDrawnThisFrame())) {
            stamp.store(frame, std::memory_order_relaxed);
            return true;
        }
    }
    return false;
}

bool DrawableComponent::WasDrawnRecently() {
    return WasDrawn(&m_recentCheckFrame, true);
}

bool DrawableComponent::WasDrawnThisFrame() {
    return WasDrawn(&m_drawnCheckFrame, false);
}

InstanceDrawable* DrawableComponent::FindDrawableById(uint64_t id) const {
    for (auto it = m_drawables.Begin(); !it.IsEnd(); ++it) {
        if (it->value->GetId() == id) {
            return it->value;
        }
    }
    return nullptr;
}

void DrawableComponent::GetWorldBounds(Vector3* min, Vector3* max) const {
    Instance* instance = m_owner;
    const Vector3 position = instance != nullptr ? instance->m_position : Vector3{};
    *min = position;
    *max = position;
    if (instance == nullptr) {
        return;
    }
    // The current root bone places the models; without bone matrices (no transform component, or its
    // matrices copied aside) the instance's root matrix does.
    const TransformComponent* transform = instance->m_transform;
    const Matrix* bones = transform != nullptr && (transform->m_flags & TransformComponent::TF_COPIED) == 0
                              ? transform->Bones()
                              : nullptr;
    const Matrix placement = bones != nullptr ? bones[0] : InstanceRootMatrix(instance);
    for (auto it = m_drawables.Begin(); !it.IsEnd(); ++it) {
        const CommonRenderModelInstance* modelInstance = it->value->GetModelInstance();
        const CommonRenderModel* model = modelInstance != nullptr ? modelInstance->GetModel() : nullptr;
        Vector3 low;
        Vector3 high;
        if (model == nullptr || !model->GetBounds(&low, &high)) {
            continue;
        }
        const Vector3 centre = (low + high) * 0.5f;
        const Vector3 half = (high - low) * 0.5f;
        const Vector3 worldCentre =
            placement[0] * centre.x + placement[1] * centre.y + placement[2] * centre.z + placement[3];
        auto absolute = [](const Vector3& v) { return Vector3{std::fabs(v.x), std::fabs(v.y), std::fabs(v.z), 0.0f}; };
        const Vector3 extent = absolute(placement[0] * half.x) + absolute(placement[1] * half.y) +
                               absolute(placement[2] * half.z);
        const Vector3 lo = worldCentre - extent;
        const Vector3 hi = worldCentre + extent;
        min->x = std::min(min->x, lo.x);
        min->y = std::min(min->y, lo.y);
        min->z = std::min(min->z, lo.z);
        max->x = std::max(max->x, hi.x);
        max->y = std::max(max->y, hi.y);
        max->z = std::max(max->z, hi.z);
    }
}

void DrawableComponent::GetLODSphere(Vector3* centre, float* radius) const {
    *centre = Vector3{};
    *radius = 0.0f;
    const ObjectZone* zone = ComponentZone(m_owner);
    if (m_owner == nullptr || zone == nullptr) {
        return;
    }
    ZoneBounds bounds;
    zone->GetBounds(&bounds);
    Vector3 localCentre;
    Vector3 half;
    if (bounds.min[0] <= bounds.max[0] && bounds.min[1] <= bounds.max[1] && bounds.min[2] <= bounds.max[2]) {
        localCentre = Vector3{(bounds.min[0] + bounds.max[0]) * 0.5f, (bounds.min[1] + bounds.max[1]) * 0.5f,
                              (bounds.min[2] + bounds.max[2]) * 0.5f, 0.0f};
        half = Vector3{(bounds.max[0] - bounds.min[0]) * 0.5f, (bounds.max[1] - bounds.min[1]) * 0.5f,
                       (bounds.max[2] - bounds.min[2]) * 0.5f, 0.0f};
    }
    const uint8_t* objectData = zone->GetObjectData();
    const float dataRadius = objectData != nullptr ? ReadComponentField<float>(objectData, ObjectData_BoundingRadius) : 0.0f;
    *radius = dataRadius > 0.0f ? dataRadius : Length(half);
    const Matrix root = InstanceRootMatrix(m_owner);
    *centre = root[0] * localCentre.x + root[1] * localCentre.y + root[2] * localCentre.z + root[3];
    centre->w = 0.0f;
    float largest = 0.0f;
    for (int row = 0; row < 3; ++row) {
        largest = std::max(largest, LengthSquared(root[row]));
    }
    if (std::fabs(largest - 1.0f) > 0.001f) {
        *radius *= std::sqrt(largest);
    }
}

uint32_t DrawableComponent::ObjectBoneCount() const {
    const ObjectZone* zone = ComponentZone(m_owner);
    return zone != nullptr ? zone->GetBoneCount() : 0;
}

void DrawableComponent::EnsureBoneParams() {
    if (m_boneParams.GetCount() == 0) {
        const uint32_t bones = ObjectBoneCount();
        m_boneParams.Resize(bones < InstanceDrawable::BoneParamLimit ? bones : InstanceDrawable::BoneParamLimit);
    }
}

uint32_t DrawableComponent::BoneRangeEnd(uint32_t first, int32_t count) const {
    const uint32_t bones = ObjectBoneCount();
    const uint64_t n = count == -1 ? (bones > first ? bones - first : 0) : uint32_t(count < 0 ? 0 : count);
    const uint64_t end = uint64_t(first) + n;
    return end < m_boneParams.GetCount() ? uint32_t(end) : m_boneParams.GetCount();
}

namespace {

// Applies an operation to the lanes selected by the mask (bit 0 x ... bit 3 w) of one entry.
template <class Op> void ForLanes(Vector3& value, uint32_t mask, Op op) {
    float* lanes[4] = {&value.x, &value.y, &value.z, &value.w};
    for (uint32_t lane = 0; lane < 4; ++lane) {
        op(*lanes[lane], (mask & (1u << lane)) != 0, lane);
    }
}

float Lane(const Vector3& v, uint32_t lane) {
    const float lanes[4] = {v.x, v.y, v.z, v.w};
    return lanes[lane];
}

} // namespace

void DrawableComponent::AbsBoneParams(uint32_t mask, uint32_t first, int32_t count) {
    EnsureBoneParams();
    const uint32_t end = BoneRangeEnd(first, count);
    for (uint32_t i = first; i < end; ++i) {
        ForLanes(m_boneParams[i], mask, [](float& v, bool on, uint32_t) { v = on ? std::fabs(v) : v; });
    }
    for (auto it = m_drawables.Begin(); !it.IsEnd() && end > first; ++it) {
        if (it->value->GetBoneParams() != nullptr) {
            it->value->AbsBoneParams(mask, first, end - first);
        }
    }
}

void DrawableComponent::AddBoneParams(const Vector3& delta, const Vector3& limit, uint32_t mask, uint32_t first,
                                      int32_t count) {
    EnsureBoneParams();
    const uint32_t end = BoneRangeEnd(first, count);
    for (uint32_t i = first; i < end; ++i) {
        ForLanes(m_boneParams[i], mask, [&](float& v, bool on, uint32_t lane) {
            const float d = on ? Lane(delta, lane) : 0.0f;
            const float l = on ? Lane(limit, lane) : -1.0f;
            if (v > l) {
                v = v + d > l ? v + d : l;
            }
        });
    }
    for (auto it = m_drawables.Begin(); !it.IsEnd() && end > first; ++it) {
        if (it->value->GetBoneParams() != nullptr) {
            it->value->AddBoneParams(delta, limit, mask, first, end - first);
        }
    }
}

void DrawableComponent::BlendBoneParams(const Vector3& value, uint32_t mask, uint32_t first, int32_t count,
                                        const float* weight) {
    EnsureBoneParams();
    const uint32_t end = BoneRangeEnd(first, count);
    const float w = weight != nullptr ? *weight : 1.0f;
    for (uint32_t i = first; i < end; ++i) {
        if (mask == 15 && weight == nullptr) {
            m_boneParams[i] = value;
            continue;
        }
        ForLanes(m_boneParams[i], mask, [&](float& v, bool on, uint32_t lane) {
            const float m = on ? w : 0.0f;
            v = Lane(value, lane) * m + v * (1.0f - m);
        });
    }
    for (auto it = m_drawables.Begin(); !it.IsEnd() && end > first; ++it) {
        if (it->value->GetBoneParams() != nullptr) {
            it->value->BlendBoneParams(value, mask, first, end - first, weight);
        }
    }
}

Vector3 DrawableComponent::GetBoneParam(uint32_t bone) const {
    const uint32_t bones = ObjectBoneCount();
    if (m_boneParams.GetCount() == 0 || bones == 0) {
        return Vector3{};
    }
    return bones == 1 || bone >= m_boneParams.GetCount() ? m_boneParams[0] : m_boneParams[bone];
}

Vector3 DrawableComponent::GetBoneParamAverage(bool average) const {
    const uint32_t bones = ObjectBoneCount();
    if (m_boneParams.GetCount() == 0 || bones == 0) {
        return Vector3{};
    }
    if (!average || bones <= 1) {
        return m_boneParams[0];
    }
    Vector3 sum{};
    for (const Vector3& entry : m_boneParams) {
        sum = sum + entry;
    }
    return sum * (1.0f / float(m_boneParams.GetCount()));
}

} // namespace qel
