// The timeline state machine: the six states of a placed timeline (None, Loading, Loaded, Playing, Paused,
// Skipping), the requests that move it between them, and the two kinds of registered objects that do its
// work: listeners, told about state changes and about the timeline's named inputs and outputs, and
// delegates, which do each state's per-frame work in ascending priority (equal priorities in the order in
// which they were added).
//
// Registration is safe at any time, also from inside a notification: additions and removals are queued and
// applied before the next pass over the listeners or delegates; a delegate whose removal is queued is skipped
// by the state updates at once. Requests the current state does not accept are ignored silently. The
// machine does not own its listeners or delegates. Main thread only.
#pragma once

#include "engine/core/container/Array.h"
#include "engine/core/container/List.h"
#include "engine/instance/timeline/ActionGraphValue.h"
#include "engine/instance/timeline/TimelineOwner.h"

#include <cstdint>

namespace qel {

class SharedString;
class TimelineStateMachineListener;
class TimelineStateMachineDelegate;

using TimelineStateId = uint8_t;
constexpr TimelineStateId TimelineState_None = 0;
constexpr TimelineStateId TimelineState_Loading = 1;
constexpr TimelineStateId TimelineState_Loaded = 2;
constexpr TimelineStateId TimelineState_Playing = 3;
constexpr TimelineStateId TimelineState_Paused = 4;
constexpr TimelineStateId TimelineState_Skipping = 5;

// The record handed to every state, listener and delegate operation that takes a status. Delegates write
// the requested state, the flags and the time fields to end a load, stop at the end, loop or pause.
struct TimelineStatus {
    static constexpr uint8_t Flag_Loaded = 0x01;   // set and cleared by delegates while Loading
    static constexpr uint8_t Flag_InUpdate = 0x02; // the machine is inside its per-frame update
    static constexpr uint8_t Flag_Wrapped = 0x04;  // the time was set by a loop wrap

    TimelineStateId state = TimelineState_None; // during a transition: the state being left
    TimelineStateId requested = TimelineState_None;
    uint8_t seekMode = 0; // 0 plain, 1 replay from the end
    uint8_t flags = 0;
    float seekTime = -1.0f;         // -1: no seek pending
    float pauseAt = -1.0f;          // -1: none
    TimelineOwner* owner = nullptr; // whoever made the last load or play request
    Array<TimelineStateMachineListener*>* listeners = nullptr;
    Array<TimelineStateMachineDelegate*>* delegates = nullptr;
    List<TimelineStateMachineDelegate*>* pendingDelegateRemovals = nullptr;
};

class TimelineStateMachineListener {
public:
    virtual void OnEnterNone() {}
    virtual void OnEnterLoading(TimelineOwner* owner) { (void)owner; }
    virtual void OnExitLoading() {}
    virtual void OnEnterLoaded() {}
    // The timeline is about to start playing.
    virtual void OnExitLoaded() {}
    // Playback began from Loaded (not on a resume from Paused).
    virtual void OnStart() {}
    virtual void OnEnterPaused() {}
    virtual void OnEnterSkipping() {}
    // The machine is being torn down; the listener must forget it.
    virtual void OnMachineDestroyed() {}
    // The timeline returned to None from another state; skipped when it was Skipping.
    virtual void OnStop(bool skipped) { (void)skipped; }
    // The name string is valid for the call only (AddRef to keep it).
    virtual void OnInputDeclared(uint32_t hash, SharedString* name) {
        (void)hash;
        (void)name;
    }
    virtual void OnOutputDeclared(uint32_t hash, uint32_t valueType) {
        (void)hash;
        (void)valueType;
    }
    virtual void OnInput(uint32_t hash, const ActionGraphValue& value) {
        (void)hash;
        (void)value;
    }
    virtual void OnOutput(uint32_t hash, uint32_t valueType, const ActionGraphValue& value) {
        (void)hash;
        (void)valueType;
        (void)value;
    }
    virtual ~TimelineStateMachineListener() = default;
};

class TimelineStateMachineDelegate {
public:
    virtual uint8_t GetPriority() const = 0;
    virtual void HoldTime() {}
    virtual void ReleaseInstance(uint64_t uniqueId) { (void)uniqueId; }
    virtual void OnUnitShifted(uint32_t unitId, const float offset[3]) {
        (void)unitId;
        (void)offset;
    }
    virtual void OnTimeChanged(TimelineStatus& status) { (void)status; }
    virtual void UpdateLoading(TimelineStatus& status) { (void)status; }
    virtual void UpdateLoaded(TimelineStatus& status) { (void)status; }
    virtual void UpdatePlaying(TimelineStatus& status) { (void)status; }
    virtual void UpdatePaused(TimelineStatus& status) { (void)status; }
    virtual void UpdateSkipping(TimelineStatus& status) { (void)status; }
    virtual ~TimelineStateMachineDelegate() = default;
};

// A state: only its table of operations.
class ITimelineState {
public:
    virtual TimelineStateId GetId() const = 0;
    // Whether a request for that state is accepted now.
    virtual bool CanRequest(TimelineStateId requested) const = 0;
    // Whether to leave the state, and for which.
    virtual bool CanTransition(const TimelineStatus& status, TimelineStateId& next) const = 0;
    virtual void Enter(TimelineStatus& status) const = 0;
    virtual void Exit(TimelineStatus& status) const = 0;
    virtual void Update(TimelineStatus& status) const = 0;
    virtual ~ITimelineState() = default;
};

#define QEL_TIMELINE_STATE(Name)                                                                             \
    class Name final : public ITimelineState {                                                               \
    public:                                                                                                  \
        TimelineStateId GetId() const override;                                                              \
        bool CanRequest(TimelineStateId requested) const override;                                           \
        bool CanTransition(const TimelineStatus& status, TimelineStateId& next) const override;              \
        void Enter(TimelineStatus& status) const override;                                                   \
        void Exit(TimelineStatus& status) const override;                                                    \
        void Update(TimelineStatus& status) const override;                                                  \
    };
QEL_TIMELINE_STATE(TimelineStateNone)
QEL_TIMELINE_STATE(TimelineStateLoading)
QEL_TIMELINE_STATE(TimelineStateLoaded)
QEL_TIMELINE_STATE(TimelineStatePlaying)
QEL_TIMELINE_STATE(TimelineStatePaused)
QEL_TIMELINE_STATE(TimelineStateSkipping)
#undef QEL_TIMELINE_STATE

// The 32-bit name hash of timeline inputs and outputs: h = h XOR (32 h + h / 4 + c) over the signed bytes.
uint32_t TimelineNameHash(const char* name);

class TimelineStateMachine {
public:
    TimelineStateMachine();
    TimelineStateMachine(const TimelineStateMachine&) = delete;
    TimelineStateMachine& operator=(const TimelineStateMachine&) = delete;
    // Tears the machine down: every listener is told (OnMachineDestroyed) and the containers are freed.
    ~TimelineStateMachine();

