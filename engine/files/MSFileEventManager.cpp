#include "engine/files/MSFileEventManager.h"

#include "engine/core/job/JobDesc.h"

namespace qel {

MSFileEventManager::Event::~Event() {
    std::lock_guard lock(m_state->mutex);
    m_state->events[m_index] = nullptr;
    m_state->set[m_index] = false;
}

void MSFileEventManager::Event::Signal() {
    {
        std::lock_guard lock(m_state->mutex);
        m_state->set[m_index] = true;
    }
    m_state->signalled.notify_all();
}

void MSFileEventManager::Event::AddToJob(JobDesc* descriptor) {
    descriptor->AddParam(reinterpret_cast<uint64_t>(static_cast<FileEvent*>(this)));
}

FileEvent* MSFileEventManager::CreateEvent() {
    std::lock_guard lock(m_state->mutex);
    if (m_state->count >= MaxEvents) {
        return nullptr;
    }
    Event* event = new Event(m_state, m_state->count);
    m_state->events[m_state->count] = event;
    m_state->set[m_state->count] = false;
    ++m_state->count;
    return event;
}

FileEvent* MSFileEventManager::WaitAny() {
    std::unique_lock lock(m_state->mutex);
    for (;;) {
        for (uint32_t i = 0; i < m_state->count; ++i) {
            if (m_state->set[i] && m_state->events[i] != nullptr) {
                m_state->set[i] = false;
                return m_state->events[i];
            }
        }
        m_state->signalled.wait(lock);
    }
}

} // namespace qel
