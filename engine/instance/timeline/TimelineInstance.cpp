#include "engine/instance/timeline/TimelineInstance.h"

#include "engine/instance/HierarchyComponent.h"
#include "engine/instance/Instance.h"
#include "engine/instance/InstanceBirthParams.h"
#include "engine/instance/InstanceServices.h"
#include "engine/instance/timeline/FXATimeline.h"
#include "engine/instance/timeline/TimelineCamera.h"
#include "engine/instance/timeline/TimelineData.h"
#include "engine/instance/timeline/TimelineInstanceServices.h"
#include "engine/instance/timeline/TimelineOwner.h"
#include "engine/instance/timeline/TimelinePlacement.h"
#include "engine/object/NamedValueRef.h"

#include <algorithm>
#include <cstring>

namespace qel {

namespace {

TimelineAnimationServices s_anim;
TimelineActorServices s_actors;
TimelinePlayerServices s_player;

// The timeline manager's list of timeline instances (it owns them).
Array<TimelineInstance*> s_instances;

constexpr float AnimationTicksPerSecond = 3000.0f;
constexpr float FrameSeconds = 1.0f / 30.0f;

float ReadSetting(const uint8_t* settings, uint32_t offset) {
    return settings != nullptr ? ReadTimelineField<float>(settings, offset) : 0.0f;
}

uint8_t SettingFlags(const uint8_t* settings) {
    return settings != nullptr ? settings[ActorSettings_Flags] : 0;
}

// The animation ID of a key's animation reference, resolved first while it shows 0xFFFF.
uint16_t ResolveKeyAnimation(const uint8_t* keyData) {
    auto* ref = const_cast<uint8_t*>(ReadTimelineField<const uint8_t*>(keyData, EffectKeyData_AnimationRef));
    if (ref == nullptr) {
        return 0xFFFF;
    }
    uint16_t id = ReadTimelineField<uint16_t>(ref, 2);
    if (id == 0xFFFF && s_anim.resolveAnimation != nullptr) {
        id = s_anim.resolveAnimation(ref);
    }
    return id;
}

void SetInstanceValue(Instance* instance, const char* name, float value) {
    NamedValueRef ref;
    ref.Init(NamedValueRef::Kind_Instance, Symbol::FromName(name), instance->GetHandle()).SetFloat(value);
}

} // namespace

void SetTimelineAnimationServices(const TimelineAnimationServices& services) {
    s_anim = services;
}
const TimelineAnimationServices& GetTimelineAnimationServices() {
    return s_anim;
}
void SetTimelineActorServices(const TimelineActorServices& services) {
    s_actors = services;
}
const TimelineActorServices& GetTimelineActorServices() {
    return s_actors;
}
void SetTimelinePlayerServices(const TimelinePlayerServices& services) {
    s_player = services;
}
const TimelinePlayerServices& GetTimelinePlayerServices() {
    return s_player;
}

float SampleBlendCurve(const uint8_t samples[20], float fraction) {
    const float position = fraction * float(ActorSettings_CurveSamples - 1);
    if (!(position < float(ActorSettings_CurveSamples - 1))) {
        return float(samples[ActorSettings_CurveSamples - 1]) * (1.0f / 255.0f);
    }
    const float clamped = position > 0.0f ? position : 0.0f;
    const auto lower = uint32_t(clamped);
    const float t = clamped - float(lower);
    const float a = samples[lower];
    const float b = samples[lower + 1];
    return (a + (b - a) * t) * (1.0f / 255.0f);
}

// ---- Life ----------------------------------------------------------------------------------------------

TimelineInstance::TimelineInstance(uint64_t uniqueId, TimelinePlacement* placement)
    : m_placement(placement), m_uniqueId(uniqueId) {
    m_layerB.index = 1;
    if (m_placement != nullptr) {
        m_placement->GetMachine().AddListener(this);
        m_placement->GetMachine().AddDelegate(this);
    }
}

TimelineInstance::~TimelineInstance() {
    if (m_placement != nullptr) {
        m_placement->GetMachine().RemoveListener(this);
        m_placement->GetMachine().RemoveDelegate(this);
        m_placement = nullptr;
    }
    ReleaseControl(false, false);
    if ((m_flags & Flag_Spawned) != 0 && s_actors.hideAndRemove != nullptr) {
        if (Instance* instance = Instance::FromHandle(m_controlledHandle)) {
            s_actors.hideAndRemove(instance);
        }
    }
    m_names = Array<uint32_t>();
    SetLayerAnimation(m_layerA, 0xFFFF);
    SetLayerAnimation(m_layerB, 0xFFFF);
}

void TimelineInstance::AttachToPlacement(TimelinePlacement* placement) {
    if (m_placement != nullptr || placement == nullptr) {
        return;
    }
    m_placement = placement;
    m_placement->GetMachine().AddListener(this);
    m_placement->GetMachine().AddDelegate(this);
}

void TimelineInstance::AddName(uint32_t hash) {
    if (!HasName(hash)) {
        m_names.PushBack(hash);
    }
}

bool TimelineInstance::HasName(uint32_t hash) const {
    return std::find(m_names.begin(), m_names.end(), hash) != m_names.end();
}

Instance* TimelineInstance::Controlled() const {
    return Instance::FromHandle(m_controlledHandle);
}

Instance* TimelineInstance::GetActorInstance() const {
    if (Instance* replaced = Instance::FromHandle(m_replacedHandle)) {
        return replaced;
    }
    return Controlled();
}

bool TimelineInstance::IsPlayer(const Instance* instance) const {
    return instance != nullptr && (instance->m_flags & Instance::IF_PLAYER) != 0;
}

bool TimelineInstance::IsPlayerOrNpc(const Instance* instance) const {
    return IsPlayer(instance) || Instance::GetNpcComponent(instance) != nullptr;
}

bool TimelineInstance::DrivesCamera() const {
    return m_placement != nullptr && GetTimelineCamera().GetPlacement() == m_placement;
}

void TimelineInstance::SetLayerAnimation(Layer& layer, uint16_t animationId) {
    if (layer.animationId == animationId) {
        return;
    }
    if (layer.animationId != 0xFFFF && s_anim.releaseAnimation != nullptr) {
        s_anim.releaseAnimation(layer.animationId);
    }
    layer.animationId = animationId;
    if (animationId != 0xFFFF && s_anim.addRefAnimation != nullptr) {
        s_anim.addRefAnimation(animationId);
    }
}

void TimelineInstance::Detach() {
    if (m_placement == nullptr) {
        return;
    }
    // The current layer keeps its position on its own clock.
    if ((m_flags & Flag_InteractionMode) == 0 && Controlled() != nullptr) {
        if (Layer* layer = CurrentLayer()) {
            layer->startTime -= m_placement->GetCurrentTime();
        }
    }
    m_placement->GetMachine().RemoveListener(this);
    m_placement->GetMachine().RemoveDelegate(this);
    m_names.Resize(0);
    m_placement = nullptr;
}

void TimelineInstance::OnMachineDestroyed() {
    Detach();
}

TimelineInstance::Layer* TimelineInstance::CurrentLayer() {
    switch (m_layerState) {
    case Layer_A:
    case Layer_FadingToA:
        return &m_layerA;
    case Layer_B:
    case Layer_FadingToB:
        return &m_layerB;
    default:
        return nullptr;
    }
}

void TimelineInstance::ResolveLayers() {
    m_layerA.graph = m_layerB.graph = nullptr;
    m_layerA.node = m_layerB.node = nullptr;
    Instance* instance = Controlled();
    if (instance == nullptr || s_anim.findLayer == nullptr) {
        return;
    }
    const bool alternative = (m_flags & Flag_InteractionMode) != 0;
    m_layerA.node = s_anim.findLayer(instance, 0, alternative, &m_layerA.graph);
    m_layerB.node = s_anim.findLayer(instance, 1, alternative, &m_layerB.graph);
}

// ---- Loading and start -------------------------------------------------------------------------------

void TimelineInstance::UpdateLoading(TimelineStatus& status) {
    if (Controlled() != nullptr) {
        return;
    }
    if (m_uniqueId == 0) {
        Detach();
        return;
    }
    Instance* instance = Instance::FindByUniqueID(m_uniqueId);
    if (instance == nullptr) {
        const TimelineActorPlacement where =
            s_actors.actorPlacement != nullptr ? s_actors.actorPlacement(m_uniqueId) : TimelineActorPlacement::Missing;
        if (where == TimelineActorPlacement::Loading) {
            status.flags &= uint8_t(~TimelineStatus::Flag_Loaded); // the timeline waits for its actor
            return;
        }
        if (where == TimelineActorPlacement::Missing) {
            Detach();
            return;
        }
        if ((m_flags & Flag_Spawned) != 0) {
            return;
        }
        instance = s_actors.birthActor != nullptr ? s_actors.birthActor(m_uniqueId) : nullptr;
        if (instance == nullptr) {
            Detach();
            return;
        }
        instance->MarkWorldState();
        m_flags |= Flag_Spawned;
    }
    if ((instance->m_flags & Instance::IF_REMOVED) != 0) {
        Detach();
        return;
    }
    m_controlledHandle = instance->GetHandle();
}

void TimelineInstance::OnStart() {
    Instance* instance = Controlled();
    if (instance == nullptr || m_placement == nullptr) {
        Detach();
        return;
    }
    m_flags &= uint8_t(~Flag_StoppedBySkip);
    m_endTime = -1.0f;

    // The end of this actor's animations.
    bool any = false;
    if (const uint8_t* effectKeys = m_placement->GetEffectKeyRecord()) {
        const uint8_t* key = ReadTimelineField<const uint8_t*>(effectKeys, EffectKeyRecord_Keys);
        for (; key != nullptr; key += EffectKey_Size) {
            const uint16_t flags = ReadTimelineField<uint16_t>(key, EffectKey_Flags);
            if (flags == EffectKeyFlags_End) {
                break;
            }
            const uint8_t* data = ReadTimelineField<const uint8_t*>(key, EffectKey_Data);
            if ((flags & EffectKeyFlags_Disabled) != 0 || (flags & EffectKeyFlags_KindMask) != 4 ||
                data == nullptr || ReadTimelineField<uint16_t>(data, 0) != EffectKeyDataType_Animation ||
                !HasName(TimelineNameHash(ReadTimelineField<const char*>(data, EffectKeyData_ActorName)))) {
                continue;
            }
            const uint16_t animation = ResolveKeyAnimation(data);
            if (animation == 0xFFFF) {
                continue;
            }
            const float frames = s_anim.animationFrames != nullptr ? s_anim.animationFrames(animation) : 0.0f;
            m_endTime = std::max(m_endTime, (float(ReadTimelineField<int16_t>(key, EffectKey_Frame)) + frames) /
                                                FXATimeline::FramesPerSecond);
            any = true;
        }
    }
    if (!any) {
        m_endTime = m_placement->GetDuration();
        return;
    }
    if (m_layerA.node != nullptr) {
        return;
    }

    // An instance that cannot animate is stood in for by a substitute that carries it.
    if (s_anim.hasAnimComponent == nullptr || !s_anim.hasAnimComponent(instance)) {
        Instance* player = GetLocalPlayerInstance(0);
        const uint16_t objectId =
            ReadTimelineField<uint16_t>(m_placement->GetEffectKeyRecord(), EffectKeyRecord_SubstituteObject);
        Instance* substitute =
            s_actors.birthSubstitute != nullptr
                ? s_actors.birthSubstitute(objectId, player != nullptr ? Instance::GetStreamUnitId(player) : 0,
                                           instance->GetUniqueID())
                : nullptr;
        if (substitute != nullptr) {
            substitute->MarkWorldState();
            substitute->SetPosition(instance->m_position);
            Quat rotation;
            instance->GetRotationQuat(&rotation);
            substitute->SetRotation(rotation);
            if (instance->m_hierarchy != nullptr) {
                instance->m_hierarchy->Detach();
            } else {
                HierarchyComponent::Create(instance->GetHandle());
            }
            if (substitute->m_hierarchy == nullptr) {
                HierarchyComponent::Create(substitute->GetHandle());
            }
            if (instance->m_hierarchy != nullptr) {
                instance->m_hierarchy->AttachTo(substitute, AttachKind_Bone, 0, AttachKind_Bone, 0);
            }
            m_replacedHandle = instance->GetHandle();
            m_controlledHandle = substitute->GetHandle();
            instance = substitute;
        }
    }

    if (IsPlayerOrNpc(instance)) {
        ResolveLayers();
        return;
    }
    const bool interaction = m_placement->GetOwner() != nullptr && m_placement->GetOwner()->properties.interactionMode;
    NamedValueRef useTimeline;
    useTimeline.Init(NamedValueRef::Kind_Instance, Symbol::FromName("interactable_use_timeline"), instance->GetHandle())
        .SetBool(interaction);
    if (s_anim.setGraphInput != nullptr) {
        s_anim.setGraphInput(instance, "interactable_use_timeline", interaction);
    }
    if (s_anim.restartGraph != nullptr) {
        s_anim.restartGraph(instance);
    }
    ResolveLayers();
}

// ---- Animation -------------------------------------------------------------------------------------------

void TimelineInstance::PlayAnimation(TimelinePlacement* placement, const uint8_t* keyData, float frame) {
    Instance* instance = Controlled();
    if (instance == nullptr || placement == nullptr || placement != m_placement || keyData == nullptr) {
        return;
    }
    m_settings = ReadTimelineField<const uint8_t*>(keyData, EffectKeyData_ActorSettings);
    TakeControl();
    ResolveLayers();

    const bool toB = m_layerB.node != nullptr && (m_layerState == Layer_A || m_layerState == Layer_FadingToA);
    Layer& target = toB ? m_layerB : m_layerA;
    Layer& other = toB ? m_layerA : m_layerB;
    if (target.node == nullptr || s_anim.isLayerActive == nullptr || !s_anim.isLayerActive(target.node)) {
        Detach();
        return;
    }
    SetLayerAnimation(target, ResolveKeyAnimation(keyData));
    target.startTime = frame / FXATimeline::FramesPerSecond;
    target.localTime = 0.0f;
    if (s_anim.bindAnimation != nullptr) {
        s_anim.bindAnimation(target.node, target.animationId);
    }
    if (s_anim.enableLayer != nullptr) {
        s_anim.enableLayer(target.node, true);
        if (other.node != nullptr) {
            s_anim.enableLayer(other.node, false);
        }
    }
    if (s_anim.restartLayer != nullptr) {
        s_anim.restartLayer(target.node, 0.0f);
    }
    Matrix root;
    instance->GetWorldMatrix(&root);
    const TimelineOwner* owner = m_placement->GetOwner();
    if (owner != nullptr && owner->properties.placeRelative) {
        Matrix anchor = m_placement->GetOrigin();
        if (Instance* anchorInstance = m_instanceRef.GetInstance()) {
            anchorInstance->GetWorldMatrix(&anchor);
        }
        Matrix key;
        std::memcpy(&key, keyData + EffectKeyData_Matrix, sizeof(key));
        MatrixMultiply(root, anchor, key);
    }
    if (s_anim.setLayerRoot != nullptr) {
        s_anim.setLayerRoot(target.node, root);
    }
    if ((SettingFlags(m_settings) & ActorSetting_BlendIn) != 0 &&
        (m_placement->GetFlags() & TimelinePlacement::Flag_Wrapped) == 0 && s_anim.restartLayer != nullptr) {
        s_anim.restartLayer(target.node, ReadSetting(m_settings, ActorSettings_AnimationBlendTime));
    }
    m_blendElapsed = 0.0f;
    if (toB) {
        m_layerState = m_blendWeight == 1.0f ? Layer_B : Layer_FadingToB;
    } else {
        m_layerState = m_blendWeight == 0.0f ? Layer_A : Layer_FadingToA;
    }
}

void TimelineInstance::WriteBlendWeight() {
    if (Instance* instance = Controlled()) {
        SetInstanceValue(instance,
                         (m_flags & Flag_InteractionMode) != 0 ? "cinematic_in_interactable_blend_weight"
                                                                : "cinematic_blend_weight",
                         m_blendWeight);
    }
}

void TimelineInstance::CrossFade(float dt) {
    if (m_layerState != Layer_FadingToA && m_layerState != Layer_FadingToB) {
        return;
    }
    const bool toA = m_layerState == Layer_FadingToA;
    const float blendTime = ReadSetting(m_settings, ActorSettings_BlendTime);
    m_blendElapsed += dt;
    if (m_blendElapsed >= blendTime || (SettingFlags(m_settings) & ActorSetting_BlendIn) == 0) {
        m_blendWeight = toA ? 0.0f : 1.0f;
        m_blendElapsed = 0.0f;
        m_layerState = toA ? Layer_A : Layer_B;
    } else {
        const float curve = SampleBlendCurve(m_settings + ActorSettings_Curve, m_blendElapsed / blendTime);
        m_blendWeight = toA ? 1.0f - curve : curve;
        // The layer being faded out keeps running under the new one.
        Layer& fading = toA ? m_layerB : m_layerA;
        fading.localTime += dt;
        if (fading.node != nullptr && s_anim.evaluateLayer != nullptr) {
            s_anim.evaluateLayer(fading.node, fading.localTime * AnimationTicksPerSecond);
        }
    }
    WriteBlendWeight();
}

void TimelineInstance::AnimateFrame() {
    float dt = m_placement->GetCurrentTime() - m_placement->GetPreviousTime();
    const float duration = m_placement->GetDuration();
    while (dt < 0.0f && duration > 0.0f) {
        dt += duration;
    }
    if (dt < 0.0f) {
        dt = 0.0f;
    }
    CrossFade(dt);

    if (Layer* layer = CurrentLayer()) {
        layer->localTime = std::max(0.0f, m_placement->GetCurrentTime() - layer->startTime);
        if (layer->node != nullptr) {
            if (DrivesCamera()) {
                const uint8_t cut = GetTimelineCamera().GetFlags();
                if (s_anim.setCameraCutFlags != nullptr) {
                    s_anim.setCameraCutFlags(layer->node,
                                             uint8_t(cut & (TimelineCamera::Flag_Cut | TimelineCamera::Flag_CutCrossed)));
                }
                Instance* instance = Controlled();
                if ((cut & TimelineCamera::Flag_LastCut) != 0 && (SettingFlags(m_settings) & ActorSetting_GravitySticky) != 0 &&
                    IsPlayer(instance)) {
                    NamedValueRef sticky;
                    sticky.Init(NamedValueRef::Kind_Instance, Symbol::FromName("player_gravitysticky_forced"),
                                instance->GetHandle())
                        .SetBool(true);
                }
            }
            if (s_anim.evaluateLayer != nullptr) {
                s_anim.evaluateLayer(layer->node, layer->localTime * AnimationTicksPerSecond);
            }
        }
    }
    ApplyAutomaticRelease();
}

void TimelineInstance::UpdatePlaying(TimelineStatus&) {
    if ((m_flags & Flag_InControl) == 0 && !(m_endTime > m_placement->GetCurrentTime())) {
        Detach();
        return;
    }
    if ((m_flags & Flag_InControl) != 0) {
        SyncPlayerCollision();
    }
    AnimateFrame();
}

void TimelineInstance::UpdateSkipping(TimelineStatus& status) {
    if (status.requested == TimelineState_Skipping) {
        UpdatePlaying(status);
    }
}

void TimelineInstance::OnTimeChanged(TimelineStatus& status) {
    if (m_placement == nullptr || Controlled() == nullptr || CurrentLayer() == nullptr) {
        return;
    }
    if (s_anim.restartLayer != nullptr) {
        for (Layer* layer : {&m_layerA, &m_layerB}) {
            if (layer->node != nullptr) {
                s_anim.restartLayer(layer->node, 0.0f);
            }
        }
    }
    UpdatePlaying(status);
}

void TimelineInstance::OnStop(bool skipped) {
    if ((m_flags & Flag_InControl) != 0) {
        if (skipped) {
            // The actor is left at the end pose of its animation.
            if (Layer* layer = CurrentLayer()) {
                const float frames =
                    s_anim.animationFrames != nullptr && layer->animationId != 0xFFFF
                        ? s_anim.animationFrames(layer->animationId)
                        : 0.0f;
                layer->localTime = frames / FXATimeline::FramesPerSecond;
                if (layer->node != nullptr && s_anim.evaluateLayer != nullptr) {
                    s_anim.evaluateLayer(layer->node, layer->localTime * AnimationTicksPerSecond);
                }
            }
            m_flags |= Flag_StoppedBySkip;
            m_layerState = Layer_None;
        } else if (m_placement != nullptr && m_placement->GetOwner() != nullptr &&
                   m_placement->GetOwner()->properties.cinematic &&
                   m_placement->GetOwner()->properties.releaseWithCamera) {
            ReleaseControl(false, true);
        }
    }
    Detach();
}

void TimelineInstance::ReleaseInstance(uint64_t uniqueId) {
    Instance* instance = Controlled();
    if (instance != nullptr && instance->GetUniqueID() == uniqueId) {
        ReleaseControl(false, false);
    }
}

void TimelineInstance::OnUnitShifted(uint32_t unitId, const float offset[3]) {
    Instance* instance = Controlled();
    Layer* layer = CurrentLayer();
    if (instance != nullptr && layer != nullptr && layer->node != nullptr &&
        Instance::GetStreamUnitId(instance) == unitId && s_anim.shiftLayerRoot != nullptr) {
        s_anim.shiftLayerRoot(layer->node, offset);
    }
}

bool TimelineInstance::UpdateDetached(float frameSeconds) {
    if ((m_flags & Flag_InControl) != 0) {
        ReleaseControl((m_flags & Flag_StoppedBySkip) != 0, false);
    }
    Layer* layer = CurrentLayer();
    if ((m_flags & Flag_Spawned) != 0 || Controlled() == nullptr || layer == nullptr || layer->node == nullptr ||
        s_anim.isLayerActive == nullptr || !s_anim.isLayerActive(layer->node)) {
        return false;
    }
    layer->localTime += frameSeconds;
    // Its animation has ended: nothing is left to play.
    const float frames =
        s_anim.animationFrames != nullptr && layer->animationId != 0xFFFF ? s_anim.animationFrames(layer->animationId) : 0.0f;
    if (layer->localTime >= frames / FXATimeline::FramesPerSecond) {
        return false;
    }
    if (s_anim.evaluateLayer != nullptr) {
        s_anim.evaluateLayer(layer->node, layer->localTime * AnimationTicksPerSecond);
    }
    return true;
}

// ---- The manager's list ---------------------------------------------------------------------------------

TimelineInstance* FindOrCreateTimelineInstance(uint64_t uniqueId, TimelinePlacement* placement) {
    for (TimelineInstance* instance : s_instances) {
        if (instance->GetUniqueId() == uniqueId) {
            if (instance->GetPlacement() == nullptr) {
                instance->AttachToPlacement(placement);
            }
            return instance;
        }
    }
    auto* created = new TimelineInstance(uniqueId, placement);
    s_instances.PushBack(created);
    return created;
}

TimelineInstance* FindTimelineInstance(const char* name, TimelinePlacement* placement) {
    if (name == nullptr) {
        return nullptr;
    }
    const uint32_t hash = TimelineNameHash(name);
    for (TimelineInstance* instance : s_instances) {
        if (instance->GetPlacement() == placement && instance->HasName(hash)) {
            return instance;
        }
    }
    return nullptr;
}

void UpdateTimelineInstances() {
    const float frameSeconds = s_actors.frameMs != nullptr ? float(s_actors.frameMs()) * 0.001f : 0.0f;
    for (uint32_t i = 0; i < s_instances.GetCount();) {
        TimelineInstance* instance = s_instances[i];
        if (instance->GetPlacement() != nullptr || instance->UpdateDetached(frameSeconds)) {
            ++i;
            continue;
        }
        s_instances.EraseRange(s_instances.begin() + i, s_instances.begin() + i + 1);
        delete instance;
    }
}

void ClearTimelineInstances() {
    Array<TimelineInstance*> instances = std::move(s_instances);
    s_instances = Array<TimelineInstance*>();
    for (TimelineInstance* instance : instances) {
        delete instance;
    }
}

uint32_t GetTimelineInstanceCount() {
    return s_instances.GetCount();
}

Instance* GetLocalPlayerInstance(uint32_t index) {
    return s_actors.localPlayer != nullptr ? s_actors.localPlayer(index) : nullptr;
}

namespace {

// The animation key of an instance's effect keys plays on the placement's timeline instance of its actor.
void PlayTimelineAnimationKey(Instance* instance, const uint8_t* keyData, float frame) {
    TimelinePlacement* placement =
        instance != nullptr ? Instance::GetComponentUnchecked<TimelinePlacement>(instance) : nullptr;
    if (placement == nullptr || keyData == nullptr || ResolveKeyAnimation(keyData) == 0xFFFF) {
        return;
    }
    if (TimelineInstance* actor =
            FindTimelineInstance(ReadTimelineField<const char*>(keyData, EffectKeyData_ActorName), placement)) {
        actor->PlayAnimation(placement, keyData, frame);
    }
}

} // namespace

void ConnectTimelineInstancesToInstances() {
    InstanceServiceHooks hooks = GetInstanceServiceHooks();
    hooks.playTimelineAnimation = &PlayTimelineAnimationKey;
    SetInstanceServiceHooks(hooks);
    // Substitutes are born as objects of the effect-key record's object ID.
    TimelineActorServices actors = GetTimelineActorServices();
    if (actors.birthSubstitute == nullptr) {
        actors.birthSubstitute = [](uint16_t objectId, uint32_t unitId, uint64_t) {
            ObjectInstanceBirthParams params(objectId, int32_t(unitId));
            return params.Birth();
        };
    }
    // A substitute or spawned actor that is done leaves the world the instance's own way.
    if (actors.hideAndRemove == nullptr) {
        actors.hideAndRemove = &Instance::HideAndRemove;
    }
    SetTimelineActorServices(actors);
}

} // namespace qel
