#include "engine/instance/InstanceDrawable.h"

#include "engine/core/thread/CriticalSection.h"
#include "engine/instance/DrawableComponent.h"
#include "engine/instance/Instance.h"
#include "engine/object/HashTypeName.h"
#include "engine/object/ObjectZone.h"
#include "engine/render/CommonRenderDevice.h"
#include "engine/scene/LODHierarchyNode.h"

#include <cmath>
#include <cstring>
#include <new>

namespace {

// The pending list of dirty drawables and the drawable lock that guards it.
struct DrawablePendingList {
    qel::CriticalSection lock;
    qel::InstanceDrawable* head = nullptr;
    qel::InstanceDrawable* tail = nullptr;
    uint32_t count = 0;
};

DrawablePendingList s_drawablePending;

template <class T> T ReadDrawableField(const uint8_t* data, uint32_t offset) {
    T value;
    memcpy(&value, data + offset, sizeof(T));
    return value;
}

// The float4 that selects the mask's components (bit 0 x, bit 1 y, bit 2 z, bit 3 w) with the given value.
qel::Vector3 DrawableMaskVector(uint32_t mask, float value) {
    return qel::Vector3{(mask & 1) != 0 ? value : 0.0f, (mask & 2) != 0 ? value : 0.0f,
                        (mask & 4) != 0 ? value : 0.0f, (mask & 8) != 0 ? value : 0.0f};
}

qel::Vector3 DrawableBlend(const qel::Vector3& value, const qel::Vector3& old, const qel::Vector3& m) {
    return qel::Vector3{value.x * m.x + old.x * (1.0f - m.x), value.y * m.y + old.y * (1.0f - m.y),
                        value.z * m.z + old.z * (1.0f - m.z), value.w * m.w + old.w * (1.0f - m.w)};
}

// The [first, end) range of a bone-parameter operation, cut at the array's end.
uint32_t DrawableRangeEnd(uint32_t first, uint32_t count, uint32_t size) {
    const uint64_t end = uint64_t(first) + count;
    return end < size ? uint32_t(end) : size;
}

// A material override list: {count, records}.
struct DrawableOverrideList {
    uint32_t count = 0;
    const uint8_t* records = nullptr;
};

// The "mesh" blocks of the instance and its owners, the instance's own first.
struct DrawableMeshBlocks {
    const uint8_t* blocks[qel::MeshBlockChainLimit];
    uint32_t count = 0;
};

void CollectDrawableMeshBlocks(Instance* instance, DrawableMeshBlocks* out) {
    // The owner chain is bounded by the block limit and by its own length, so a cycle ends the walk too.
    uint32_t steps = 0;
    for (Instance* current = instance;
         current != nullptr && out->count < qel::MeshBlockChainLimit && steps < 4 * qel::MeshBlockChainLimit;
         current = Instance::FromHandle(current->m_ownerHandle), ++steps) {
        const qel::ObjectZone* zone =
            current->m_objectRef != nullptr ? current->m_objectRef : current->GetObjectZone();
        if (zone == nullptr) {
            continue;
        }
        const auto* block = static_cast<const uint8_t*>(zone->FindTypeData(qel::TypeName_mesh));
        if (block != nullptr) {
            out->blocks[out->count++] = block;
        }
    }
}

DrawableOverrideList DrawableBlockOverrides(const uint8_t* block) {
    return {ReadDrawableField<uint32_t>(block, qel::MeshBlock_OverrideCount),
            ReadDrawableField<const uint8_t*>(block, qel::MeshBlock_Overrides)};
}

DrawableOverrideList DrawableDesignOverrides(const uint8_t* design) {
    return {ReadDrawableField<uint32_t>(design, qel::MeshRefData_OverrideCount),
            ReadDrawableField<const uint8_t*>(design, qel::MeshRefData_Overrides)};
}

// The last override with material ID 0 in the list: its replacement, found or not.
bool FindDrawableOverrideAll(const DrawableOverrideList& list, const qel::Material** replacement) {
    bool found = false;
    for (uint32_t i = 0; list.records != nullptr && i < list.count; ++i) {
        const uint8_t* record = list.records + uint64_t(i) * qel::MaterialOverride_Size;
        if (ReadDrawableField<int32_t>(record, 0) == 0) {
            *replacement = ReadDrawableField<const qel::Material*>(record, qel::MaterialOverride_Replacement);
            found = true;
        }
    }
    return found;
}

void ApplyDrawableReplacements(qel::CommonRenderModelInstance* modelInstance,
                               const DrawableOverrideList& list) {
    for (uint32_t i = 0; list.records != nullptr && i < list.count; ++i) {
        const uint8_t* record = list.records + uint64_t(i) * qel::MaterialOverride_Size;
        const int32_t materialId = ReadDrawableField<int32_t>(record, 0);
        if (materialId == 0) {
            continue;
        }
        const qel::Material* material = qel::FindMaterial(materialId);
        if (material != nullptr) {
            modelInstance->ReplaceMaterial(
                material, ReadDrawableField<const qel::Material*>(record, qel::MaterialOverride_Replacement));
        }
    }
}

// The instance's placement override record, or null.
const uint8_t* DrawableOverrideRecord(const Instance* instance) {
    return instance != nullptr && instance->m_objectRef != nullptr
               ? instance->m_objectRef->GetOverrideRecord()
               : nullptr;
}

// The option conditions of the model set-up.
struct DrawableOptions {
    bool a = false;
    bool b = false;
    bool d = false;
};

DrawableOptions ComputeDrawableOptions(Instance* instance, const uint8_t* design,
                                       const DrawableMeshBlocks& blocks) {
    // Without design data its own terms hold.
    const uint8_t designFlags = design != nullptr ? design[qel::MeshRefData_Flags] : 0xFF;
    bool a = (designFlags & 0x04) != 0;
    bool b = ((designFlags & 0x04) != 0 && (designFlags & 0x08) != 0) || (designFlags & 0x10) != 0;
    for (uint32_t i = 0; i < blocks.count; ++i) {
        const uint8_t flags = blocks.blocks[i][qel::MeshBlock_Flags];
        a = a && (flags & 0x04) != 0;
        b = b && (flags & 0x18) != 0;
    }
    bool d = false;
    if (const uint8_t* override = DrawableOverrideRecord(instance)) {
        if (override[qel::DrawOverride_Skip] == 0) {
            a = a && override[qel::DrawOverride_OptionA] != 0;
            b = b && (override[qel::DrawOverride_OptionB1] != 0 || override[qel::DrawOverride_OptionB2] != 0);
        }
        d = override[qel::DrawOverride_OptionD] != 0;
    }
    // No instance of the owner chain may forbid option A.
    uint32_t steps = 0;
    for (Instance* current = instance; current != nullptr && steps < 4 * qel::MeshBlockChainLimit;
         current = Instance::FromHandle(current->m_ownerHandle), ++steps) {
        const uint8_t* override = DrawableOverrideRecord(current);
        if (override != nullptr && override[qel::DrawOverride_Skip] == 0 &&
            override[qel::DrawOverride_NoOptionA] != 0) {
            a = false;
        }
    }
    return {a, b, d};
}

// One round of the flag rules with one flag byte (the design data's, or a mesh block's with its own D).
void ApplyDrawableOptionFlags(qel::InstanceDrawable* drawable, uint8_t flags, const DrawableOptions& options,
                              bool optionD) {
    using D = qel::InstanceDrawable;
    if ((flags & 0x02) == 0) {
        drawable->SetFlag(D::IDF_HIDDEN, true);
    }
    drawable->SetFlag(D::IDF_OPTION_A, options.a && (flags & 0x04) != 0);
    drawable->SetFlag(D::IDF_OPTION_B, options.b && (flags & 0x18) != 0);
    drawable->SetFlag(D::IDF_OPTION_C, (flags & 0x10) != 0);
    drawable->SetFlag(D::IDF_OPTION_D, optionD);
    if ((flags & 0x40) == 0) {
        drawable->SetFlag(D::IDF_OPTION_E, false);
    }
    if ((flags & 0x01) != 0) {
        drawable->SetFlag(D::IDF_OPTION_F, true);
    }
}

// Whether the instance's object has the flag in its "drawable" type data.
bool DrawableDataFlag(const Instance* instance, uint8_t flag) {
    const qel::ObjectZone* zone = instance != nullptr ? instance->GetObjectZone() : nullptr;
    const auto* data =
        zone != nullptr ? static_cast<const uint8_t*>(zone->FindTypeData(qel::TypeName_drawable)) : nullptr;
    return data != nullptr && (data[0] & flag) != 0;
}

uint32_t DrawableObjectFlags(const Instance* instance) {
    const uint32_t* flags =
        qel::ObjectZone::GetObjectFlags(instance != nullptr ? instance->GetObjectZone() : nullptr);
    return flags != nullptr ? *flags : 0;
}

} // namespace

