#include "engine/object/DynamicHairComponent.h"

#include "engine/camera/EasedBlend.h"
#include "engine/core/LogChannel.h"
#include "engine/core/container/Array.h"
#include "engine/core/math/Matrix.h"
#include "engine/instance/HierarchyComponent.h"
#include "engine/instance/Instance.h"
#include "engine/object/DynamicHairData.h"
#include "engine/render/CommonRenderDevice.h"
#include "engine/render/DynamicHairDrawable.h"
#include "engine/render/HairLibrary.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneEntity.h"

#include <cmath>
#include <cstdlib>

namespace qel {

// The hair library's memory: the process heap, aligned as asked.
class HairAllocQEL : public quor::IAllocator {
public:
    void* Allocate(size_t size, size_t alignment) override {
        alignment = alignment < sizeof(void*) ? sizeof(void*) : alignment;
        void* memory = nullptr;
        return posix_memalign(&memory, alignment, size == 0 ? 1 : size) == 0 ? memory : nullptr;
    }
    void Free(void* memory) override { free(memory); }
};

// The hair library's GPU buffers: staging memory of the render device (none without a device).
class HairBufferAllocQEL : public quor::hair::IHairBufferAlloc {
public:
    static constexpr uint32_t BufferAlignment = 256;
    void* CreateBuffer(size_t size, uint32_t usage) override {
        (void)usage;
        CommonRenderDevice* device = CommonRenderDevice::Get();
        if (device == nullptr || size == 0 || size > UINT32_MAX) {
            return nullptr;
        }
        return device->AllocateStaging(uint32_t(size), BufferAlignment);
    }
    void ReleaseBuffer(void* buffer) override {
        if (CommonRenderDevice* device = CommonRenderDevice::Get(); device != nullptr && buffer != nullptr) {
            device->FreeStaging(buffer);
        }
    }
};

// The hair library's errors are ignored.
class HairErrorQEL : public quor::IErrorHandler {
public:
    void OnAssert(const char* message) override { (void)message; }
    void OnError(const char* message) override { (void)message; }
    void OnWarning(const char* message) override { (void)message; }
};

} // namespace qel

using namespace qel;

namespace {

DynamicHairComponent::InstanceHooks s_hooks;

// The global wind: its time within the current gust period, the phase of the period's own swing (0 to 3
// seconds) and the gust strength.
struct HairWind {
    float time = 0.0f;
    float phase = 0.0f;
    float gust = 0.0f;
};
HairWind s_wind;

constexpr float TwoPi = 6.28318530718f;
constexpr float FramesPerSecond = 30.0f;

float FrameStep(bool player) {
    return s_hooks.frameStep != nullptr ? s_hooks.frameStep(player) : 1.0f;
}

bool IsZoneLoaded(uint32_t zoneId, bool withDependencies) {
    if (zoneId == 0) {
        return false;
    }
    if (s_hooks.isZoneLoaded != nullptr) {
        return s_hooks.isZoneLoaded(zoneId, withDependencies);
    }
    ObjectZoneManager* manager = ObjectZoneManager::Get();
    return withDependencies ? manager->IsZoneLoaded(zoneId) : manager->IsZoneResolved(zoneId);
}

// The hair component of the instance and of every instance attached below it (first child, then its
// siblings, depth first). Parent links never form a cycle, so the walk ends.
template <class Visit> void ForHairBelow(Instance* instance, const Visit& visit) {
    if (instance == nullptr) {
        return;
    }
    if (DynamicHairComponent* hair = Instance::GetComponentUnchecked<DynamicHairComponent>(instance)) {
        visit(hair);
    }
    if (instance->m_hierarchy == nullptr) {
        return;
    }
    for (Instance* child = Instance::FromHandle(instance->m_hierarchy->GetFirstChild()); child != nullptr;
         child = child->m_hierarchy != nullptr ? Instance::FromHandle(child->m_hierarchy->GetNextSibling()) : nullptr) {
        ForHairBelow(child, visit);
    }
}

// The starting entry of a table: the last (or first) index from 1 to count - 1 whose mark byte is set,
// else 0.
int32_t StartingIndex(const uint8_t* data, bool styles) {
    const uint32_t count = styles ? DynamicHairData::GetStyleCount(data) : DynamicHairData::GetVariantCount(data);
    int32_t chosen = 0;
    for (uint32_t j = 1; j < count; ++j) {
        const uint8_t* entry = styles ? DynamicHairData::GetStyle(data, j) : DynamicHairData::GetVariant(data, j);
        if (entry[styles ? DynamicHairData::StyleStartMark : DynamicHairData::VariantStartMark] != 0) {
            chosen = int32_t(j);
            if (!styles) {
                break;
            }
        }
    }
    return chosen;
}

const uint8_t* Entry(const uint8_t* data, bool styles, int32_t index) {
    if (data == nullptr || index < 0) {
        return nullptr;
    }
    return styles ? DynamicHairData::GetStyle(data, uint32_t(index)) : DynamicHairData::GetVariant(data, uint32_t(index));
}

DynamicHairComponent::Blend FinishedBlend() {
    return DynamicHairComponent::Blend{};
}

} // namespace

