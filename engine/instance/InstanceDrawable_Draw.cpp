// The drawing side of qel::InstanceDrawable: what it answers the renderer and the visibility jobs, and the
// draw that turns instance state into model-instance state.
//
// Threads: every operation here runs on render worker threads, many drawables at once. A drawable is
// drawn by one thread at a time, so its own caches (stamps, stencil cache, applied group masks, extra
// instances) are plain fields. What drawables of one instance share goes through atomics: the stamps of
// the shared draw state, the activation entry's stamps and the component's matrix word, which lets one
// thread per frame refresh the shared matrix set while the others wait for it.
#include "engine/instance/InstanceDrawable.h"

#include "engine/instance/DrawableComponent.h"
#include "engine/instance/HierarchyComponent.h"
#include "engine/instance/Instance.h"
#include "engine/instance/TransformComponent.h"
#include "engine/object/HashTypeName.h"
#include "engine/object/ObjectZone.h"
#include "engine/render/CommonRenderDevice.h"
#include "engine/scene/LODHierarchyNode.h"
#include "engine/scene/SceneEntity.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>

namespace {

using qel::InstanceDrawable;
using qel::Matrix;
using qel::Vector3;

qel::InstanceDrawServices s_drawServices;

template <class T> T ReadDrawField(const uint8_t* data, uint32_t offset) {
    T value;
    memcpy(&value, data + offset, sizeof(T));
    return value;
}

const qel::ObjectZone* DrawZone(const Instance* instance) {
    if (instance == nullptr) {
        return nullptr;
    }
    return instance->m_objectRef != nullptr ? instance->m_objectRef : instance->GetObjectZone();
}

uint32_t DrawObjectFlags(const Instance* instance) {
    const uint32_t* flags = qel::ObjectZone::GetObjectFlags(DrawZone(instance));
    return flags != nullptr ? *flags : 0;
}

// A float of the object's "object" type data (0 without them).
float DrawObjectDataFloat(const Instance* instance, uint32_t offset) {
    const qel::ObjectZone* zone = DrawZone(instance);
    const uint8_t* data = zone != nullptr ? zone->GetObjectData() : nullptr;
    return data != nullptr ? ReadDrawField<float>(data, offset) : 0.0f;
}

int32_t DrawRenderFrame() {
    const qel::CommonRenderDevice* device = qel::CommonRenderDevice::Get();
    return device != nullptr ? device->GetFrameCounter() : 0;
}

// The bind translation and parent of a skeleton bone of the object (zero and -1 without a skeleton).
struct DrawSkeleton {
    const uint8_t* records = nullptr;
    uint32_t count = 0;

    explicit DrawSkeleton(const Instance* instance) {
        const qel::ObjectZone* zone = DrawZone(instance);
        if (zone != nullptr) {
            records = zone->GetSkeletonData();
            count = records != nullptr ? zone->GetBoneCount() : 0;
        }
    }
    Vector3 Position(uint32_t bone) const {
        if (bone >= count) {
            return Vector3{};
        }
        Vector3 position = ReadDrawField<Vector3>(records, bone * qel::ZoneSkeleton_BoneRecordSize);
        position.w = 0.0f;
        return position;
    }
    int32_t Parent(uint32_t bone) const {
        return bone < count ? ReadDrawField<int32_t>(records, bone * qel::ZoneSkeleton_BoneRecordSize + 16) : -1;
    }
};

void GrowBox(Vector3* min, Vector3* max, const Vector3& point, float margin) {
    min->x = std::min(min->x, point.x - margin);
    min->y = std::min(min->y, point.y - margin);
    min->z = std::min(min->z, point.z - margin);
    max->x = std::max(max->x, point.x + margin);
    max->y = std::max(max->y, point.y + margin);
    max->z = std::max(max->z, point.z + margin);
}

void WidenBox(Vector3* min, Vector3* max, float margin) {
    const Vector3 m{margin, margin, margin, 0.0f};
    *min = *min - m;
    *max = *max + m;
}

// The working area of the skinning palettes: one per render thread, made on its first palette and kept,
// so that no draw allocates.
struct PaletteWorkspace {
    Matrix current[InstanceDrawable::PaletteBoneLimit];
    Matrix previous[InstanceDrawable::PaletteBoneLimit];
    Vector3 bind[InstanceDrawable::PaletteBoneLimit];
};

PaletteWorkspace* ThreadPaletteWorkspace() {
    thread_local std::unique_ptr<PaletteWorkspace> s_workspace;
    if (s_workspace == nullptr) {
        s_workspace.reset(new (std::nothrow) PaletteWorkspace());
    }
    return s_workspace.get();
}

// The palette matrix of a bone: its rotation rows with w 0 and the translation that carries the bind
// position to the bone's current place.
Matrix PaletteMatrix(const Matrix& bone, const Vector3& bind) {
    Matrix out;
    for (int row = 0; row < 3; ++row) {
        out[row] = bone[row];
        out[row].w = 0.0f;
    }
    out[3] = bone[3] - (bone[0] * bind.x + bone[1] * bind.y + bone[2] * bind.z);
    out[3].w = 1.0f;
    return out;
}

} // namespace

