// The pause manager: pause requests by requester, pause group and reason, the listeners told when the game
// enters and leaves the paused state, and the lock record whose activity blocks the shell's focus pause.
//
// Requests take effect at the next Update: the first pending request pauses (listeners get flag 1 with that
// request's group), and once none remain the game resumes (flag 2 with the group of the last released
// request). A requester is known only by its identity (any address, or null). Main thread only; one
// manager per process (GetPauseManager).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qel {

constexpr uint32_t PauseChangePaused = 1;
constexpr uint32_t PauseChangeResumed = 2;
constexpr uint32_t PauseChangeHoldBegin = 4; // a hold began: sound and pads of the group stop
constexpr uint32_t PauseChangeHoldEnd = 8;   // the hold ended: they go on
constexpr uint32_t PauseGroupLevelLoad = 2;

class PauseManager {
public:
    using Listener = void (*)(void* context, uint32_t flags, uint32_t group);

    void AddListener(Listener listener, void* context);
    void RemoveListener(Listener listener, void* context);
    void RequestPause(const void* requester, uint32_t group, const char* reason);
    // Releases the request of that requester and reason; nothing when there is none.
    void ReleasePause(const void* requester, uint32_t group, const char* reason);
    bool HasPauseRequests() const { return !m_requests.empty(); }
    // Whether a request of that group and reason is active (any requester).
    bool HasRequest(uint32_t group, const char* reason) const;
    bool IsPaused() const { return m_paused; }
    // True while the next Update will pause or resume.
    bool HasPendingChange() const { return m_paused == m_requests.empty(); }
    void Update();
    // Drops every request; a paused game resumes at the next Update.
    void ClearAllRequests();

    // The level load's hold on pause group 2: the listeners are told of every hold (4) and when the last
    // hold ends (8), so that what the hold stopped goes on again. Holds are not pause requests.
    void AddLoadHold();
    void RemoveLoadHold();
    uint32_t GetLoadHoldCount() const { return m_loadHolds; }

    bool IsLockRecordActive() const { return m_lockRecordActive; }
    void SetLockRecordActive(bool active) { m_lockRecordActive = active; }

    // Forgets requests, listeners and the paused state (shutdown and tests).
    void Reset();

private:
    struct Request {
        const void* requester;
        uint32_t group;
        std::string reason;
    };
    struct ListenerEntry {
        Listener listener;
        void* context;
    };

    void Notify(uint32_t flags, uint32_t group);

    std::vector<Request> m_requests;
    std::vector<ListenerEntry> m_listeners;
    bool m_paused = false;
    uint32_t m_releasedGroup = 0;
    bool m_lockRecordActive = false;
    uint32_t m_loadHolds = 0;
};

PauseManager* GetPauseManager();

// The stream system's level-loading flag (set while the game is paused by the main loop).
void SetLevelLoading(bool loading);
bool IsLevelLoading();

} // namespace qel