void DynamicHairComponent::SetInstanceHooks(const InstanceHooks& hooks) {
    s_hooks = hooks;
}

const DynamicHairComponent::InstanceHooks& DynamicHairComponent::GetInstanceHooks() {
    return s_hooks;
}

DynamicHairComponent::~DynamicHairComponent() {
    ReleaseDrawable();
    m_request.Clear();
}

void DynamicHairComponent::StartUp() {
    static HairAllocQEL s_allocator;
    static HairBufferAllocQEL s_bufferAllocator;
    static HairErrorQEL s_errorHandler;
    HairLibrary::CreateContext(&s_bufferAllocator, &s_allocator, &s_errorHandler);
    s_wind = HairWind{};
}

DynamicHairComponent* DynamicHairComponent::Create(uint64_t handle, const uint8_t* data) {
    DynamicHairComponent* hair = GetPool().Create(handle);
    if (hair == nullptr) {
        return nullptr;
    }
    hair->m_ownerHandle = handle;
    hair->m_data = data;
    hair->m_styleBlend = FinishedBlend();
    hair->m_variantBlend = FinishedBlend();
    const uint32_t zoneId = data != nullptr ? DynamicHairData::Read<uint32_t>(data, DynamicHairData::ZoneId) : 0;
    if (zoneId != 0) {
        hair->m_request.Set(zoneId, true);
    }
    return hair;
}

void* DynamicHairComponent::CreateFromTypeData(Instance* instance, const void* data) {
    return Create(instance->GetHandle(), static_cast<const uint8_t*>(data));
}

Instance* DynamicHairComponent::GetOwnerInstance() const {
    return Instance::FromHandle(m_ownerHandle);
}

Instance* DynamicHairComponent::GetHairInstance() const {
    return Instance::FromHandle(m_hairHandle);
}

Instance* DynamicHairComponent::GetDisposalInstance() const {
    return Instance::FromHandle(m_disposalHandle);
}

// ---- per frame ----

void DynamicHairComponent::UpdateAll() {
    UpdateWind();
    // A birth during the walk may make new hair components: the walk covers the components live at its
    // start (removal is deferred, so none of them goes during the walk).
    Array<DynamicHairComponent*> live;
    for (auto it = GetPool().Begin(); !it.IsEnd(); it.Next()) {
        live.PushBack(it.Get());
    }
    for (uint32_t i = 0; i < live.GetCount(); ++i) {
        live[i]->Update();
    }
}

void DynamicHairComponent::UpdateWind() {
    const float dt = FrameStep(false) / FramesPerSecond;
    s_wind.time += dt;
    s_wind.phase += dt;
    if (s_wind.phase > 3.0f) {
        s_wind.phase -= 3.0f;
    }
    const float period = ((std::sin(TwoPi * s_wind.phase / 3.0f) + 1.0f) * 0.5f + 1.0f) * 2.0f;
    if (s_wind.time > period) {
        s_wind.time -= period;
    }
    const float swing = std::sin(TwoPi * s_wind.time / period) + 1.8f;
    s_wind.gust = (swing > 0.0f ? swing : 0.0f) * GustScale;
}

float DynamicHairComponent::GetGust() {
    return s_wind.gust;
}