namespace qel {

InstanceDrawable::InstanceDrawable() = default;

InstanceDrawable::~InstanceDrawable() {
    delete[] m_boneParams;
    m_boneParams = nullptr;
    if (HasFlag(IDF_HAIR)) {
        LeaveHairList();
    }
    ReleaseModelInstances();
    if (m_matrixState != nullptr) {
        m_matrixState->Release();
        m_matrixState = nullptr;
    }
    if (m_lodNode != nullptr) {
        m_lodNode->Release();
        m_lodNode = nullptr;
    }
    CriticalSectionLock lock(s_drawablePending.lock);
    if (HasFlag(IDF_PENDING_LINKED)) {
        if (m_pendingPrev != nullptr) {
            m_pendingPrev->m_pendingNext = m_pendingNext;
        } else {
            s_drawablePending.head = m_pendingNext;
        }
        if (m_pendingNext != nullptr) {
            m_pendingNext->m_pendingPrev = m_pendingPrev;
        } else {
            s_drawablePending.tail = m_pendingPrev;
        }
        --s_drawablePending.count;
        UnlinkPending();
    }
}

void InstanceDrawable::ReleaseModelInstances() {
    for (CommonRenderModelInstance** instance :
         {&m_passInstance, &m_specialPassInstance, &m_overlayInstance, &m_modelInstance}) {
        if (*instance != nullptr) {
            (*instance)->Release();
            *instance = nullptr;
        }
    }
}

void InstanceDrawable::Init(Instance* instance, int32_t kind, CommonRenderModel* model,
                            LODHierarchyNode* lodNode) {
    m_instance = instance;
    DrawableComponent* component = Instance::GetDrawableComponent(instance);
    m_drawState = component != nullptr ? &component->GetDrawState() : nullptr;
    m_updateClass = kind != 0 ? kind : (instance != nullptr ? int32_t(instance->GetUpdateClass()) : 0);
    if (lodNode != nullptr) {
        lodNode->AddRef();
    }
    if (m_lodNode != nullptr) {
        m_lodNode->Release();
    }
    m_lodNode = lodNode;
    m_flags.store(InitFlags, std::memory_order_release);

    ReleaseModelInstances();
    CommonRenderDevice* device = CommonRenderDevice::Get();
    if (model != nullptr && device != nullptr) {
        m_modelInstance = device->CreateRenderModelInstance(model);
    }
    if (m_modelInstance == nullptr) {
        SetFlag(IDF_HIDDEN, true);
        SetFlag(IDF_FX_ONLY, true);
    }

    // Bone matrices: shared with the component when both the object and the model have bones to share.
    const uint32_t objectBones = instance != nullptr && instance->GetObjectZone() != nullptr
                                     ? instance->GetObjectZone()->GetBoneCount()
                                     : 1;
    const uint32_t modelBones = m_modelInstance != nullptr ? m_modelInstance->GetModel()->GetBoneCount() : 0;
    if (objectBones > 1 && modelBones > 1) {
        if (m_matrixState != nullptr) {
            m_matrixState->Release();
            m_matrixState = nullptr;
        }
        SetFlagBits(IDF_SHARED_MATRICES);
    } else if (m_matrixState == nullptr && device != nullptr) {
        m_matrixState = device->CreateMatrixState();
        if (m_matrixState != nullptr) {
            m_matrixState->AddRef();
        }
    }
    const uint32_t* usedBones = m_modelInstance != nullptr ? m_modelInstance->GetUsedBoneMask() : nullptr;
    if (usedBones == nullptr || (usedBones[0] & 1) != 0) {
        SetFlagBits(IDF_ROOT_MATRICES);
    }
    if (m_modelInstance != nullptr) {
        ClearFlagBits(IDF_OPTION_G);
    }
    RefreshDataFlag();
    if (m_modelInstance != nullptr) {
        const int8_t meshGroup =
            m_meshRefData != nullptr ? ReadDrawableField<int8_t>(m_meshRefData, MeshRefData_RenderGroup) : 0;
        const uint8_t* override = DrawableOverrideRecord(instance);
        m_modelInstance->SetRenderGroup(meshGroup != 0        ? meshGroup
                                        : override != nullptr ? override[DrawOverride_RenderGroup]
                                                              : 0);
        m_modelInstance->SetSecondaryFlag(m_meshRefData != nullptr &&
                                          (m_meshRefData[MeshRefData_Flags2] & 0x02) != 0);
    }
    if ((DrawableObjectFlags(instance) & 0x10) != 0) {
        SetFlagBits(IDF_LOD_SCALE2);
    }
    SetFlagBits(FullUpdateFlags);
    AddToPendingList();
    if (m_modelInstance != nullptr) {
        RefreshHair();
    }
    SetupModelInstance(m_modelInstance, instance, m_meshRefData, lodNode, this);
    if (m_meshRefData != nullptr) {
        m_channelMask = ReadDrawableField<uint32_t>(m_meshRefData, MeshRefData_Mask);
    }
}

void InstanceDrawable::InitFromMeshRef(Instance* instance, int32_t kind, const uint8_t* meshRef,
                                       LODHierarchyNode* lodNode) {
    CommonRenderModel* model = nullptr;
    if (meshRef != nullptr) {
        m_meshRef = meshRef;
        m_meshRefData = ReadDrawableField<const uint8_t*>(meshRef, MeshRefRecord_DesignData);
        if (kind == 0 && m_meshRefData != nullptr) {
            kind = ReadDrawableField<int32_t>(m_meshRefData, MeshRefData_Kind);
        }
        if (instance != nullptr) {
            Instance::CombineUniqueID(&m_id, instance,
                                      ReadDrawableField<uint64_t>(meshRef, MeshRefRecord_LocalId));
        }
        m_key = ReadDrawableField<int32_t>(meshRef, MeshRefRecord_Key);
        if (m_meshRefData != nullptr) {
            const uint32_t modelId = ReadDrawableField<uint32_t>(m_meshRefData, MeshRefData_ModelId);
            model = modelId != 0xFFFFFFFFu ? FindRenderModel(int32_t(modelId)) : nullptr;
        }
    }
    Init(instance, kind, model, lodNode);
}

void InstanceDrawable::SetupModelInstance(CommonRenderModelInstance* modelInstance, Instance* instance,
                                          const uint8_t* design, LODHierarchyNode* lodNode,
                                          InstanceDrawable* drawable) {
    DrawableMeshBlocks blocks;
    CollectDrawableMeshBlocks(instance, &blocks);

    if (modelInstance != nullptr) {
        float lod[4] = {1.0f, 0.0f, 3.4028235e38f, -1.0f};
        if (design != nullptr) {
            lod[0] = ReadDrawableField<float>(design, MeshRefData_Lod + 4);
            lod[1] = ReadDrawableField<float>(design, MeshRefData_Lod);
            lod[2] = ReadDrawableField<float>(design, MeshRefData_Lod + 8);
            lod[3] = ReadDrawableField<float>(design, MeshRefData_Lod + 12);
        }
        if (lodNode != nullptr) {
            lodNode->AdjustFadeIn(&lod[0], &lod[1]);
        }
        modelInstance->SetLODDistances(lod);

        // Material overrides: the one for every material from the outermost owner that has one (else the
        // design data), then the replacements of single materials, the design data's first.
        const DrawableOverrideList designList =
            design != nullptr ? DrawableDesignOverrides(design) : DrawableOverrideList{};
        bool any = designList.count != 0;
        for (uint32_t i = 0; i < blocks.count; ++i) {
            any = any || DrawableBlockOverrides(blocks.blocks[i]).count != 0;
        }
        if (any) {
            const Material* overrideAll = nullptr;
            bool found = false;
            for (uint32_t i = blocks.count; i-- > 0 && !found;) {
                found = FindDrawableOverrideAll(DrawableBlockOverrides(blocks.blocks[i]), &overrideAll);
            }
            if (!found) {
                found = FindDrawableOverrideAll(designList, &overrideAll);
            }
            if (found) {
                modelInstance->SetMaterialOverride(-1, overrideAll);
            }
            ApplyDrawableReplacements(modelInstance, designList);
            for (uint32_t i = 0; i < blocks.count; ++i) {
                ApplyDrawableReplacements(modelInstance, DrawableBlockOverrides(blocks.blocks[i]));
            }
        }

        if (design != nullptr) {
            const uint8_t* constants = ReadDrawableField<const uint8_t*>(design, MeshRefData_Constants);
            if (constants != nullptr) {
                for (uint32_t slot = 0; slot < 4; ++slot) {
                    modelInstance->SetShaderConstant(slot, ReadDrawableField<Vector3>(constants, 16 * slot));
                }
                Vector3 slot4 = modelInstance->GetShaderConstant(4);
                slot4.w = ReadDrawableField<float>(constants, 64);
                modelInstance->SetShaderConstant(4, slot4);
            } else {
                modelInstance->SetShaderConstant(4, Vector3{});
            }
            Vector3 mask{};
            const uint32_t maskBits = ReadDrawableField<uint32_t>(design, MeshRefData_Mask);
            memcpy(&mask.x, &maskBits, sizeof(maskBits));
            modelInstance->SetShaderConstant(8, mask);
            const uint8_t* glow = ReadDrawableField<const uint8_t*>(design, MeshRefData_Glow);
            const float strength = glow != nullptr && glow[0] != 0 ? ReadDrawableField<float>(glow, 4) : 0.0f;
            modelInstance->SetShaderConstant(5, Vector3{650.0f * strength, 150.0f * strength, 0.0f, 0.0f});
        }
    }

    if (drawable == nullptr) {
        return;
    }
    const DrawableOptions options = ComputeDrawableOptions(instance, design, blocks);
    if (design != nullptr) {
        ApplyDrawableOptionFlags(drawable, design[MeshRefData_Flags], options, options.d);
    }
    for (uint32_t i = 0; i < blocks.count; ++i) {
        const uint8_t flags = blocks.blocks[i][MeshBlock_Flags];
        ApplyDrawableOptionFlags(drawable, flags, options, (flags & 0x20) != 0);
    }
}

void InstanceDrawable::AddToPendingList() {
    CriticalSectionLock lock(s_drawablePending.lock);
    if (HasFlag(IDF_PENDING_LINKED)) {
        return;
    }
    m_pendingPrev = s_drawablePending.tail;
    m_pendingNext = nullptr;
    if (s_drawablePending.tail != nullptr) {
        s_drawablePending.tail->m_pendingNext = this;
    } else {
        s_drawablePending.head = this;
    }
    s_drawablePending.tail = this;
    SetFlagBits(IDF_PENDING_LINKED);
    ++s_drawablePending.count;
}

void InstanceDrawable::MarkDirty() {
    if (!HasFlag(IDF_DIRTY)) {
        SetFlagBits(IDF_DIRTY);
        AddToPendingList();
    }
}

void InstanceDrawable::MarkMatricesDirty() {
    if (!HasFlag(IDF_MATRICES_DIRTY)) {
        SetFlagBits(IDF_MATRICES_DIRTY);
        AddToPendingList();
    }
}

void InstanceDrawable::SetFlag(uint32_t flag, bool on) {
    if (HasFlag(flag) == on) {
        return;
    }
    MarkDirty();
    if (on) {
        SetFlagBits(flag);
    } else {
        ClearFlagBits(flag);
    }
}

void InstanceDrawable::EndUpdate() {
    const uint32_t before = m_flags.fetch_and(~FullUpdateFlags, std::memory_order_acq_rel);
    if ((before & IDF_MATRIX_CHANGED) != 0) {
        SetFlagBits(IDF_MATRIX_CHANGED_PREV);
    }
}

void InstanceDrawable::UnlinkPending() {
    ClearFlagBits(IDF_PENDING_LINKED);
    m_pendingPrev = nullptr;
    m_pendingNext = nullptr;
}

void InstanceDrawable::ResetPendingList() {
    CriticalSectionLock lock(s_drawablePending.lock);
    s_drawablePending.head = nullptr;
    s_drawablePending.tail = nullptr;
    s_drawablePending.count = 0;
}

void InstanceDrawable::RebuildPendingList(InstanceDrawable* const* drawables, uint32_t count) {
    CriticalSectionLock lock(s_drawablePending.lock);
    InstanceDrawable* previous = nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        InstanceDrawable* drawable = drawables[i];
        drawable->m_pendingPrev = previous;
        drawable->m_pendingNext = nullptr;
        if (!drawable->HasFlag(IDF_PENDING_LINKED)) {
            drawable->SetFlagBits(IDF_PENDING_LINKED);
        }
        if (previous != nullptr) {
            previous->m_pendingNext = drawable;
        }
        previous = drawable;
    }
    s_drawablePending.head = count != 0 ? drawables[0] : nullptr;
    s_drawablePending.tail = previous;
    s_drawablePending.count = count;
}

