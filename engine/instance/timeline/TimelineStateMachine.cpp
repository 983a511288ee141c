#include "engine/instance/timeline/TimelineStateMachine.h"

#include "engine/core/string/SharedString.h"

namespace qel {

namespace {

using ListenerArray = Array<TimelineStateMachineListener*>;
using DelegateArray = Array<TimelineStateMachineDelegate*>;

// Calls fn on every listener of the status. The array is walked by index with its count read at each step,
// so a pass that applies pending changes underneath (an output fired from a notification) never reads
// outside the array.
template <typename Fn> void ForEachListener(const TimelineStatus& status, Fn&& fn) {
    ListenerArray& listeners = *status.listeners;
    for (uint32_t i = 0; i < listeners.GetCount(); ++i) {
        fn(listeners[i]);
    }
}

// Calls fn on every delegate of the status whose removal is not pending: such a delegate may already be
// gone, so it is skipped even before the removal is applied.
template <typename Fn> void ForEachDelegate(const TimelineStatus& status, Fn&& fn) {
    DelegateArray& delegates = *status.delegates;
    for (uint32_t i = 0; i < delegates.GetCount(); ++i) {
        TimelineStateMachineDelegate* delegate = delegates[i];
        if (!status.pendingDelegateRemovals->Contains(delegate)) {
            fn(delegate);
        }
    }
}

template <typename T> void EraseFirst(Array<T*>& array, T* value) {
    for (T*& entry : array) {
        if (entry == value) {
            array.EraseRange(&entry, &entry + 1);
            return;
        }
    }
}

template <typename T> bool ArrayContains(const Array<T*>& array, T* value) {
    for (T* entry : array) {
        if (entry == value) {
            return true;
        }
    }
    return false;
}

} // namespace

uint32_t TimelineNameHash(const char* name) {
    uint32_t h = 0;
    if (name == nullptr) {
        return h;
    }
    for (const char* c = name; *c != '\0'; ++c) {
        h ^= h * 32u + h / 4u + uint32_t(int32_t(static_cast<signed char>(*c)));
    }
    return h;
}

// ---- States ------------------------------------------------------------------------------------------

TimelineStateId TimelineStateNone::GetId() const {
    return TimelineState_None;
}
bool TimelineStateNone::CanRequest(TimelineStateId requested) const {
    return requested <= TimelineState_Playing;
}
bool TimelineStateNone::CanTransition(const TimelineStatus& status, TimelineStateId& next) const {
    if (status.requested >= TimelineState_Loading && status.requested <= TimelineState_Playing) {
        next = TimelineState_Loading;
        return true;
    }
    return false;
}
void TimelineStateNone::Enter(TimelineStatus& status) const {
    ForEachListener(status, [](TimelineStateMachineListener* l) { l->OnEnterNone(); });
}
void TimelineStateNone::Exit(TimelineStatus&) const {}
void TimelineStateNone::Update(TimelineStatus&) const {}

TimelineStateId TimelineStateLoading::GetId() const {
    return TimelineState_Loading;
}
bool TimelineStateLoading::CanRequest(TimelineStateId requested) const {
    return requested <= TimelineState_Playing;
}
bool TimelineStateLoading::CanTransition(const TimelineStatus& status, TimelineStateId& next) const {
    // Nothing leaves Loading before the load has finished, not even a stop.
    if ((status.flags & TimelineStatus::Flag_Loaded) == 0) {
        return false;
    }
    if (status.requested == TimelineState_None) {
        next = TimelineState_None;
        return true;
    }
    if (status.requested == TimelineState_Loaded || status.requested == TimelineState_Playing) {
        next = TimelineState_Loaded;
        return true;
    }
    return false;
}
void TimelineStateLoading::Enter(TimelineStatus& status) const {
    TimelineOwner* owner = status.owner;
    ForEachListener(status, [owner](TimelineStateMachineListener* l) { l->OnEnterLoading(owner); });
}
void TimelineStateLoading::Exit(TimelineStatus& status) const {
    ForEachListener(status, [](TimelineStateMachineListener* l) { l->OnExitLoading(); });
}
void TimelineStateLoading::Update(TimelineStatus& status) const {
    ForEachDelegate(status, [&status](TimelineStateMachineDelegate* d) { d->UpdateLoading(status); });
}

TimelineStateId TimelineStateLoaded::GetId() const {
    return TimelineState_Loaded;
}
bool TimelineStateLoaded::CanRequest(TimelineStateId requested) const {
    return requested == TimelineState_None || requested == TimelineState_Loaded ||
           requested == TimelineState_Playing;
}
bool TimelineStateLoaded::CanTransition(const TimelineStatus& status, TimelineStateId& next) const {
    if (status.requested == TimelineState_None) {
        next = TimelineState_None;
        return true;
    }
    // Playback begins inside the per-frame update only, never synchronously inside a request.
    if (status.requested == TimelineState_Playing && (status.flags & TimelineStatus::Flag_InUpdate) != 0) {
        next = TimelineState_Playing;
        return true;
    }
    return false;
}
void TimelineStateLoaded::Enter(TimelineStatus& status) const {
    ForEachListener(status, [](TimelineStateMachineListener* l) { l->OnEnterLoaded(); });
}
void TimelineStateLoaded::Exit(TimelineStatus& status) const {
    ForEachListener(status, [](TimelineStateMachineListener* l) { l->OnExitLoaded(); });
}
void TimelineStateLoaded::Update(TimelineStatus& status) const {
    ForEachDelegate(status, [&status](TimelineStateMachineDelegate* d) { d->UpdateLoaded(status); });
}

TimelineStateId TimelineStatePlaying::GetId() const {
    return TimelineState_Playing;
}
bool TimelineStatePlaying::CanRequest(TimelineStateId requested) const {
    return requested == TimelineState_None || requested >= TimelineState_Playing;
}
bool TimelineStatePlaying::CanTransition(const TimelineStatus& status, TimelineStateId& next) const {
    if (status.requested == TimelineState_None || status.requested == TimelineState_Paused ||
        status.requested == TimelineState_Skipping) {
        next = status.requested;
        return true;
    }
    return false;
}
void TimelineStatePlaying::Enter(TimelineStatus& status) const {
    // status.state still names the state left: only a start from Loaded is a start (not a resume).
    if (status.state == TimelineState_Loaded) {
        ForEachListener(status, [](TimelineStateMachineListener* l) { l->OnStart(); });
    }
}
void TimelineStatePlaying::Exit(TimelineStatus&) const {}
void TimelineStatePlaying::Update(TimelineStatus& status) const {
    ForEachDelegate(status, [&status](TimelineStateMachineDelegate* d) { d->UpdatePlaying(status); });
}

TimelineStateId TimelineStatePaused::GetId() const {
    return TimelineState_Paused;
}
bool TimelineStatePaused::CanRequest(TimelineStateId requested) const {
    return requested == TimelineState_None || requested == TimelineState_Playing ||
           requested == TimelineState_Paused;
}
bool TimelineStatePaused::CanTransition(const TimelineStatus& status, TimelineStateId& next) const {
    if (status.requested == TimelineState_None || status.requested == TimelineState_Playing) {
        next = status.requested;
        return true;
    }
    return false;
}
void TimelineStatePaused::Enter(TimelineStatus& status) const {
    ForEachListener(status, [](TimelineStateMachineListener* l) { l->OnEnterPaused(); });
}
void TimelineStatePaused::Exit(TimelineStatus&) const {}
void TimelineStatePaused::Update(TimelineStatus& status) const {
    ForEachDelegate(status, [&status](TimelineStateMachineDelegate* d) { d->UpdatePaused(status); });
}

TimelineStateId TimelineStateSkipping::GetId() const {
    return TimelineState_Skipping;
}
bool TimelineStateSkipping::CanRequest(TimelineStateId requested) const {
    return requested == TimelineState_None || requested == TimelineState_Skipping;
}
bool TimelineStateSkipping::CanTransition(const TimelineStatus& status, TimelineStateId& next) const {
    if (status.requested == TimelineState_None) {
        next = TimelineState_None;
        return true;
    }
    return false;
}
void TimelineStateSkipping::Enter(TimelineStatus& status) const {
    ForEachListener(status, [](TimelineStateMachineListener* l) { l->OnEnterSkipping(); });
}
void TimelineStateSkipping::Exit(TimelineStatus&) const {}
void TimelineStateSkipping::Update(TimelineStatus& status) const {
    ForEachDelegate(status, [&status](TimelineStateMachineDelegate* d) { d->UpdateSkipping(status); });
}

// ---- Machine -----------------------------------------------------------------------------------------

TimelineStateMachine::TimelineStateMachine() : m_current(&m_none) {
    m_listeners.Reserve(4);
    m_delegates.Reserve(3);
    m_status.listeners = &m_listeners;
    m_status.delegates = &m_delegates;
    m_status.pendingDelegateRemovals = &m_pendingDelegateRemovals;
}

TimelineStateMachine::~TimelineStateMachine() {
    ApplyPendingListenerChanges();
    ForEachListener(m_status, [](TimelineStateMachineListener* l) { l->OnMachineDestroyed(); });
    m_status.requested = TimelineState_None;
}

void TimelineStateMachine::AddListener(TimelineStateMachineListener* listener) {
    if (m_pendingListenerRemovals.Remove(listener)) {
        return;
    }
    if (!ArrayContains(m_listeners, listener) && !m_pendingListenerAdditions.Contains(listener)) {
        m_pendingListenerAdditions.PushBack(listener);
    }
}

void TimelineStateMachine::RemoveListener(TimelineStateMachineListener* listener) {
    if (m_pendingListenerAdditions.Remove(listener)) {
        return;
    }
    if (ArrayContains(m_listeners, listener) && !m_pendingListenerRemovals.Contains(listener)) {
        m_pendingListenerRemovals.PushBack(listener);
    }
}

void TimelineStateMachine::AddDelegate(TimelineStateMachineDelegate* delegate) {
    if (m_pendingDelegateRemovals.Remove(delegate)) {
        return;
    }
    if (!ArrayContains(m_delegates, delegate) && !m_pendingDelegateAdditions.Contains(delegate)) {
        m_pendingDelegateAdditions.PushBack(delegate);
    }
}

void TimelineStateMachine::RemoveDelegate(TimelineStateMachineDelegate* delegate) {
    if (m_pendingDelegateAdditions.Remove(delegate)) {
        return;
    }
    if (ArrayContains(m_delegates, delegate) && !m_pendingDelegateRemovals.Contains(delegate)) {
        m_pendingDelegateRemovals.PushBack(delegate);
    }
}

void TimelineStateMachine::ApplyPendingListenerChanges() {
    for (TimelineStateMachineListener* listener : m_pendingListenerAdditions) {
        m_listeners.PushBack(listener);
    }
    for (TimelineStateMachineListener* listener : m_pendingListenerRemovals) {
        EraseFirst(m_listeners, listener);
    }
    m_pendingListenerAdditions.Clear();
    m_pendingListenerRemovals.Clear();
}

void TimelineStateMachine::ApplyPendingDelegateChanges() {
    for (TimelineStateMachineDelegate* delegate : m_pendingDelegateAdditions) {
        // After the last delegate whose priority is not greater: equal priorities keep their order of
        // addition.
        const uint8_t priority = delegate->GetPriority();
        uint32_t at = m_delegates.GetCount();
        while (at > 0 && m_delegates[at - 1]->GetPriority() > priority) {
            --at;
        }
        m_delegates.InsertRange(m_delegates.GetData() + at, &delegate, &delegate + 1);
    }
    for (TimelineStateMachineDelegate* delegate : m_pendingDelegateRemovals) {
        EraseFirst(m_delegates, delegate);
    }
    m_pendingDelegateAdditions.Clear();
    m_pendingDelegateRemovals.Clear();
}

const ITimelineState* TimelineStateMachine::StateOf(TimelineStateId id) const {
    switch (id) {
    case TimelineState_Loading:
        return &m_loading;
    case TimelineState_Loaded:
        return &m_loaded;
    case TimelineState_Playing:
        return &m_playing;
    case TimelineState_Paused:
        return &m_paused;
    case TimelineState_Skipping:
        return &m_skipping;
    default:
        return &m_none;
    }
}

TimelineStateId TimelineStateMachine::Load(TimelineOwner* owner) {
    const TimelineStateId state = GetStateId();
    if (state == TimelineState_None) {
        m_status.requested = TimelineState_Loaded;
        m_status.owner = owner;
    }
    return state;
}

void TimelineStateMachine::Play(TimelineOwner* owner) {
    if (!m_current->CanRequest(TimelineState_Playing)) {
        return;
    }
    m_status.requested = TimelineState_Playing;
    m_status.owner = owner;
    const TimelineStateId state = GetStateId();
    if (state == TimelineState_Playing || state == TimelineState_Paused) {
        m_status.seekTime = 0.0f; // a play while playing restarts from the beginning
    }
    RunTransitions();
}

void TimelineStateMachine::Pause() {
    if (!m_current->CanRequest(TimelineState_Paused)) {
        return;
    }
    m_status.requested = TimelineState_Paused;
    RunTransitions();
}

void TimelineStateMachine::Resume() {
    if (!m_current->CanRequest(TimelineState_Playing)) {
        return;
    }
    m_status.requested = TimelineState_Playing;
    m_status.pauseAt = -1.0f;
    RunTransitions();
}

void TimelineStateMachine::Stop() {
    m_status.requested = TimelineState_None;
    RunTransitions();
}

void TimelineStateMachine::SetTime(float time, uint8_t mode) {
    m_status.seekTime = time;
    m_status.seekMode = mode;
}

void TimelineStateMachine::SeekNow(float time, uint8_t mode) {
    m_status.seekTime = time;
    m_status.seekMode = mode;
    ForEachDelegate(m_status, [this](TimelineStateMachineDelegate* d) { d->OnTimeChanged(m_status); });
}

void TimelineStateMachine::SetPauseAt(float time) {
    m_status.pauseAt = time;
}

void TimelineStateMachine::ReleaseInstance(uint64_t uniqueId) {
    const TimelineStateId state = GetStateId();
    if (state != TimelineState_Playing && state != TimelineState_Skipping) {
        return;
    }
    ApplyPendingDelegateChanges();
    ForEachDelegate(m_status, [uniqueId](TimelineStateMachineDelegate* d) { d->ReleaseInstance(uniqueId); });
}

void TimelineStateMachine::NotifyUnitShifted(uint32_t unitId, const float offset[3]) {
    if ((m_status.flags & TimelineStatus::Flag_Loaded) == 0) {
        return;
    }
    ApplyPendingDelegateChanges();
    ForEachDelegate(m_status, [&](TimelineStateMachineDelegate* d) { d->OnUnitShifted(unitId, offset); });
}

void TimelineStateMachine::DeclareInput(const char* name) {
    if (name == nullptr || name[0] == '\0') {
        return;
    }
    const uint32_t hash = TimelineNameHash(name);
    ForEachListener(m_status, [&](TimelineStateMachineListener* l) {
        SharedString* shared = SharedString::Create(name);
        if (shared == nullptr) {
            return;
        }
        shared->AddRef();
        l->OnInputDeclared(hash, shared);
        shared->Release();
    });
}

void TimelineStateMachine::DeclareOutput(uint32_t hash, uint32_t valueType) {
    ForEachListener(m_status, [&](TimelineStateMachineListener* l) { l->OnOutputDeclared(hash, valueType); });
}

void TimelineStateMachine::SetInput(uint32_t hash, const ActionGraphValue& value) {
    ApplyPendingListenerChanges();
    ForEachListener(m_status, [&](TimelineStateMachineListener* l) { l->OnInput(hash, value); });
}

void TimelineStateMachine::FireOutput(uint32_t hash, uint32_t valueType, const ActionGraphValue& value) {
    ApplyPendingListenerChanges();
    ForEachListener(m_status, [&](TimelineStateMachineListener* l) { l->OnOutput(hash, valueType, value); });
}

void TimelineStateMachine::Update() {
    m_status.flags |= TimelineStatus::Flag_InUpdate;
    ApplyPendingDelegateChanges();
    if (m_status.seekTime != -1.0f) {
        ForEachDelegate(m_status, [this](TimelineStateMachineDelegate* d) { d->OnTimeChanged(m_status); });
        m_status.seekTime = -1.0f;
    }
    RunTransitions();
    m_status.flags &= uint8_t(~TimelineStatus::Flag_InUpdate);
}

void TimelineStateMachine::RunTransitions() {
    TimelineStateId next = TimelineState_None;
    bool leave = m_current->CanTransition(m_status, next);
    for (;;) {
        if (leave) {
            TransitionTo(next);
            leave = m_current->CanTransition(m_status, next);
            continue;
        }
        ApplyPendingDelegateChanges();
        m_current->Update(m_status);
        leave = m_current->CanTransition(m_status, next);
        if (!leave) {
            return;
        }
    }
}

void TimelineStateMachine::TransitionTo(TimelineStateId next) {
    ApplyPendingListenerChanges();
    m_current->Exit(m_status);
    const TimelineStateId left = m_current->GetId();
    m_status.state = left;
    if (left != TimelineState_None && m_status.requested == TimelineState_None) {
        ApplyPendingListenerChanges();
        const bool skipped = left == TimelineState_Skipping;
        ForEachListener(m_status, [skipped](TimelineStateMachineListener* l) { l->OnStop(skipped); });
        m_status.flags &= uint8_t(
            ~(TimelineStatus::Flag_Loaded | TimelineStatus::Flag_InUpdate | TimelineStatus::Flag_Wrapped));
        m_status.state = TimelineState_None;
        m_status.requested = TimelineState_None;
        m_status.seekMode = 0;
        m_status.seekTime = -1.0f;
        m_status.pauseAt = -1.0f;
        m_status.owner = nullptr;
    }
    m_current = StateOf(next);
    ApplyPendingListenerChanges();
    m_current->Enter(m_status);
    m_status.state = m_current->GetId();
}

} // namespace qel
