#include "game/ui/NuiServices.h"

#include <algorithm>

namespace {

NuiServices::SessionQuery s_nuiSessionQuery = nullptr;

} // namespace

NuiServices& NuiServices::Get() {
    static NuiServices services;
    return services;
}

void NuiServices::PostEvent(const UiEvent& event) {
    std::lock_guard<std::mutex> lock(m_queueLock);
    m_queue.push_back(event);
}

void NuiServices::AddListener(int32_t kind, Listener listener, void* context) {
    if (listener == nullptr) {
        return;
    }
    for (const Registration& entry : m_listeners) {
        if (entry.kind == kind && entry.listener == listener && entry.context == context) {
            return;
        }
    }
    m_listeners.push_back({kind, listener, context});
}

void NuiServices::RemoveListener(int32_t kind, Listener listener, void* context) {
    m_listeners.erase(std::remove_if(m_listeners.begin(), m_listeners.end(),
                                     [&](const Registration& entry) {
                                         return entry.kind == kind && entry.listener == listener &&
                                                entry.context == context;
                                     }),
                      m_listeners.end());
}

uint32_t NuiServices::GetQueuedCount() {
    std::lock_guard<std::mutex> lock(m_queueLock);
    return static_cast<uint32_t>(m_queue.size());
}

bool NuiServices::TakeEvent(UiEvent* event) {
    std::lock_guard<std::mutex> lock(m_queueLock);
    if (m_queue.empty()) {
        return false;
    }
    *event = m_queue.front();
    m_queue.pop_front();
    return true;
}

void NuiServices::Dispatch(const UiEvent& event) {
    // A listener may add or remove listeners while it runs: walk a copy.
    const std::vector<Registration> listeners = m_listeners;
    for (const Registration& entry : listeners) {
        if (entry.kind == event.kind) {
            entry.listener(event, entry.context);
        }
    }
}

void NuiServices::SetSessionQuery(SessionQuery query) {
    s_nuiSessionQuery = query;
}

bool NuiServices::IsSessionActive() {
    return s_nuiSessionQuery != nullptr && s_nuiSessionQuery();
}

void NuiServices::Reset() {
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        m_queue.clear();
    }
    m_listeners.clear();
}

void PumpUiEvents() {
    NuiServices& services = NuiServices::Get();
    UiEvent event;
    if (!services.TakeEvent(&event)) {
        return;
    }
    if (NuiServices::IsSessionActive() && event.kind != -1) {
        return;
    }
    services.Dispatch(event);
}