InstanceDrawable* InstanceDrawable::TakePendingList(uint32_t* count) {
    CriticalSectionLock lock(s_drawablePending.lock);
    InstanceDrawable* head = s_drawablePending.head;
    *count = s_drawablePending.count;
    s_drawablePending.head = nullptr;
    s_drawablePending.tail = nullptr;
    s_drawablePending.count = 0;
    return head;
}

void InstanceDrawable::RequeuePendingFront(InstanceDrawable* first, InstanceDrawable* last, uint32_t count) {
    if (first == nullptr || count == 0) {
        return;
    }
    CriticalSectionLock lock(s_drawablePending.lock);
    first->m_pendingPrev = nullptr;
    last->m_pendingNext = s_drawablePending.head;
    if (s_drawablePending.head != nullptr) {
        s_drawablePending.head->m_pendingPrev = last;
    } else {
        s_drawablePending.tail = last;
    }
    s_drawablePending.head = first;
    s_drawablePending.count += count;
}

void InstanceDrawable::LockPendingList() {
    s_drawablePending.lock.Enter();
}

void InstanceDrawable::UnlockPendingList() {
    s_drawablePending.lock.Leave();
}

InstanceDrawable* InstanceDrawable::GetPendingHead() {
    return s_drawablePending.head;
}

