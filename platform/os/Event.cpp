#include "platform/os/Event.h"

#include <chrono>

namespace yv::os {

void Event::Set() {
    // Notified under the lock: a waiter woken by this Set may destroy the event as soon as it returns (a
    // start-up event on the waiter's stack), so Set must not touch the event after the lock is released.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_set = true;
    if (m_manualReset) {
        m_changed.notify_all();
    } else {
        m_changed.notify_one();
    }
}

void Event::Reset() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_set = false;
}

bool Event::Wait(uint32_t milliseconds) {
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto isSet = [this] { return m_set; };
    if (milliseconds == WaitForever) {
        m_changed.wait(lock, isSet);
    } else if (!m_changed.wait_for(lock, std::chrono::milliseconds(milliseconds), isSet)) {
        return false;
    }
    if (!m_manualReset) {
        m_set = false;
    }
    return true;
}

bool Event::IsSet() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_set;
}

} // namespace yv::os
