#include "engine/stream/PauseManager.h"

#include <algorithm>

namespace qel {

namespace {

bool s_levelLoading = false;

} // namespace

void PauseManager::AddListener(Listener listener, void* context) {
    m_listeners.push_back({listener, context});
}

void PauseManager::RemoveListener(Listener listener, void* context) {
    m_listeners.erase(std::remove_if(m_listeners.begin(), m_listeners.end(),
                                     [&](const ListenerEntry& entry) {
                                         return entry.listener == listener && entry.context == context;
                                     }),
                      m_listeners.end());
}

void PauseManager::RequestPause(const void* requester, uint32_t group, const char* reason) {
    m_requests.push_back({requester, group, reason != nullptr ? reason : ""});
}

void PauseManager::ReleasePause(const void* requester, uint32_t group, const char* reason) {
    const std::string text = reason != nullptr ? reason : "";
    for (auto it = m_requests.begin(); it != m_requests.end(); ++it) {
        if (it->requester == requester && it->reason == text) {
            m_requests.erase(it);
            m_releasedGroup = group;
            return;
        }
    }
}

bool PauseManager::HasRequest(uint32_t group, const char* reason) const {
    const std::string text = reason != nullptr ? reason : "";
    return std::any_of(m_requests.begin(), m_requests.end(), [&](const Request& request) {
        return request.group == group && request.reason == text;
    });
}

void PauseManager::Update() {
    if (!m_paused && !m_requests.empty()) {
        m_paused = true;
        Notify(PauseChangePaused, m_requests.front().group);
    } else if (m_paused && m_requests.empty()) {
        m_paused = false;
        Notify(PauseChangeResumed, m_releasedGroup);
    }
}

void PauseManager::ClearAllRequests() {
    m_requests.clear();
}

void PauseManager::AddLoadHold() {
    ++m_loadHolds;
    Notify(PauseChangeHoldBegin, PauseGroupLevelLoad);
}

void PauseManager::RemoveLoadHold() {
    if (m_loadHolds == 0) {
        return;
    }
    if (--m_loadHolds == 0) {
        Notify(PauseChangeHoldEnd, PauseGroupLevelLoad);
    }
}

void PauseManager::Notify(uint32_t flags, uint32_t group) {
    // A listener may remove itself while it is told.
    const std::vector<ListenerEntry> listeners = m_listeners;
    for (const ListenerEntry& entry : listeners) {
        entry.listener(entry.context, flags, group);
    }
}

void PauseManager::Reset() {
    m_requests.clear();
    m_listeners.clear();
    m_paused = false;
    m_releasedGroup = 0;
    m_lockRecordActive = false;
    m_loadHolds = 0;
}

PauseManager* GetPauseManager() {
    static PauseManager manager;
    return &manager;
}

void SetLevelLoading(bool loading) {
    s_levelLoading = loading;
}

bool IsLevelLoading() {
    return s_levelLoading;
}

} // namespace qel