float DynamicHairComponent::GetWindTime() {
    return s_wind.time;
}

float DynamicHairComponent::GetWindPhase() {
    return s_wind.phase;
}

void DynamicHairComponent::SpawnHairInstance() {
    Instance* owner = GetOwnerInstance();
    if (owner == nullptr || m_data == nullptr || GetHairInstance() != nullptr || s_hooks.birthHairObject == nullptr) {
        return;
    }
    const uint32_t zoneId = DynamicHairData::Read<uint32_t>(m_data, DynamicHairData::ZoneId);
    Instance* hair = s_hooks.birthHairObject(owner, zoneId, Instance::GetStreamUnitId(owner));
    if (hair == nullptr) {
        return;
    }
    m_hairHandle = hair->GetHandle();
    if (s_hooks.attachHairObject != nullptr) {
        s_hooks.attachHairObject(hair, owner, DynamicHairData::Read<int16_t>(m_data, DynamicHairData::OwnerPoint),
                                 DynamicHairData::Read<int16_t>(m_data, DynamicHairData::HairPoint));
    }
}

void DynamicHairComponent::ReleaseDrawable() {
    if (m_entity != nullptr) {
        m_entity->SetDrawable(nullptr);
        m_entity->SetActive(false);
        if (m_entityScene != nullptr) {
            m_entityScene->DestroyEntity(m_entity);
        }
    }
    delete m_drawable;
    m_entity = nullptr;
    m_entityScene = nullptr;
    m_drawable = nullptr;
}

void DynamicHairComponent::DisposeOf(uint64_t handle) {
    Instance* old = Instance::FromHandle(handle);
    if (old != nullptr && s_hooks.killHairObject != nullptr) {
        s_hooks.killHairObject(old);
    }
}

bool DynamicHairComponent::MakeDrawable(Instance* owner, Instance* hair) {
    Scene* scene = s_hooks.scene != nullptr ? s_hooks.scene() : nullptr;
    SceneEntity* entity = scene != nullptr ? scene->CreateEntity() : nullptr;
    if (entity == nullptr) {
        return false;
    }
    entity->SetName("DynamicHair");
    auto* drawable = new DynamicHairDrawable(hair, owner, m_data, entity);
    drawable->SetDataWords(DynamicHairData::Read<uint32_t>(m_data, DynamicHairData::DrawableWord0),
                           DynamicHairData::Read<uint32_t>(m_data, DynamicHairData::DrawableWord1));
    entity->SetDrawable(drawable);
    entity->SetActive(true);
    m_entity = entity;
    m_entityScene = scene;
    m_drawable = drawable;
    if (m_enabled == 0) {
        drawable->SetEnabled(false);
    }
    return true;
}

void DynamicHairComponent::StepBlend(Blend& blend, int32_t& current, int32_t target, bool styles, float step) {
    if (blend.progress == 1.0f) {
        return;
    }
    // A blend ends on the step that brings it within half a step of the end, so that the rounding of a
    // sum of equal steps never adds a frame: a blend of t seconds ends after 30 t frame steps of 1.0.
    void (DynamicHairDrawable::*show)(const uint8_t*, const uint8_t*, float) =
        styles ? &DynamicHairDrawable::SetStyleBlend : &DynamicHairDrawable::SetVariantBlend;
    const float advance = step * blend.speed;
    blend.progress += advance;
    if (blend.progress > 1.0f || (advance > 0.0f && blend.progress >= 1.0f - 0.5f * advance)) {
        blend.progress = 1.0f;
    }
    if (blend.progress < 1.0f) {
        const float w = blend.easing != 0 ? ApplyEasing(blend.easing, blend.progress) : blend.progress;
        blend.value = w * blend.to + (1.0f - w) * blend.from;
        (m_drawable->*show)(Entry(m_data, styles, target), Entry(m_data, styles, current), blend.value);
        return;
    }
    blend.value = 0.0f;
    (m_drawable->*show)(Entry(m_data, styles, target), nullptr, 0.0f);
    current = target;
}

