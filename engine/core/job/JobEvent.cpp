#include "engine/core/job/JobEvent.h"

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

} // namespace qel