uint32_t InstanceDrawable::GetPendingCount() {
    return s_drawablePending.count;
}

const Vector3* InstanceDrawable::ComponentBoneParams(uint32_t* count) const {
    DrawableComponent* component = Instance::GetDrawableComponent(m_instance);
    *count = component != nullptr ? component->GetBoneParamCount() : 0;
    return component != nullptr ? component->GetBoneParams() : nullptr;
}

void InstanceDrawable::EnsureBoneParams(uint32_t count) {
    if (HasFlag(IDF_SHARED_MATRICES)) {
        if (m_matrixState == nullptr && CommonRenderDevice::Get() != nullptr) {
            m_matrixState = CommonRenderDevice::Get()->CreateMatrixState();
            if (m_matrixState != nullptr) {
                m_matrixState->AddRef();
            }
        }
        ClearFlagBits(IDF_SHARED_MATRICES);
    }
    const uint32_t modelBones = m_modelInstance != nullptr ? m_modelInstance->GetModel()->GetBoneCount() : 0;
    uint32_t size = count > 1 ? count : 1;
    size = size > modelBones ? size : modelBones;
    size = size < BoneParamLimit ? size : BoneParamLimit;
    if (size == m_boneParamCount) {
        return;
    }
    delete[] m_boneParams;
    m_boneParams = new (std::nothrow) Vector3[size];
    if (m_boneParams == nullptr) {
        m_boneParamCount = 0;
        return;
    }
    // Filled from the component's array; entries past it (or all, without one) are zero.
    uint32_t componentCount = 0;
    const Vector3* component = ComponentBoneParams(&componentCount);
    for (uint32_t i = 0; i < size; ++i) {
        m_boneParams[i] = component != nullptr && i < componentCount ? component[i] : Vector3{};
    }
    m_boneParamCount = uint16_t(size);
}

