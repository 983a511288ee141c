#include "engine/core/job/JobEvent.h"

#include <chrono>

namespace qel {

void JobEvent::Signal() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_signalled = true;
    }
    m_changed.notify_one();
}

bool JobEvent::Wait() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return m_signalled; });
    m_signalled = false;
    return true;
}

bool JobEvent::WaitFor(uint32_t milliseconds) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_changed.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_signalled; })) {
        return false;
    }
    m_signalled = false;
    return true;
}

} // namespace qel
