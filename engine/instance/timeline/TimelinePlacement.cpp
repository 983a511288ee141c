#include "engine/instance/timeline/TimelinePlacement.h"

#include "engine/core/LogChannel.h"
#include "engine/core/event/EventSystem.h"
#include "engine/core/string/SharedString.h"
#include "engine/files/resolve/RIRDataSection.h"
#include "engine/fx/GlobalRamps.h"
#include "engine/fx/MovieManager.h"
#include "engine/instance/Instance.h"
#include "engine/instance/InstanceBirthParams.h"
#include "engine/instance/InstanceServices.h"
#include "engine/instance/timeline/AGTimeline.h"
#include "engine/instance/timeline/FXATimeline.h"
#include "engine/instance/timeline/TimelineCamera.h"
#include "engine/instance/timeline/TimelineData.h"
#include "engine/instance/timeline/TimelineInstance.h"
#include "engine/instance/timeline/TimelineServices.h"
#include "engine/object/ObjectZone.h"

#include <cmath>
#include <cstring>
#include <string>

namespace qel {

namespace {

constexpr int32_t SkipFadeEntry = 10;
constexpr int32_t AltSkipFadeEntry = 4;
constexpr float SyncSoundWindow = 0.2f;    // a sync sound is taken only this early in the timeline
constexpr float SyncCorrection = 0.05f;    // part of the drift corrected per frame after the first snap
constexpr double FirstFrameMs = 33.333332; // the first advance adds about one 30 Hz frame

TimelineServices s_services;
TimelineUiServices s_ui;

uint32_t ClockMs() {
    return s_services.clockMs != nullptr ? s_services.clockMs() : 0;
}

bool Query(bool (*query)()) {
    return query != nullptr && query();
}

void Broadcast(const char* name) {
    if (EventSystem* events = EventSystem::Get()) {
        const EventId id = EventSystem::GetEventId(name);
        events->BroadcastEvent(&id, nullptr, 0, nullptr, 0);
    }
}

// The effect-key record of a RIR id and the size of its data; null when it is absent or not resolved.
const uint8_t* FindEffectKeys(uint32_t rirId, size_t& size) {
    if (rirId == 0) {
        return nullptr;
    }
    const auto* data = static_cast<const uint8_t*>(RIRDataSection::GetData(int32_t(rirId), true));
    size = data != nullptr ? RIRDataSection::GetDataSize(int32_t(rirId)) : 0;
    return data;
}

} // namespace

void SetTimelineServices(const TimelineServices& services) {
    s_services = services;
}
const TimelineServices& GetTimelineServices() {
    return s_services;
}
void SetTimelineUiServices(const TimelineUiServices& services) {
    s_ui = services;
}
const TimelineUiServices& GetTimelineUiServices() {
    return s_ui;
}

// ---- Creation and destruction -------------------------------------------------------------------------

TimelinePlacement* TimelinePlacement::Create(Instance* instance, const uint8_t* placementRecord) {
    if (instance == nullptr || placementRecord == nullptr) {
        return nullptr;
    }
    const uint8_t* data = ReadTimelineField<const uint8_t*>(placementRecord, TimelinePlacementRecord_Data);
    if (data == nullptr) {
        return nullptr;
    }
    size_t effectKeysSize = 0;
    const uint8_t* effectKeys =
        FindEffectKeys(ReadTimelineField<uint32_t>(data, TimelineData_EffectKeyRirId), effectKeysSize);
    if (effectKeys != nullptr) {
        std::string error;
        if (!CheckEffectKeyRecord(effectKeys, effectKeys, effectKeysSize, &error)) {
            ReportFatalError("Damaged timeline: %s", error.c_str());
            return nullptr;
        }
    }
    if (effectKeys == nullptr && ReadTimelineField<uint32_t>(data, TimelineData_TrackCount) == 0) {
        return nullptr; // nothing to play
    }
    TimelinePlacement* placement = PooledComponent<TimelinePlacement>::Create(instance->GetHandle());
    if (placement != nullptr) {
        placement->Init(instance, placementRecord, effectKeys);
    }
    return placement;
}

TimelinePlacement* TimelinePlacement::Create(Instance* instance, const uint8_t* placementRecord,
                                             const uint8_t* dataBegin, size_t dataSize) {
    if (placementRecord == nullptr) {
        return nullptr;
    }
    std::string error;
    const uint8_t* data = ReadTimelineField<const uint8_t*>(placementRecord, TimelinePlacementRecord_Data);
    if (data != nullptr && !CheckTimelineData(data, dataBegin, dataSize, &error)) {
        ReportFatalError("Damaged timeline: %s", error.c_str());
        return nullptr;
    }
    return Create(instance, placementRecord);
}

void TimelinePlacement::Destroy(Instance* instance) {
    if (instance == nullptr || Instance::FromHandle(instance->GetHandle()) != instance) {
        return;
    }
    if (Instance::GetComponentUnchecked<TimelinePlacement>(instance) != nullptr) {
        PooledComponent<TimelinePlacement>::Remove(uint32_t(instance->GetHandle()));
    }
}

void TimelinePlacement::Init(Instance* instance, const uint8_t* placementRecord, const uint8_t* effectKeys) {
    m_record = placementRecord;
    m_timelineData = ReadTimelineField<const uint8_t*>(placementRecord, TimelinePlacementRecord_Data);
    m_effectKeys = effectKeys;
    m_instance = instance;
    Reset();
    m_machine.AddListener(this);
    m_machine.AddDelegate(this);
    // The effect-key timeline.
    if (effectKeys != nullptr) {
        m_effectKeyTimeline = new FXATimeline(effectKeys, this);
    }
    // Action-graph timeline.
    m_agTimeline = new AGTimeline(this);
}

TimelinePlacement::~TimelinePlacement() {
    const TimelineStateId state = m_machine.GetStateId();
    if (state == TimelineState_Playing || state == TimelineState_Paused || state == TimelineState_Skipping) {
        OnStop(state == TimelineState_Skipping);
    }
    m_machine.RemoveListener(this);
    m_machine.RemoveDelegate(this);
    // The effect-key timeline.
    delete m_effectKeyTimeline;
    m_effectKeyTimeline = nullptr;
    // Action-graph timeline.
    delete m_agTimeline;
    m_agTimeline = nullptr;
    ReleaseSyncSound();
}

// ---- State ---------------------------------------------------------------------------------------------

float TimelinePlacement::GetDuration() const {
    return m_timelineData != nullptr ? ReadTimelineField<float>(m_timelineData, TimelineData_Duration) : 0.0f;
}

bool TimelinePlacement::IsSkippableCinematic() const {
    return m_owner != nullptr && m_owner->properties.cinematic && m_owner->properties.skippable;
}

void TimelinePlacement::ReleaseSyncSound() {
    if (m_syncSound != nullptr && s_services.releaseSoundPlay != nullptr) {
        s_services.releaseSoundPlay(m_syncSound);
    }
    m_syncSound = nullptr;
}

void TimelinePlacement::Reset() {
    ReleaseSyncSound();
    m_flags = 0;
    m_owner = nullptr;
    m_skipStartMs = 0;
    m_promptTime = 0.0f;
    m_lastSyncFrame = 0;
    m_holdFrames = 0;
    m_skipWidgetId = -1;
    m_loopCount = 1;
    m_previousTime = 0.0f;
    m_currentTime = 0.0f;
    m_lastTickMs = 0;
    m_origin = Matrix::Identity();
}

void TimelinePlacement::SetSyncSound(TimelineSoundPlay* play) {
    if (play == nullptr) {
        return;
    }
    if (m_previousTime <= SyncSoundWindow) {
        ReleaseSyncSound();
        m_syncSound = play;
    } else if (s_services.releaseSoundPlay != nullptr) {
        s_services.releaseSoundPlay(play);
    }
}

void TimelinePlacement::OnEnterNone() {
    Reset();
}

void TimelinePlacement::OnEnterLoading(TimelineOwner* owner) {
    m_owner = owner;
    m_loopCount = owner != nullptr ? owner->loopCount : 1;
    m_origin = Matrix::Identity();
    Vector3 offset;
    if (s_services.getUnitWorldOffset != nullptr &&
        s_services.getUnitWorldOffset(Instance::GetStreamUnitId(m_instance), offset)) {
        m_origin[3] = Vector3{offset.x, offset.y, offset.z, 1.0f};
    }
    if (owner == nullptr || owner->anchorUniqueId == 0) {
        return;
    }
    if (Instance* anchor = Instance::FindByUniqueID(owner->anchorUniqueId)) {
        if (anchor->GetBoneMatrices() == nullptr) {
            anchor->UpdateTransforms(false);
        }
        if (const Matrix* bones = anchor->GetBoneMatrices()) {
            m_origin = bones[0];
        }
    }
}

void TimelinePlacement::UpdateLoading(TimelineStatus& status) {
    status.flags |= TimelineStatus::Flag_Loaded;
    if (MovieManager::Get().IsPlaying() || Query(s_services.isLevelUnloading)) {
        status.flags &= uint8_t(~TimelineStatus::Flag_Loaded);
    }
}

void TimelinePlacement::OnExitLoaded() {
    if (m_owner == nullptr || !m_owner->properties.cinematic || m_effectKeys == nullptr ||
        ReadTimelineField<uint32_t>(m_effectKeys, EffectKeyRecord_CameraFlag) != 1) {
        return;
    }
    // Timeline camera.
    GetTimelineCamera().Attach(this);
    Broadcast("evCinematicStarted");
}

void TimelinePlacement::OnStart() {
    if (m_owner != nullptr && m_owner->properties.cinematic) {
        StartCinematicUi();
        if (s_services.setWorldStreamingSwitch != nullptr) {
            s_services.setWorldStreamingSwitch(m_owner->properties.worldSwitchDuring);
        }
    }
    m_previousTime = m_currentTime;
    m_lastTickMs = uint32_t(int64_t(double(ClockMs()) - FirstFrameMs));
}

void TimelinePlacement::StartCinematicUi() {
    if (m_owner->properties.skippable && s_ui.setMenusAllowed != nullptr) {
        s_ui.setMenusAllowed(false);
    }
    if (s_ui.closeInventoryWidget != nullptr) {
        s_ui.closeInventoryWidget();
    }
    if (s_ui.setHudSuppressed != nullptr) {
        s_ui.setHudSuppressed(true, 0.0f);
    }
    if (m_skipWidgetId == -1 && s_ui.createSkipWidget != nullptr) {
        m_skipWidgetId = s_ui.createSkipWidget();
    }
    if (m_skipWidgetId != -1 && s_ui.openWidget != nullptr) {
        s_ui.openWidget(m_skipWidgetId);
    }
}

void TimelinePlacement::EndCinematicUi() {
    if (m_skipWidgetId != -1 && s_ui.closeWidget != nullptr) {
        s_ui.closeWidget(m_skipWidgetId);
    }
    m_skipWidgetId = -1;
    if (m_owner->properties.skippable) {
        if (s_ui.setMenusAllowed != nullptr) {
            s_ui.setMenusAllowed(true);
        }
        if (s_ui.blockMenus != nullptr) {
            s_ui.blockMenus(MenuBlockSeconds);
        }
    }
    if (s_ui.setHudSuppressed != nullptr) {
        s_ui.setHudSuppressed(false, m_owner->properties.endFadeTime);
    }
}

void TimelinePlacement::UpdatePlaying(TimelineStatus& status) {
    if (IsSkippableCinematic()) {
        HandleSkip(status);
    }
    AdvanceClock(status);
}

void TimelinePlacement::ShowMessage(uint8_t flag, bool shown) {
    if (((m_flags & flag) != 0) == shown) {
        return;
    }
    m_flags = shown ? uint8_t(m_flags | flag) : uint8_t(m_flags & ~flag);
    if (m_skipWidgetId != -1) {
        if (s_ui.callWidget != nullptr) {
            s_ui.callWidget(m_skipWidgetId, flag == Flag_SkipPrompt ? "ShowSkipPrompt" : "ShowLoadingMessage",
                            shown);
        }
        if (s_ui.isWidgetVisible != nullptr && !s_ui.isWidgetVisible(m_skipWidgetId) &&
            s_ui.openWidget != nullptr) {
            s_ui.openWidget(m_skipWidgetId);
        }
    }
    m_promptTime = 0.0f;
}

void TimelinePlacement::HandleSkip(TimelineStatus& status) {
    if ((m_flags & (Flag_LoadingMessage | Flag_SkipPrompt)) != 0) {
        m_promptTime += m_currentTime - m_previousTime;
        if (m_promptTime > PromptSeconds) {
            ShowMessage(Flag_SkipPrompt, false);
            ShowMessage(Flag_LoadingMessage, false);
        }
    }
    const bool skipDown = Query(s_services.isSkipActionDown);
    if (!skipDown && !Query(s_services.isAnyInputActive)) {
        return;
    }
    if (m_currentTime > m_owner->properties.skippableAfter && Query(s_services.isStreamingIdle) &&
        GetDuration() - m_currentTime >= SkipEndMargin) {
        if ((m_flags & Flag_SkipPrompt) != 0 && skipDown) {
            if (m_promptTime > SkipDebounceSeconds) {
                ShowMessage(Flag_SkipPrompt, false);
                ShowMessage(Flag_LoadingMessage, false);
                status.requested = TimelineState_Skipping;
                if (s_ui.blockMenus != nullptr) {
                    s_ui.blockMenus(MenuBlockSeconds);
                }
            }
            return;
        }
        ShowMessage(Flag_SkipPrompt, true);
        ShowMessage(Flag_LoadingMessage, false);
        return;
    }
    ShowMessage(Flag_LoadingMessage, true);
    ShowMessage(Flag_SkipPrompt, false);
}

void TimelinePlacement::AdvanceClock(TimelineStatus& status) {
    if (status.pauseAt != -1.0f && status.pauseAt <= m_currentTime) {
        status.pauseAt = -1.0f;
        status.requested = TimelineState_Paused;
        return;
    }
    const uint32_t clock = ClockMs();
    const bool manualTime = m_owner != nullptr && m_owner->properties.manualTime;
    float delta = 0.0f;
    if (m_holdFrames > 0) {
        --m_holdFrames;
    } else {
        const bool fixedStep = Query(s_services.isFixedTimeStep);
        TimelinePlacement* reference = nullptr;
        if (m_owner != nullptr && m_owner->syncReferenceUniqueId != 0 && !fixedStep) {
            reference = GetTimelinePlacement(m_owner->syncReferenceUniqueId);
            if (reference != nullptr && reference->m_machine.GetStateId() == TimelineState_None) {
                reference = nullptr; // a reference in None falls back to the sound or the wall clock
            }
        }
        const bool soundAlive = m_syncSound != nullptr && s_services.isSoundPlayAlive != nullptr &&
                                s_services.isSoundPlayAlive(m_syncSound);
        if (reference != nullptr) {
            delta = reference->m_currentTime - m_currentTime;
        } else if (soundAlive && !fixedStep) {
            delta = float(clock - m_lastTickMs) * 0.001f;
            const float position = s_services.getSoundPlayPosition != nullptr
                                       ? s_services.getSoundPlayPosition(m_syncSound)
                                       : -1.0f;
            if (position != -1.0f) {
                // How far the sound is from where this frame would put the timeline.
                const float drift = position - (m_currentTime + delta);
                const uint32_t frame = s_services.frameNumber != nullptr ? s_services.frameNumber() : 1;
                if (m_lastSyncFrame != 0 || drift == 0.0f) {
                    delta += drift * SyncCorrection;
                    m_lastSyncFrame = frame;
                } else if (drift > 0.0f) {
                    delta += drift; // the first synchronisation snaps forward
                    m_lastSyncFrame = frame;
                } else {
                    delta = 0.0f; // or waits for the sound
                }
            }
        } else if (!manualTime) {
            delta = float(clock - m_lastTickMs) * 0.001f;
        }
    }
    m_previousTime = m_currentTime;
    m_currentTime += delta;
    m_lastTickMs = clock;
    m_flags &= uint8_t(~Flag_Wrapped);
    status.flags &= uint8_t(~TimelineStatus::Flag_Wrapped);

    const float duration = GetDuration();
    if (m_currentTime < duration || manualTime) {
        return;
    }
    if (m_loopCount == 1) {
        status.requested = TimelineState_None;
        return;
    }
    m_flags |= Flag_Wrapped;
    if (m_loopCount != 0) {
        --m_loopCount;
    }
    // The next machine update applies the wrap, so this frame still plays its events up to currentTime.
    status.seekTime = duration > 0.0f ? std::fmod(m_currentTime, duration) : 0.0f;
    status.flags |= TimelineStatus::Flag_Wrapped;
}

void TimelinePlacement::OnTimeChanged(TimelineStatus& status) {
    const float target = status.seekTime;
    const bool wrapped = (status.flags & TimelineStatus::Flag_Wrapped) != 0;
    const float duration = GetDuration();
    if (!wrapped && target < m_currentTime && status.seekMode == 1) {
        // Mode 1: the rest of the timeline plays in seek fashion first, then it replays from 0 to the target.
        m_machine.SeekNow(duration + FrameSeconds, 1);
        status.seekTime = target;
        m_previousTime = 0.0f;
        m_currentTime = 0.0f;
    }
    m_previousTime = wrapped ? 0.0f : m_currentTime;
    m_currentTime = target < 0.0f ? 0.0f : (target > duration ? duration : target);
}

void TimelinePlacement::UpdatePaused(TimelineStatus& status) {
    m_lastTickMs = ClockMs(); // no time jump on resume
    if (status.pauseAt == -1.0f) {
        return;
    }
    if (status.pauseAt >= m_currentTime) {
        status.requested = TimelineState_Playing; // run on to the pause point
    } else {
        status.seekTime = status.pauseAt; // go back to it
        status.pauseAt = -1.0f;
    }
}

void TimelinePlacement::OnEnterSkipping() {
    if (IsSkippableCinematic()) {
        StartGlobalRamp(m_owner->properties.altFade ? AltSkipFadeEntry : SkipFadeEntry, 100, 15, 0);
        if (s_services.postSkipSound != nullptr) {
            s_services.postSkipSound();
        }
        if (m_syncSound != nullptr && s_services.isSoundPlayAlive != nullptr &&
            s_services.isSoundPlayAlive(m_syncSound) && s_services.stopSoundPlay != nullptr) {
            s_services.stopSoundPlay(m_syncSound, 0.75f);
        }
    }
    m_skipStartMs = ClockMs();
}

void TimelinePlacement::UpdateSkipping(TimelineStatus& status) {
    AdvanceClock(status);
    if (ClockMs() - m_skipStartMs > SkipFadeMs) {
        const bool alt = m_owner != nullptr && m_owner->properties.altFade;
        StartGlobalRamp(alt ? AltSkipFadeEntry : SkipFadeEntry, 0, 15, 2);
        m_currentTime = GetDuration();
        status.requested = TimelineState_None;
    }
}

void TimelinePlacement::OnStop(bool skipped) {
    if (m_owner == nullptr || !m_owner->properties.cinematic) {
        return;
    }
    Broadcast("evCinematicFinished");
    if (s_services.setWorldStreamingSwitch != nullptr) {
        s_services.setWorldStreamingSwitch(true);
    }
    EndCinematicUi();
    if (m_owner->properties.skippable && s_services.reportCinematicMetric != nullptr) {
        const char* name = m_instance != nullptr ? m_instance->GetObjectName() : nullptr;
        s_services.reportCinematicMetric(m_currentTime, skipped,
                                         m_instance != nullptr ? m_instance->GetHandle() : 0,
                                         name != nullptr && name[0] != '\0' ? name : "invalid name");
    }
}

// ---- The manager -----------------------------------------------------------------------------------------

TimelinePlacement* GetTimelinePlacement(uint64_t uniqueId) {
    Instance* instance = Instance::FindByUniqueID(uniqueId);
    return instance != nullptr ? Instance::GetComponentUnchecked<TimelinePlacement>(instance) : nullptr;
}

void UpdateAllTimelinePlacements() {
    auto& pool = PooledComponent<TimelinePlacement>::GetPool();
    for (auto it = pool.Begin(); !it.IsEnd(); it.Next()) {
        it.Get()->GetMachine().Update();
    }
}

void NotifyUnitShiftedAll(uint32_t unitId, const float offset[3]) {
    auto& pool = PooledComponent<TimelinePlacement>::GetPool();
    for (auto it = pool.Begin(); !it.IsEnd(); it.Next()) {
        it.Get()->GetMachine().NotifyUnitShifted(unitId, offset);
    }
}

void ClearTimelines() {
    PooledComponent<TimelinePlacement>::GetPool().ReleaseSpareBlocks();
    // Timeline instances.
    ClearTimelineInstances();
}

namespace {

bool HasTimelinePlacement(const Instance* instance) {
    return instance != nullptr && Instance::GetComponentUnchecked<TimelinePlacement>(instance) != nullptr;
}

void SetPlacementSyncSound(Instance* instance, void* play) {
    if (TimelinePlacement* placement = Instance::GetComponentUnchecked<TimelinePlacement>(instance)) {
        placement->SetSyncSound(static_cast<TimelineSoundPlay*>(play));
    } else if (play != nullptr && s_services.releaseSoundPlay != nullptr) {
        s_services.releaseSoundPlay(static_cast<TimelineSoundPlay*>(play));
    }
}

// An output key of the instance's effect keys: the value (16 bytes; a string value is a pointer to its text)
// goes out through the placement's machine.
bool FirePlacementOutput(Instance* instance, uint32_t hash, uint32_t typeCode, const uint8_t* value) {
    TimelinePlacement* placement = Instance::GetComponentUnchecked<TimelinePlacement>(instance);
    if (placement == nullptr) {
        return false;
    }
    ActionGraphValue out;
    out.type = typeCode;
    if (typeCode == ActionGraphValue::Type_String) {
        out.string =
            SharedString::Create(value != nullptr ? ReadTimelineField<const char*>(value, 0) : nullptr);
        if (out.string != nullptr) {
            out.string->AddRef();
        }
    } else if (value != nullptr) {
        std::memcpy(out.payload, value, sizeof(out.payload));
    }
    placement->GetMachine().FireOutput(hash, typeCode, out);
    out.ReleaseString();
    return true;
}

} // namespace

void ConnectTimelinesToInstances() {
    // Timeline birth: zone "timeline" records are checked when their zone loads, so birth may follow them.
    SetZoneTimelineRecordCheck(&CheckTimelinePlacementRecord);
    InstanceBirthServices birth = GetInstanceBirthServices();
    birth.createTimelinePlacement = [](Instance* instance, const void* placementRecord) {
        TimelinePlacement::Create(instance, static_cast<const uint8_t*>(placementRecord));
    };
    SetInstanceBirthServices(birth);
    Instance::AddRemovalStep(Instance::RemovalStep::ForgetInstance, &TimelinePlacement::Destroy);
    InstanceServiceHooks hooks = GetInstanceServiceHooks();
    hooks.hasTimelinePlacement = &HasTimelinePlacement;
    hooks.setSyncSound = &SetPlacementSyncSound;
    hooks.fireTimelineOutput = &FirePlacementOutput;
    SetInstanceServiceHooks(hooks);
}

} // namespace qel