void DynamicHairComponent::Update() {
    Instance* owner = GetOwnerInstance();
    Instance* hair = GetHairInstance();
    // 1. A removed owner lets its hair instance go (without removing it) and releases the drawable; a hair
    // instance that went by itself takes the drawable with it, and a new one is born.
    if (owner == nullptr || (owner->m_flags & Instance::IF_REMOVED) != 0) {
        m_hairHandle = 0;
        ReleaseDrawable();
        return;
    }
    if (hair == nullptr && m_hairHandle != 0) {
        m_hairHandle = 0;
        ReleaseDrawable();
    }
    if (hair == nullptr && m_data != nullptr && IsZoneLoaded(m_request.GetZoneId(), m_request.GetFlag())) {
        SpawnHairInstance();
        hair = GetHairInstance();
    }
    // 2. The drawable, once the hair instance is there and the owner's cloth is ready.
    if (hair != nullptr && m_drawable == nullptr) {
        if (s_hooks.isClothPending != nullptr && s_hooks.isClothPending(owner)) {
            return;
        }
        if (!MakeDrawable(owner, hair)) {
            return;
        }
        if (m_disposalHandle != 0) {
            DisposeOf(m_disposalHandle);
            m_disposalHandle = 0;
        }
        m_currentStyle = m_targetStyle = StartingIndex(m_data, true);
        m_currentVariant = m_targetVariant = StartingIndex(m_data, false);
        m_styleBlend = FinishedBlend();
        m_variantBlend = FinishedBlend();
        m_drawable->SetStyleBlend(Entry(m_data, true, m_currentStyle), nullptr, 0.0f);
        m_drawable->SetVariantBlend(Entry(m_data, false, m_currentVariant), nullptr, 0.0f);
    }
    // 3.
    if (m_drawable == nullptr || hair == nullptr) {
        return;
    }
    // 4. The hair instance's unit and world matrix, when its bones were rebuilt in this transform pass.
    SceneEntityUpdate update;
    update.flags = SceneEntityUpdate::StateChanged;
    if ((hair->m_flags & Instance::IF_BONES_REBUILT) != 0) {
        if (s_hooks.unitCellGroup != nullptr) {
            m_entity->SetCellGroup(s_hooks.unitCellGroup(Instance::GetStreamUnitId(hair)));
        }
        if (s_hooks.worldMatrix != nullptr) {
            s_hooks.worldMatrix(hair, &update.world);
        } else {
            update.world[3] = hair->m_position;
            update.world[3].w = 1.0f;
        }
        update.flags |= SceneEntityUpdate::Transform;
        m_drawable->SetRootTransform(update.world);
    }
    // 5, 6. The blends advance by the owner's frame step.
    const bool playerTime = (owner->m_flags & (Instance::IF_PLAYER_TIME | Instance::IF_PLAYER)) != 0;
    const float step = FrameStep(playerTime);
    StepBlend(m_styleBlend, m_currentStyle, m_targetStyle, true, step);
    StepBlend(m_variantBlend, m_currentVariant, m_targetVariant, false, step);
    // 7. Reset: always, or only when the hair moved farther than the reset distance (then the style blend
    // starts over from where it stands and ends in one step).
    if (m_resetRequested != 0) {
        if (m_resetOnlyWhenMoved == 0) {
            m_drawable->RequestFrameReset();
        } else if (DynamicHairDrawable::NeedsReset(m_drawable, m_resetDistance)) {
            m_drawable->RequestFrameReset();
            m_styleBlend.from = m_styleBlend.value;
            m_styleBlend.to = 1.0f;
            m_styleBlend.progress = 0.0f;
            m_styleBlend.speed = 1.0f;
        }
        m_resetRequested = 0;
    }
    // 8.
    if (m_windFlag != 0) {
        m_drawable->SetWind(m_windOverride);
        m_windFlag = 0;
    }
    // 9. The owner's state.
    m_drawable->SetPhysicsPose((owner->GetStateFlags() & Instance::ISF_ANCESTOR_PHYSICS_POSE) != 0);
    m_drawable->SetParameter(m_drawableParameter);
    m_drawable->SetDirectionSign(m_mirrored != 0 ? -1.0f : 1.0f);
    // 10. The player's link and value.
    if (s_hooks.playerHairState != nullptr &&
        ((owner->m_flags & Instance::IF_PLAYER) != 0 || owner->IsAttachedBelowPlayer())) {
        bool linked = false;
        float value = 0.0f;
        if (s_hooks.playerHairState(owner, &linked, &value)) {
            m_drawable->SetPlayerLinked(linked);
            m_drawable->SetPlayerValue(value);
        }
    }
    // 11. The entity submits the drawable.
    m_entity->Update(update);
}