void InstanceDrawable::AbsBoneParams(uint32_t mask, uint32_t first, uint32_t count) {
    EnsureBoneParams(first + count);
    const uint32_t end = DrawableRangeEnd(first, count, m_boneParamCount);
    for (uint32_t i = first; i < end; ++i) {
        Vector3& value = m_boneParams[i];
        float* lanes[4] = {&value.x, &value.y, &value.z, &value.w};
        for (uint32_t lane = 0; lane < 4; ++lane) {
            if ((mask & (1u << lane)) != 0) {
                *lanes[lane] = std::fabs(*lanes[lane]);
            }
        }
    }
}

void InstanceDrawable::AddBoneParams(const Vector3& delta, const Vector3& limit, uint32_t mask,
                                     uint32_t first, uint32_t count) {
    EnsureBoneParams(first + count);
    const uint32_t end = DrawableRangeEnd(first, count, m_boneParamCount);
    const float deltas[4] = {delta.x, delta.y, delta.z, delta.w};
    const float limits[4] = {limit.x, limit.y, limit.z, limit.w};
    for (uint32_t i = first; i < end; ++i) {
        Vector3& value = m_boneParams[i];
        float* lanes[4] = {&value.x, &value.y, &value.z, &value.w};
        for (uint32_t lane = 0; lane < 4; ++lane) {
            const bool selected = (mask & (1u << lane)) != 0;
            const float d = selected ? deltas[lane] : 0.0f;
            const float l = selected ? limits[lane] : -1.0f;
            if (*lanes[lane] > l) {
                const float sum = *lanes[lane] + d;
                *lanes[lane] = sum > l ? sum : l;
            }
        }
    }
}

