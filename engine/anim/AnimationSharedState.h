// AnimationSharedState: state the animation graph shares across its updates. Its callback lock is the
// critical section that animation-graph code enters around the callbacks it makes to game code. It starts as
// a lock of its own; the event system's dispatcher replaces it with the dispatcher lock when it is built
// (the game installs StoreCallbackLock as the event system's animation lock hook), so those callbacks and
// event delivery never run at the same time. The lock is recursive. The field is set on the main thread
// during start-up, before animation updates run.
#pragma once

#include "engine/core/thread/CriticalSection.h"

class AnimationSharedState {
public:
    AnimationSharedState() = default;
    AnimationSharedState(const AnimationSharedState&) = delete;
    AnimationSharedState& operator=(const AnimationSharedState&) = delete;

    // The program's shared state.
    static AnimationSharedState& Get();
    // Replaces the program's callback lock (null restores the state's own lock).
    static void StoreCallbackLock(qel::CriticalSection* lock);

    qel::CriticalSection* GetCallbackLock() const { return m_callbackLock; }
    void SetCallbackLock(qel::CriticalSection* lock) { m_callbackLock = lock != nullptr ? lock : &m_ownLock; }

    // Entered around a callback into game code, left after it.
    void EnterCallbackLock() { m_callbackLock->Enter(); }
    void LeaveCallbackLock() { m_callbackLock->Leave(); }

private:
    qel::CriticalSection m_ownLock;
    qel::CriticalSection* m_callbackLock = &m_ownLock;
};