// ---- calls through the instance ----

void DynamicHairComponent::FeedMotion(const Vector3& v, Instance* instance) {
    DynamicHairComponent* hair = instance != nullptr ? Instance::GetComponentUnchecked<DynamicHairComponent>(instance) : nullptr;
    if (hair == nullptr) {
        return;
    }
    Vector3 target = v * MotionScale;
    target.w = 0.0f;
    const float length = std::sqrt(LengthSquared(target));
    if (length > MotionScale) {
        target = target * (MotionScale / length);
    }
    const float rate = FrameStep(false) / FramesPerSecond * MotionRate;
    hair->m_motion = hair->m_motion + (target - hair->m_motion) * rate;
}

Vector3 DynamicHairComponent::GetMotionWind(Instance* instance) {
    const DynamicHairComponent* hair =
        instance != nullptr ? Instance::GetComponentUnchecked<DynamicHairComponent>(instance) : nullptr;
    return hair != nullptr ? hair->m_motion * s_wind.gust : Vector3{};
}

void DynamicHairComponent::RequestReset(Instance* instance, bool onlyWhenMoved) {
    ForHairBelow(instance, [onlyWhenMoved](DynamicHairComponent* hair) {
        hair->m_resetRequested = 1;
        hair->m_resetOnlyWhenMoved = onlyWhenMoved ? 1 : 0;
        if (hair->m_entity != nullptr && hair->m_drawable != nullptr) {
            hair->m_drawable->SetPendingReset();
        }
    });
}

void DynamicHairComponent::SetResetDistance(Instance* instance, float distance) {
    const float squared = distance > 0.0f ? distance * distance : DefaultResetDistanceSquared;
    ForHairBelow(instance, [squared](DynamicHairComponent* hair) { hair->m_resetDistance = squared; });
}

void DynamicHairComponent::SetEnabled(Instance* instance, bool enabled) {
    ForHairBelow(instance, [enabled](DynamicHairComponent* hair) {
        hair->m_enabledChanged = 1;
        hair->m_enabled = enabled ? 1 : 0;
        if (hair->m_drawable != nullptr) {
            hair->m_drawable->SetEnabled(enabled);
        }
    });
}

void Instance::SetHairEnabled(Instance* instance, bool enabled) {
    DynamicHairComponent::SetEnabled(instance, enabled);
}

void Instance::SetHairWindRadius(Instance* instance, float radius) {
    DynamicHairComponent::SetResetDistance(instance, radius);
}

// ---- profiles ----

void DynamicHairComponent::StartBlend(Blend& blend, float blendTime, int32_t easing) {
    blend.from = 1.0f;
    blend.to = 0.0f;
    blend.easing = easing;
    blend.progress = 0.0f;
    blend.value = 1.0f;
    blend.speed = 1.0f / (FramesPerSecond * blendTime);
}

void DynamicHairComponent::SetSimulationProfile(int32_t index, float blendTime, int32_t easing) {
    if (m_drawable == nullptr || m_data == nullptr || index == m_targetStyle ||
        uint32_t(index) >= DynamicHairData::GetStyleCount(m_data)) {
        return;
    }
    // A blend time that is not above 0 would make a blend that never ends (or runs backward).
    if (!(blendTime > 0.0f)) {
        SetSimulationProfileNow(index);
        return;
    }
    m_targetStyle = index;
    StartBlend(m_styleBlend, blendTime, easing);
}

void DynamicHairComponent::SetSimulationProfileNow(int32_t index) {
    if (m_drawable == nullptr || m_data == nullptr || uint32_t(index) >= DynamicHairData::GetStyleCount(m_data)) {
        return;
    }
    m_drawable->ApplySimulationProfile(DynamicHairData::GetStyle(m_data, uint32_t(index)));
    m_currentStyle = m_targetStyle = index;
    m_styleBlend = FinishedBlend();
}