namespace qel {

void SetInstanceDrawServices(const InstanceDrawServices& services) {
    s_drawServices = services;
}

const InstanceDrawServices& GetInstanceDrawServices() {
    return s_drawServices;
}

bool InstanceDrawable::IsModelless() const {
    return HasFlag(IDF_FX_ONLY) ||
           (m_drawState != nullptr && (m_drawState->componentFlags & DrawableDrawState::Flag_FxOnly) != 0);
}

// ---- bounds and LOD ----

void InstanceDrawable::GetBoundingVolume(DrawBoundingVolume* out) const {
    Vector3 centre;
    float radius = 0.0f;
    if (GetBoundingSphere(&centre, &radius)) {
        out->kind = DrawBoundingVolume::Kind_Sphere;
        out->rows[0] = Vector3{centre.x, centre.y, centre.z, radius};
        out->centre = Vector3{centre.x, centre.y, centre.z, 1.0f};
        return;
    }
    // A box that cannot be computed leaves the defaults: a point at the origin.
    Vector3 min;
    Vector3 max;
    GetBoundingBox(&min, &max);
    const Vector3 half = (max - min) * 0.5f;
    out->kind = DrawBoundingVolume::Kind_Box;
    out->rows[0] = Vector3{std::max(half.x, DrawMinHalfExtent), 0.0f, 0.0f, 0.0f};
    out->rows[1] = Vector3{0.0f, std::max(half.y, DrawMinHalfExtent), 0.0f, 0.0f};
    out->rows[2] = Vector3{0.0f, 0.0f, std::max(half.z, DrawMinHalfExtent), 0.0f};
    out->centre = (min + max) * 0.5f;
    out->centre.w = 1.0f;
    out->rows[3] = out->centre;
}

bool InstanceDrawable::GetBoundingSphere(Vector3* centre, float* radius) const {
    const float objectRadius = DrawObjectDataFloat(m_instance, ObjectData_BoundingRadius);
    if (IsModelless()) {
        *centre = Vector3{};
        *radius = objectRadius;
        return true;
    }
    const uint32_t objectFlags = DrawObjectFlags(m_instance);
    if ((objectFlags & 0x200000) != 0) {
        *centre = Vector3{};
        *radius = 4294967296.0f;
        return true;
    }
    if (m_modelInstance != nullptr && (objectFlags & 0x4000) == 0 && objectRadius == 0.0f) {
        return false;
    }
    Vector3 min;
    Vector3 max;
    *centre = GetBoundingBox(&min, &max) ? (min + max) * 0.5f : Vector3{};
    centre->w = 0.0f;
    *radius = objectRadius;
    return true;
}

bool InstanceDrawable::GetBoundingBox(Vector3* min, Vector3* max) const {
    const float margin = DrawObjectDataFloat(m_instance, ObjectData_BoundsMargin);
    const CommonRenderModel* model = m_modelInstance != nullptr ? m_modelInstance->GetModel() : nullptr;
    const uint32_t objectFlags = DrawObjectFlags(m_instance);
    const DrawSkeleton skeleton(m_instance);

    if (m_instance != nullptr && (m_instance->GetStateFlags() & (Instance::ISF_PHYSICS_POSE |
                                                                 Instance::ISF_ANCESTOR_PHYSICS_POSE)) != 0) {
        // A pose driven by physics: the model's box about bone 0, grown by every used bone's place
        // relative to the root bone.
        if (model == nullptr || !model->GetBounds(min, max)) {
            *min = Vector3{};
            *max = Vector3{};
        }
        const Vector3 origin = skeleton.Position(0);
        *min = *min - origin;
        *max = *max - origin;
        const TransformComponent* transform = m_instance->m_transform;
        const Matrix* bones = transform != nullptr ? transform->Bones() : nullptr;
        if (bones != nullptr) {
            const uint32_t count = transform->GetBoneCount();
            const uint32_t* used = GetUsedBoneMask();
            Matrix inverseRoot;
            MatrixInverse(inverseRoot, bones[0]);
            for (uint32_t bone = 0; bone < count; ++bone) {
                if (used != nullptr && (used[bone >> 5] & (1u << (bone & 31))) == 0) {
                    continue;
                }
                if (bone != 1 && skeleton.Parent(bone) == 0) {
                    continue;
                }
                Matrix relative;
                MatrixMultiply(relative, inverseRoot, bones[bone]);
                GrowBox(min, max, relative[3], margin);
            }
        }
        WidenBox(min, max, margin);
        return true;
    }
    if ((objectFlags & 0x8000) != 0) {
        bool found = s_drawServices.brokenBox != nullptr && s_drawServices.brokenBox(m_instance, min, max);
        if (!found) {
            const ObjectZone* zone = DrawZone(m_instance);
            ZoneBounds bounds;
            if (zone != nullptr) {
                zone->GetBounds(&bounds);
                found = bounds.min[0] <= bounds.max[0] && bounds.min[1] <= bounds.max[1] &&
                        bounds.min[2] <= bounds.max[2];
            }
            if (!found) {
                return false;
            }
            *min = Vector3{bounds.min[0], bounds.min[1], bounds.min[2], 0.0f};
            *max = Vector3{bounds.max[0], bounds.max[1], bounds.max[2], 0.0f};
        }
        WidenBox(min, max, margin);
        return true;
    }
    if (model == nullptr || !model->GetBounds(min, max)) {
        return false;
    }
    const ObjectZone* zone = DrawZone(m_instance);
    if ((objectFlags & 0x2000) == 0 && zone != nullptr && zone->GetBoneCount() > 1) {
        const Vector3 offset = skeleton.Position(1);
        *min = *min - offset;
        *max = *max - offset;
    }
    WidenBox(min, max, margin);
    return true;
}

bool InstanceDrawable::GetLODDistances(DrawLODRecord* record, bool* outScale2) const {
    *outScale2 = HasFlag(IDF_LOD_SCALE2);
    if (m_modelInstance == nullptr) {
        return false;
    }
    const bool reported = m_modelInstance->GetLODInfo(record);
    record->flags = uint8_t((record->flags & DrawLODRecord::KeptFlags) | DrawLODRecord::Flag_FromDrawable |
                            (reported ? DrawLODRecord::Flag_Reported : 0));
    return record->distances[0] > 0.0f || record->distances[1] < 3.4028235e38f ||
           record->distances[2] < 3.4028235e38f;
}

// ---- flags and masks ----

uint32_t InstanceDrawable::GetDrawFlags() const {
    if (IsModelless()) {
        return 0;
    }
    const uint32_t m = m_modelInstance != nullptr ? m_modelInstance->GetModelFlags() : 0;
    const uint8_t shared = m_drawState != nullptr ? m_drawState->componentFlags : 0;
    const bool gateA = (shared & DrawableDrawState::Flag_OptionAGate) != 0;
    const bool m30 = (m & 0x40000000u) != 0;
    uint32_t flags = 0x800;
    if (HasFlag(IDF_OPTION_A) && gateA && m30) {
        flags |= 0x1;
    }
    if (m30 && ((HasFlag(IDF_OPTION_B) && HasFlag(IDF_OPTION_A) && gateA) || HasFlag(IDF_OPTION_C))) {
        flags |= 0x10;
    }
    if ((m & 0x20000000u) != 0) {
        flags |= 0x2;
    }
    if ((m & 0x1u) != 0) {
        flags |= 0x80;
    }
    if (HasFlag(IDF_OPTION_D)) {
        flags |= 0x1000;
    }
    return flags;
}

uint32_t InstanceDrawable::GetPassMask() const {
    // The mask narrows up the attachment chain: each parent's first drawable takes its part (bounded, so
    // that a damaged chain cannot loop).
    uint32_t mask = m_channelMask;
    const Instance* instance = m_instance;
    for (uint32_t depth = 0; depth < MeshBlockChainLimit && instance != nullptr; ++depth) {
        if ((instance->m_flags & Instance::IF_PLAYER) != 0 || instance->m_hierarchy == nullptr) {
            break;
        }
        Instance* parent = instance->m_hierarchy->GetParentInstance();
        const DrawableComponent* component = Instance::GetDrawableComponent(parent);
        const InstanceDrawable* first = component != nullptr ? component->GetFirstDrawable() : nullptr;
        if (first == nullptr) {
            break;
        }
        mask &= first->m_channelMask;
        instance = first->m_instance;
    }
    return mask;
}

uint32_t InstanceDrawable::GetVisibilityMask() const {
    if (m_modelInstance == nullptr) {
        return 0xFFFFFFFFu;
    }
    const CommonRenderModel* model = m_modelInstance->GetModel();
    const CommonRenderModel::SkinningRecord* skinning = model != nullptr ? model->GetSkinningRecord() : nullptr;
    const uint8_t shared = m_drawState != nullptr ? m_drawState->componentFlags : 0;
    uint32_t mask = (skinning == nullptr || (skinning->flags & 0x1000) == 0) && HasFlag(IDF_OPTION_E) &&
                            (shared & DrawableDrawState::Flag_VisibilityGate) != 0
                        ? 0xFFFFFFFFu
                        : 0xFFFFFFFDu;
    if ((DrawObjectFlags(m_instance) & 0x4000000u) == 0) {
        mask &= 0x7FFFFFFFu;
    }
    return mask;
}

// ---- stamps, pre-draw and fade ----

void InstanceDrawable::StampDrawn(bool visible) {
    const int32_t frame = DrawRenderFrame();
    m_lastDrawnFrame = frame;
    if (visible) {
        m_lastVisibleFrame = frame;
    }
    if (m_drawState != nullptr) {
        m_drawState->lastDrawnFrame.store(frame, std::memory_order_relaxed);
        if (visible) {
            m_drawState->lastMainViewFrame.store(frame, std::memory_order_relaxed);
        }
    }
    if (m_instance != nullptr) {
        m_instance->StampActivationEntryFrames(frame, visible);
    }
}

bool InstanceDrawable::PreDraw(const Matrix& world, const DrawPassInfo& passInfo) {
    (void)world;
    if (!IsModelless()) {
        return m_drawState != nullptr && (m_drawState->componentFlags & DrawableDrawState::Flag_Alternate) != 0;
    }
    // Nothing to draw: the drawable is accounted as drawn.
    StampDrawn((passInfo.flags & DrawPassInfo::Flag_MainView) != 0);
    CommonRenderDevice::CountMainViewDraw();
    if (m_drawCallback != nullptr) {
        m_drawCallback(m_drawCallbackData);
    }
    m_lastDistance = passInfo.distance;
    return false;
}

float InstanceDrawable::ComputeFade(float distance, DrawContext* context) const {
    const DrawView* view = context != nullptr ? context->view : nullptr;
    if (view == nullptr) {
        const CommonScene* scene = CommonRenderDevice::GetCurrentScene();
        view = scene != nullptr ? &scene->GetView() : nullptr;
    }
    const bool scale2 = HasFlag(IDF_LOD_SCALE2);
    float scale = view != nullptr ? view->lodScale : 1.0f;
    if (scale2) {
        scale *= view != nullptr ? view->lodScale2 : 1.0f;
        if (context != nullptr) {
            context->usedLodScale2 = 1;
        }
    }
    const float d = distance * scale;
    float fade = 1.0f;
    if (HasFlag(IDF_FX_FADE) && Instance::GetFXComponent(m_instance) != nullptr &&
        s_drawServices.fxFadeAmount != nullptr) {
        fade = 1.0f - s_drawServices.fxFadeAmount(m_instance);
    }
    // Objects that fade in with distance: hidden below 480, linear up to 1024.
    if ((DrawObjectFlags(m_instance) & 0x10000) != 0 && d < 1024.0f) {
        fade = d < 480.0f ? 0.0f : 1.0f - (1024.0f - d) * 0.0018382353f;
    }
    fade = fade < 0.0f ? 0.0f : fade > 1.0f ? 1.0f : fade;
    if (m_lodNode != nullptr) {
        fade *= m_lodNode->GetFade(scale2);
    }
    return fade;
}

void InstanceDrawable::ApplyGroupMask(CommonRenderModelInstance* modelInstance, uint64_t mask, uint64_t* applied) {
    if (mask == *applied) {
        return;
    }
    for (int32_t bit = 0; bit < 64; ++bit) {
        if ((*applied & (1ull << bit)) != 0) {
            modelInstance->SetGroupHidden(bit + 1, false);
        }
    }
    for (int32_t bit = 0; bit < 64; ++bit) {
        if ((mask & (1ull << bit)) != 0) {
            modelInstance->SetGroupHidden(bit + 1, true);
        }
    }
    *applied = mask;
}

// ---- the draw ----

void InstanceDrawable::Draw(const Matrix& world, const DrawPassInfo& passInfo, DrawContext* context) {
    const bool mainView = (passInfo.flags & DrawPassInfo::Flag_MainView) != 0;
    StampDrawn(mainView);
    if (mainView && m_drawCallback != nullptr) {
        m_drawCallback(m_drawCallbackData);
    }
    m_lastDistance = passInfo.distance;
    if (m_modelInstance == nullptr) {
        return;
    }
    const float fade = ComputeFade(passInfo.distance, context);
    if (fade == 0.0f) {
        return;
    }
    if (HasFlag(IDF_RESET_GROUPS)) {
        for (int32_t group = 1; group <= 64; ++group) {
            m_modelInstance->SetGroupHidden(group, false);
        }
        m_appliedGroupMask = 0;
        m_modelInstance->SetStencilState(-1, nullptr);
        ClearFlagBits(IDF_RESET_GROUPS);
        m_stencilMode = 0;
        m_stencilBits = 0;
    }
    const uint64_t mask = m_drawState != nullptr ? (m_drawState->groupMasks[0] | m_drawState->groupMasks[1]) : 0;
    if (mask == ~0ull) {
        return; // every group hidden
    }
    ApplyGroupMask(m_modelInstance, mask, &m_appliedGroupMask);
    RefreshDataFlag();

    // Render bits: the player, held by the player, held by the authoritative player.
    const uint8_t shared = m_drawState != nullptr ? m_drawState->componentFlags : 0;
    m_modelInstance->SetFlag15((shared & DrawableDrawState::Flag_RenderBit) != 0);
    const uint32_t instanceFlags = m_instance != nullptr ? m_instance->m_flags : 0;
    constexpr uint32_t AuthorityPlayer = Instance::IF_AUTHORITY | Instance::IF_PLAYER;
    const Instance* owner = s_drawServices.inventoryOwner != nullptr && m_instance != nullptr
                                ? s_drawServices.inventoryOwner(m_instance)
                                : nullptr;
    const bool a = (instanceFlags & Instance::IF_PLAYER) != 0;
    const bool b = a || (!HasFlag(IDF_NO_OWNER_A) && owner != nullptr && (owner->m_flags & Instance::IF_PLAYER) != 0);
    const bool c = (instanceFlags & AuthorityPlayer) == AuthorityPlayer ||
                   (!HasFlag(IDF_NO_OWNER_B) && owner != nullptr && (owner->m_flags & AuthorityPlayer) == AuthorityPlayer);
    m_modelInstance->SetOwnerBits(a, b, c);
    Vector3 constant8 = m_modelInstance->GetShaderConstant(8);
    constant8.z = b ? 1.0f : 0.0f;

    // Glow and motion.
    const bool featureOn = s_drawServices.visionFeatureOn != nullptr && s_drawServices.visionFeatureOn();
    const bool glow =
        featureOn && ((HasFlag(IDF_DATA_FLAG) && (shared & DrawableDrawState::Flag_GlowOverride) != 0) || b);
    const float glowWeight = m_modelInstance->EnableGlow(glow);
    const bool p = (instanceFlags & Instance::IF_CLASS_ONE) == 0;
    const bool glowStencil = glow && glowWeight > 0.0f && (p || HasFlag(IDF_OPTION_G));
    const DrawView* view = context != nullptr ? context->view : nullptr;
    const bool previous = view != nullptr && view->previousMatrices && p;
    m_modelInstance->SetViewBits(p || HasFlag(IDF_OPTION_G), p, (instanceFlags & Instance::IF_MOVED) != 0);

    // The survival-instinct highlight.
    const ObjectZone* zone = DrawZone(m_instance);
    const auto* survival =
        zone != nullptr ? static_cast<const uint8_t*>(zone->FindTypeData(TypeName_survivalinstinct)) : nullptr;
    const bool highlightData = survival != nullptr && survival[3] != 0;
    constant8.y = highlightData && view != nullptr && view->highlight ? 1.0f : 0.0f;
    m_modelInstance->SetShaderConstant(8, constant8);

    // Stencil, sent only on change.
    const auto bits = uint8_t((glowStencil ? 0x80 : 0) | (b ? 0x20 : 0));
    const uint8_t mode = bits == 0 ? 0 : b ? 0xB0 : 0x90;
    if (mode != m_stencilMode || bits != m_stencilBits) {
        if (bits == 0) {
            m_modelInstance->SetStencilState(-1, nullptr);
        } else {
            const DrawStencilState state{0x2Fu | (uint32_t(bits) << 16), 0xFF00000Eu, 0xFF00ull | mode};
            m_modelInstance->SetStencilState(-1, &state);
        }
        m_stencilMode = mode;
        m_stencilBits = bits;
    }

    MatrixState* matrices = UpdateMatrixState(world, previous);
    if (previous && (s_drawServices.globalOptions & 0x200000) == 0 && m_instance != nullptr &&
        m_instance->m_transform != nullptr) {
        std::atomic_ref<uint16_t>(m_instance->m_transform->m_flags).fetch_or(TransformComponent::TF_INITIAL);
    }

    m_modelInstance->ResetDrawState();
    m_modelInstance->SetHairSource(nullptr);
    if ((m_modelInstance->GetModelFlags() & CommonRenderModel::ModelFlag_StrandHair) != 0) {
        m_modelInstance->SetHairSource(Instance::GetDynamicHairComponent(m_instance));
    }
    m_modelInstance->DrawModel(matrices, context, fade);

    // Extra passes.
    if (c) {
        if (s_drawServices.visionManagerExists != nullptr && s_drawServices.visionManagerExists() &&
            s_drawServices.visionModeActive != nullptr && s_drawServices.visionModeActive()) {
            DrawOverlay(matrices, context, fade);
        }
    } else if (context != nullptr && context->passCount != 0 && context->passes != nullptr) {
        if (!highlightData) {
            DrawPasses(matrices, context, fade);
        } else {
            const DrawPassRecord& last = context->passes[context->passCount - 1];
            if ((last.GetFlags() & DrawPassRecord::Flag_Active) != 0) {
                m_modelInstance->SetShaderConstant(1, last.block);
            }
        }
    }
}

CommonRenderModelInstance* InstanceDrawable::CloneModelInstance() {
    CommonRenderDevice* device = CommonRenderDevice::Get();
    if (device == nullptr || m_modelInstance == nullptr) {
        return nullptr;
    }
    CommonRenderModelInstance* clone = device->CreateRenderModelInstance(m_modelInstance->GetModel());
    if (clone == nullptr) {
        return nullptr;
    }
    SetupModelInstance(clone, m_instance, m_meshRefData, m_lodNode, nullptr);
    clone->SetInstanceFlags(clone->GetInstanceFlags() | CommonRenderModelInstance::Flag_Clone);
    clone->SetCreationFrame(DrawRenderFrame());
    return clone;
}

void InstanceDrawable::DrawPasses(MatrixState* matrices, DrawContext* context, float fade) {
    for (CommonRenderModelInstance* extra : {m_passInstance, m_specialPassInstance, m_overlayInstance}) {
        if (extra != nullptr) {
            extra->ResetDrawState();
            extra->CopyStateFrom(*m_modelInstance);
        }
    }
    for (uint32_t i = 0; i < context->passCount; ++i) {
        const DrawPassRecord& pass = context->passes[i];
        const uint8_t flags = pass.GetFlags();
        if ((flags & DrawPassRecord::Flag_Active) == 0) {
            continue;
        }
        const bool visionPass = pass.passMask != 0 && (pass.passMask == s_drawServices.visionPassB ||
                                                       pass.passMask == s_drawServices.visionPassC);
        CommonRenderModelInstance** slot = visionPass ? &m_specialPassInstance : &m_passInstance;
        if (visionPass && (flags & DrawPassRecord::Flag_SkipOverlay) == 0) {
            DrawOverlay(matrices, context, fade);
        }
        if (*slot == nullptr) {
            // Made on first use; it starts from the main instance's state like the others.
            *slot = CloneModelInstance();
            if (*slot == nullptr) {
                continue;
            }
            (*slot)->ResetDrawState();
            (*slot)->CopyStateFrom(*m_modelInstance);
        }
        DrawPassInstance(*slot, pass, matrices, context, fade);
    }
}

void InstanceDrawable::DrawPassInstance(CommonRenderModelInstance* instance, const DrawPassRecord& pass,
                                        MatrixState* matrices, DrawContext* context, float fade) {
    if ((pass.GetFlags() & DrawPassRecord::Flag_KeepGroups) == 0) {
        ApplyGroupMask(instance, pass.groupMask, &m_passAppliedGroupMask);
    }
    instance->SetPass(pass.passMask);
    if (pass.material != nullptr) {
        instance->SetMaterialOverride(-1, pass.material);
    }
    for (uint32_t i = 0; i < CommonRenderModelInstance::ConstantCount; ++i) {
        instance->SetShaderConstant(i, m_modelInstance->GetShaderConstant(i));
    }
    instance->SetShaderConstant(1, pass.block);
    instance->DrawModel(matrices, context, fade);
}

void InstanceDrawable::DrawOverlay(MatrixState* matrices, DrawContext* context, float fade) {
    if (m_overlayInstance == nullptr) {
        m_overlayInstance = CloneModelInstance();
        if (m_overlayInstance == nullptr) {
            return;
        }
    }
    m_overlayInstance->ResetDrawState();
    m_overlayInstance->CopyStateFrom(*m_modelInstance);
    m_overlayInstance->SetPass(s_drawServices.overlayPass);
    m_overlayInstance->DrawModel(matrices, context, fade);
}

// ---- bone matrices ----

MatrixState* InstanceDrawable::UpdateMatrixState(const Matrix& world, bool previous) {
    if (!HasFlag(IDF_SHARED_MATRICES)) {
        if (m_matrixState != nullptr) {
            UploadBoneMatrices(world, previous, m_matrixState, false);
        }
        return m_matrixState;
    }
    DrawableComponent* component = Instance::GetDrawableComponent(m_instance);
    if (component == nullptr) {
        return m_matrixState;
    }
    // One thread per frame refreshes the shared set; the others got it back only once it was published.
    bool needsUpdate = false;
    MatrixState* shared = component->AcquireSharedMatrixState(&needsUpdate);
    if (needsUpdate) {
        if (shared != nullptr) {
            UploadBoneMatrices(world, previous, shared, true);
        }
        component->PublishSharedMatrixState();
    }
    return shared;
}

void InstanceDrawable::UploadBoneMatrices(const Matrix& world, bool previous, MatrixState* state, bool force) {
    const int32_t frame = DrawRenderFrame();
    if (!force && state->IsUpToDate(frame)) {
        return;
    }
    const ObjectZone* zone = DrawZone(m_instance);
    const CommonRenderModel* model = m_modelInstance != nullptr ? m_modelInstance->GetModel() : nullptr;
    uint32_t count = HasFlag(IDF_SHARED_MATRICES) ? (zone != nullptr ? zone->GetBoneCount() : 1)
                                                  : (model != nullptr ? model->GetBoneCount() : 0);
    count = count < PaletteBoneLimit ? count : PaletteBoneLimit;
    state->SetBoneCount(count, frame);
    BindMatrices(world, state, count, previous);
    if (count > 1) {
        BuildPalette(world, state, count, previous);
    }
    if (count > 0) {
        const Vector3* params = m_boneParams;
        uint32_t paramCount = m_boneParamCount;
        if (params == nullptr) {
            params = ComponentBoneParams(&paramCount);
        }
        if (params != nullptr) {
            // Never more entries than the array holds.
            state->SetBoneParams(params, 0, paramCount < count ? paramCount : count);
        }
    }
    const CommonRenderModel::SkinningRecord* skinning = model != nullptr ? model->GetSkinningRecord() : nullptr;
    if (skinning != nullptr && (skinning->flags & 0x1) != 0) {
        state->SetSkinningRecord(skinning);
    }
}

void InstanceDrawable::BindMatrices(const Matrix& world, MatrixState* state, uint32_t count, bool previous) {
    const TransformComponent* transform = m_instance != nullptr ? m_instance->m_transform : nullptr;
    const Matrix* bones = transform != nullptr ? transform->Bones() : nullptr;
    const Matrix* current = &world;
    const Matrix* before = &world;
    if (count == 0 || bones == nullptr) {
        const ISceneEntity* entity = m_sceneEntity;
        const Matrix* entityPrevious = entity != nullptr ? entity->GetPreviousWorld() : nullptr;
        before = previous && entityPrevious != nullptr ? entityPrevious : &world;
    } else {
        // The root bone (the instance's root index is bone 0) in both arrays.
        current = &bones[0];
        before = current;
        if (previous) {
            const bool copyCurrent = (transform->m_flags & (TransformComponent::TF_COPY_AT_READBACK |
                                                            TransformComponent::TF_INITIAL)) != 0 ||
                                     (s_drawServices.globalOptions & 0x200000) != 0;
            const Matrix* previousBones = transform->PreviousBones();
            before = copyCurrent || previousBones == nullptr ? current : &previousBones[0];
        }
    }
    state->SetCurrentMatrices(current, 0, 1);
    state->SetPreviousMatrices(before, 0, 1);
}

void InstanceDrawable::BuildPalette(const Matrix& world, MatrixState* state, uint32_t count, bool previous) {
    PaletteWorkspace* work = ThreadPaletteWorkspace();
    if (work == nullptr || count < 2) {
        return;
    }
    count = count < PaletteBoneLimit ? count : PaletteBoneLimit;
    const DrawSkeleton skeleton(m_instance);
    const TransformComponent* transform = m_instance != nullptr ? m_instance->m_transform : nullptr;
    const Matrix* bones = transform != nullptr ? transform->Bones() : nullptr;
    const Matrix* previousBones = previous && transform != nullptr ? transform->PreviousBones() : nullptr;
    const uint32_t boneCount = bones != nullptr ? transform->GetBoneCount() : 0;
    const uint32_t skeletonCount = skeleton.count < count ? skeleton.count : count;

    // Bind positions: each bone's position plus its parent's bind position (parents come first; a parent
    // that does not stands for none).
    for (uint32_t i = 0; i < skeletonCount; ++i) {
        work->bind[i] = skeleton.Position(i);
        const int32_t parent = skeleton.Parent(i);
        if (i > 0 && parent >= 0 && uint32_t(parent) < i) {
            work->bind[i] = work->bind[i] + work->bind[parent];
        }
    }
    for (uint32_t i = 1; i < count; ++i) {
        if (i < skeletonCount && i < boneCount) {
            work->current[i] = PaletteMatrix(bones[i], work->bind[i]);
            work->previous[i] = previousBones != nullptr ? PaletteMatrix(previousBones[i], work->bind[i]) : work->current[i];
        } else {
            work->current[i] = world;
            work->previous[i] = world;
        }
    }
    state->SetCurrentMatrices(&work->current[1], 1, count - 1);
    state->SetPreviousMatrices(previousBones != nullptr ? &work->previous[1] : &work->current[1], 1, count - 1);
}

// ---- frame preparation, model instances and saved state ----

int32_t InstanceDrawable::PrepareFrame() {
    if (HasFlag(IDF_REFLECTION_PLANE) && m_modelInstance != nullptr && s_drawServices.reflectionPlane != nullptr) {
        Vector3 plane[3];
        if (s_drawServices.reflectionPlane(m_sceneEntity, plane)) {
            for (uint32_t i = 0; i < 3; ++i) {
                m_modelInstance->SetShaderConstant(i, plane[i]);
            }
        }
    }
    return m_prepareCode;
}

void InstanceDrawable::GatherModelInstances(Array<CommonRenderModelInstance*>& list) const {
    if (m_modelInstance != nullptr) {
        list.PushBack(m_modelInstance);
    }
}

void InstanceDrawable::WriteState(DrawStateWriter* writer) const {
    if (writer->sizeOnly) {
        writer->used += 4;
        return;
    }
    if (writer->used + 4 > writer->capacity || writer->cursor == nullptr) {
        return;
    }
    const uint32_t flags = GetFlags();
    memcpy(writer->cursor, &flags, 4);
    writer->cursor += 4;
    writer->used += 4;
}

void InstanceDrawable::ReadState(DrawStateReader* reader) {
    if (reader->used + 4 > reader->size || reader->cursor == nullptr) {
        return;
    }
    uint32_t flags;
    memcpy(&flags, reader->cursor, 4);
    m_flags.store(flags, std::memory_order_release);
    reader->cursor += 4;
    reader->used += 4;
}

DrawRequest* InstanceDrawable::CreateDrawRequest(const void* owner, bool mainView, uint32_t reserved,
                                                 const void* const* list, uint32_t listCount,
                                                 const DrawPassRecord* passes, uint32_t passCount,
                                                 uint32_t word1, uint32_t word0) {
    if (mainView) {
        CommonRenderDevice::CountMainViewDraw();
    }
    CommonRenderDevice* device = CommonRenderDevice::Get();
    if (device == nullptr) {
        return nullptr;
    }
    // Record, then the pass records (their alignment), then the pointers.
    const size_t passOffset = (sizeof(DrawRequest) + alignof(DrawPassRecord) - 1) & ~(alignof(DrawPassRecord) - 1);
    const size_t listOffset = passOffset + size_t(passCount) * sizeof(DrawPassRecord);
    const size_t total = listOffset + size_t(listCount) * sizeof(const void*);
    if (total > UINT32_MAX) {
        return nullptr;
    }
    auto* block = static_cast<uint8_t*>(device->AllocateFrameMemory(uint32_t(total), alignof(DrawPassRecord)));
    if (block == nullptr) {
        return nullptr;
    }
    auto* request = new (block) DrawRequest();
    request->word0 = word0;
    request->word1 = word1;
    request->mainView = mainView;
    request->owner = owner;
    request->passes = passCount != 0 ? reinterpret_cast<DrawPassRecord*>(block + passOffset) : nullptr;
    request->list = listCount != 0 ? reinterpret_cast<const void**>(block + listOffset) : nullptr;
    // The copies stop at the record's own room, whatever the caller reserved.
    request->passCount = passes != nullptr ? (reserved < passCount ? reserved : passCount) : 0;
    request->listCount = list != nullptr ? (reserved < listCount ? reserved : listCount) : 0;
    for (uint32_t i = 0; i < request->passCount; ++i) {
        new (request->passes + i) DrawPassRecord(passes[i]);
    }
    for (uint32_t i = 0; i < request->listCount; ++i) {
        request->list[i] = list[i];
    }
    return request;
}

} // namespace qel
