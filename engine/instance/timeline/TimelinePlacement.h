// TimelinePlacement: the component of a timeline placed in a level. It owns the timeline's state machine and
// playback clock (wall clock, another placement's clock, or the cinematic's sound: a first snap, then 5 % of
// the drift per frame), loops, seeks (mode 1 replays from the end), pauses at a time, and handles what makes
// a timeline a cinematic: the skip prompt, skipping with a fade, the menu lock and the events
// "evCinematicStarted" and "evCinematicFinished". It is the machine's first listener and first delegate.
//
// The timeline manager holds the pool of placements (one per timeline instance, created at birth and
// destroyed with the instance) and advances every live placement once per frame. A placement reads its
// timeline data in place: the data outlive it. Main thread only.
#pragma once

#include "engine/core/math/Matrix.h"
#include "engine/instance/ComponentPool.h"
#include "engine/instance/timeline/TimelineStateMachine.h"

#include <cstddef>
#include <cstdint>

class Instance;

namespace qel {

class TimelineSoundPlay;
class AGTimeline;
class FXATimeline;

class TimelinePlacement final : public TimelineStateMachineListener,
                                public TimelineStateMachineDelegate,
                                public PooledComponent<TimelinePlacement> {
public:
    static constexpr uint8_t Flag_LoadingMessage = 0x01;
    static constexpr uint8_t Flag_SkipPrompt = 0x02;
    static constexpr uint8_t Flag_Wrapped = 0x04;

    static constexpr float PromptSeconds = 2.0f;        // messages hide after this long
    static constexpr float SkipDebounceSeconds = 0.25f; // a skip this soon after the prompt is ignored
    static constexpr float SkipEndMargin = 2.0f;        // no skip within the last seconds
    static constexpr float MenuBlockSeconds = 3.5f;
    static constexpr uint32_t SkipFadeMs = 750;
    static constexpr float FrameSeconds = 1.0f / 30.0f;

    TimelinePlacement() = default;
    ~TimelinePlacement() override;

    // For timeline birth: creates the placement of the instance unless its timeline data have neither
    // tracks nor an effect-key record that resolves. An effect-key record that fails its check is reported
    // through the fatal path and no placement is made. Null when nothing was created.
    static TimelinePlacement* Create(Instance* instance, const uint8_t* placementRecord);
    // The same, first checking the timeline data against the bounds of the section they were loaded in.
    static TimelinePlacement* Create(Instance* instance, const uint8_t* placementRecord,
                                     const uint8_t* dataBegin, size_t dataSize);
    // At destruction of the instance: its placement goes back to the pool.
    static void Destroy(Instance* instance);

    // The sound play the clock follows (kept only while the timeline is within its first 0.2 s).
    void SetSyncSound(TimelineSoundPlay* play);

    TimelineStateMachine& GetMachine() { return m_machine; }
    Instance* GetInstance() const { return m_instance; }
    const uint8_t* GetTimelineData() const { return m_timelineData; }
    const uint8_t* GetEffectKeyRecord() const { return m_effectKeys; }
    const uint8_t* GetPlacementRecord() const { return m_record; }
    TimelineOwner* GetOwner() const { return m_owner; }
    float GetDuration() const;
    float GetPreviousTime() const { return m_previousTime; }
    float GetCurrentTime() const { return m_currentTime; }
    int32_t GetLoopCount() const { return m_loopCount; }
    void SetLoopCount(int32_t count) { m_loopCount = count; }
    const Matrix& GetOrigin() const { return m_origin; }
    uint8_t GetFlags() const { return m_flags; }
    int32_t GetSkipWidgetId() const { return m_skipWidgetId; }
    TimelineSoundPlay* GetSyncSound() const { return m_syncSound; }
    // The action-graph timeline (always present on a created placement).
    AGTimeline* GetAGTimeline() const { return m_agTimeline; }
    // The effect-key timeline, made when the timeline data name an effect-key record; null otherwise.
    FXATimeline* GetEffectKeyTimeline() const { return m_effectKeyTimeline; }

    // Listener.
    void OnEnterNone() override;
    void OnEnterLoading(TimelineOwner* owner) override;
    void OnExitLoaded() override;
    void OnStart() override;
    void OnEnterSkipping() override;
    void OnStop(bool skipped) override;
    // Delegate.
    uint8_t GetPriority() const override { return 0; }
    void HoldTime() override { m_holdFrames = 2; }
    void OnTimeChanged(TimelineStatus& status) override;
    void UpdateLoading(TimelineStatus& status) override;
    void UpdatePlaying(TimelineStatus& status) override;
    void UpdatePaused(TimelineStatus& status) override;
    void UpdateSkipping(TimelineStatus& status) override;

private:
    void Init(Instance* instance, const uint8_t* placementRecord, const uint8_t* effectKeys);
    void Reset();
    void ReleaseSyncSound();
    void AdvanceClock(TimelineStatus& status);
    void HandleSkip(TimelineStatus& status);
    void ShowMessage(uint8_t flag, bool shown);
    void StartCinematicUi();
    void EndCinematicUi();
    bool IsSkippableCinematic() const;

    uint8_t m_flags = 0;
    int32_t m_holdFrames = 0;
    TimelineOwner* m_owner = nullptr;
    float m_promptTime = 0.0f;
    uint32_t m_skipStartMs = 0;
    uint32_t m_lastSyncFrame = 0;
    int32_t m_skipWidgetId = -1;
    TimelineSoundPlay* m_syncSound = nullptr;
    const uint8_t* m_record = nullptr;
    const uint8_t* m_timelineData = nullptr;
    const uint8_t* m_effectKeys = nullptr;
    Instance* m_instance = nullptr;
    uint32_t m_lastTickMs = 0;
    float m_previousTime = 0.0f;
    float m_currentTime = 0.0f;
    int32_t m_loopCount = 1;
    Matrix m_origin;
    FXATimeline* m_effectKeyTimeline = nullptr;
    TimelineStateMachine m_machine;
    // Action-graph timeline: owned, made after the placement registered with the machine.
    AGTimeline* m_agTimeline = nullptr;
};

// The placement of the instance of that unique ID, or null.
TimelinePlacement* GetTimelinePlacement(uint64_t uniqueId);
// Runs every live placement's machine once (the world update's timeline step).
void UpdateAllTimelinePlacements();
// A stream unit moved: every live placement's machine is told.
void NotifyUnitShiftedAll(uint32_t unitId, const float offset[3]);
// At level unload or reset: the pool's spare blocks are released and every timeline instance is deleted.
void ClearTimelines();
// Start-up: timeline birth creates placements (the zone check then runs CheckTimelinePlacementRecord on every
// "timeline" record, so a damaged one refuses its zone with a message and no timeline is born from it),
// destruction removes them (with the registries that forget the instance) and the instance services reach
// them (placement query, sync sound, effect-key outputs).
void ConnectTimelinesToInstances();

} // namespace qel