void DynamicHairComponent::SetRenderProfile(int32_t index, float blendTime, int32_t easing) {
    if (m_data != nullptr && uint32_t(index) >= DynamicHairData::GetVariantCount(m_data)) {
        ReportFatalError("Hair render profile %d refused: the hair data have %u render profiles", index,
                         DynamicHairData::GetVariantCount(m_data));
        return;
    }
    if (m_drawable == nullptr || m_data == nullptr || index == m_targetVariant) {
        return;
    }
    if (!(blendTime > 0.0f)) {
        SetRenderProfileNow(index);
        return;
    }
    m_targetVariant = index;
    StartBlend(m_variantBlend, blendTime, easing);
}

void DynamicHairComponent::SetRenderProfileNow(int32_t index) {
    if (m_data != nullptr && uint32_t(index) >= DynamicHairData::GetVariantCount(m_data)) {
        ReportFatalError("Hair render profile %d refused: the hair data have %u render profiles", index,
                         DynamicHairData::GetVariantCount(m_data));
        return;
    }
    if (m_drawable == nullptr || m_data == nullptr) {
        return;
    }
    m_drawable->ApplyRenderProfile(DynamicHairData::GetVariant(m_data, uint32_t(index)));
    m_currentVariant = m_targetVariant = index;
    m_variantBlend = FinishedBlend();
}

// ---- hair object and controls ----

bool DynamicHairComponent::SetHairObject(const uint8_t* reference) {
    if (reference == nullptr) {
        reference = m_data != nullptr ? m_data + DynamicHairData::Reference : nullptr;
    }
    const uint32_t zoneId =
        reference != nullptr ? DynamicHairData::Read<uint32_t>(reference, DynamicHairData::ReferenceZoneId) : 0;
    Instance* owner = GetOwnerInstance();
    if (zoneId == 0 || owner == nullptr || !IsZoneLoaded(zoneId, false)) {
        return false;
    }
    if (Instance* current = GetHairInstance()) {
        if (m_drawable != nullptr) {
            m_drawable->MarkForRemoval(current);
        }
        // An earlier hair instance still waiting for its disposal goes now: only one is kept.
        if (m_disposalHandle != 0) {
            DisposeOf(m_disposalHandle);
        }
        m_disposalHandle = current->GetHandle();
        m_hairHandle = 0;
        ReleaseDrawable();
    }
    Instance* hair = s_hooks.birthHairObject != nullptr
                         ? s_hooks.birthHairObject(owner, zoneId, Instance::GetStreamUnitId(owner))
                         : nullptr;
    if (hair != nullptr) {
        m_hairHandle = hair->GetHandle();
        if (s_hooks.attachHairObject != nullptr) {
            s_hooks.attachHairObject(hair, owner,
                                     DynamicHairData::Read<int16_t>(reference, DynamicHairData::ReferenceOwnerPoint),
                                     DynamicHairData::Read<int16_t>(reference, DynamicHairData::ReferenceHairPoint));
        }
        m_enabledChanged = 1;
    }
    return true;
}

void DynamicHairComponent::SetCollisionPlane(const float plane[4], float distance) {
    if (m_drawable != nullptr) {
        m_drawable->SetCollisionPlane(plane, distance);
    }
}

void DynamicHairComponent::ClearCollisionPlane() {
    if (m_drawable != nullptr) {
        m_drawable->ClearCollisionPlane();
    }
}

void DynamicHairComponent::SetLodOverride(int32_t value) {
    if (m_drawable != nullptr) {
        m_drawable->SetLodOverride(value);
    }
}

void DynamicHairComponent::SetWindOverride(const float wind[4]) {
    for (int i = 0; i < 4; ++i) {
        m_windOverride[i] = wind[i];
    }
    m_windFlag = 1;
}

void DynamicHairComponent::RelocateAll(const Vector3& offset) {
    for (auto it = GetPool().Begin(); !it.IsEnd(); it.Next()) {
        DynamicHairComponent* hair = it.Get();
        hair->m_pendingRelocation = hair->m_relocationPending ? hair->m_pendingRelocation + offset : offset;
        hair->m_relocationPending = true;
    }
}