void InstanceDrawable::SetBoneParams(const Vector3* values, uint32_t mask, uint32_t count) {
    EnsureBoneParams(0);
    const uint32_t n = count != 0 && count < m_boneParamCount ? count : m_boneParamCount;
    const Vector3 m = DrawableMaskVector(mask, 1.0f);
    for (uint32_t i = 0; i < n; ++i) {
        m_boneParams[i] = mask == 15 ? values[i] : DrawableBlend(values[i], m_boneParams[i], m);
    }
}

void InstanceDrawable::SetBoneParamRange(const Vector3* values, uint32_t mask, uint32_t first,
                                         uint32_t count) {
    if (m_boneParams == nullptr) {
        return;
    }
    EnsureBoneParams(first + count);
    const uint32_t end = DrawableRangeEnd(first, count, m_boneParamCount);
    const Vector3 m = DrawableMaskVector(mask, 1.0f);
    for (uint32_t i = first; i < end; ++i) {
        const Vector3& value = values[i - first];
        m_boneParams[i] = mask == 15 ? value : DrawableBlend(value, m_boneParams[i], m);
    }
}

void InstanceDrawable::BlendBoneParams(const Vector3& value, uint32_t mask, uint32_t first, uint32_t count,
                                       const float* weight) {
    EnsureBoneParams(first + count);
    const uint32_t end = DrawableRangeEnd(first, count, m_boneParamCount);
    const Vector3 m = DrawableMaskVector(mask, weight != nullptr ? *weight : 1.0f);
    for (uint32_t i = first; i < end; ++i) {
        m_boneParams[i] = mask == 15 && weight == nullptr ? value : DrawableBlend(value, m_boneParams[i], m);
    }
}