    void AddListener(TimelineStateMachineListener* listener);
    void RemoveListener(TimelineStateMachineListener* listener);
    void AddDelegate(TimelineStateMachineDelegate* delegate);
    void RemoveDelegate(TimelineStateMachineDelegate* delegate);

    // Requests. Load: only in None; no transition until the next update; answers the state id (0: accepted).
    TimelineStateId Load(TimelineOwner* owner);
    void Play(TimelineOwner* owner);
    void Pause();
    void Resume();
    void Stop();
    // The seek is applied at the start of the next update.
    void SetTime(float time, uint8_t mode);
    // The seek is announced to every delegate at once (OnTimeChanged).
    void SeekNow(float time, uint8_t mode);
    void SetPauseAt(float time);
    void ReleaseInstance(uint64_t uniqueId);
    void NotifyUnitShifted(uint32_t unitId, const float offset[3]);

    void DeclareInput(const char* name);
    void DeclareOutput(uint32_t hash, uint32_t valueType);
    void SetInput(uint32_t hash, const ActionGraphValue& value);
    void FireOutput(uint32_t hash, uint32_t valueType, const ActionGraphValue& value);

    // The per-frame update (once per frame per placement).
    void Update();

    TimelineStateId GetStateId() const { return m_current->GetId(); }
    TimelineStatus& GetStatus() { return m_status; }
    const TimelineStatus& GetStatus() const { return m_status; }

    void ApplyPendingListenerChanges();
    void ApplyPendingDelegateChanges();

private:
    void RunTransitions();
    void TransitionTo(TimelineStateId next);
    const ITimelineState* StateOf(TimelineStateId id) const;

    const ITimelineState* m_current;
    TimelineStateNone m_none;
    TimelineStateLoading m_loading;
    TimelineStateLoaded m_loaded;
    TimelineStatePlaying m_playing;
    TimelineStatePaused m_paused;
    TimelineStateSkipping m_skipping;
    Array<TimelineStateMachineListener*> m_listeners;
    List<TimelineStateMachineListener*> m_pendingListenerAdditions;
    List<TimelineStateMachineListener*> m_pendingListenerRemovals;
    Array<TimelineStateMachineDelegate*> m_delegates;
    List<TimelineStateMachineDelegate*> m_pendingDelegateAdditions;
    List<TimelineStateMachineDelegate*> m_pendingDelegateRemovals;
    TimelineStatus m_status;
};

} // namespace qel