const uint32_t* InstanceDrawable::GetUsedBoneMask() const {
    if (m_modelInstance == nullptr || (DrawableObjectFlags(m_instance) & 0x40000000) == 0) {
        return nullptr;
    }
    return m_modelInstance->GetUsedBoneMask();
}

void InstanceDrawable::RefreshDataFlag() {
    if (DrawableDataFlag(m_instance, 0x20)) {
        SetFlagBits(IDF_DATA_FLAG);
    }
}

void InstanceDrawable::RefreshHair() {
    const bool hair = m_modelInstance != nullptr &&
                      (m_modelInstance->GetModelFlags() & CommonRenderModel::ModelFlag_StrandHair) != 0;
    if (!hair) {
        // A drawable whose model lost its hair leaves the list too, so that the list never outlives it.
        if (HasFlag(IDF_HAIR)) {
            LeaveHairList();
        }
        ClearFlagBits(IDF_HAIR);
        return;
    }
    SetFlagBits(IDF_HAIR);
    JoinHairList();
    m_prepareCode = 1;
}

void InstanceDrawable::JoinHairList() {
    Array<InstanceDrawable*>& hair = GetHairDrawables();
    for (InstanceDrawable* drawable : hair) {
        if (drawable == this) {
            return;
        }
    }
    hair.PushBack(this);
}

void InstanceDrawable::LeaveHairList() {
    Array<InstanceDrawable*>& hair = GetHairDrawables();
    for (uint32_t i = 0; i < hair.GetCount(); ++i) {
        if (hair[i] == this) {
            hair[i] = hair[hair.GetCount() - 1];
            hair.Resize(hair.GetCount() - 1);
            return;
        }
    }
}

Array<InstanceDrawable*>& InstanceDrawable::GetHairDrawables() {
    static Array<InstanceDrawable*> s_hairDrawables;
    return s_hairDrawables;
}

} // namespace qel
