#include "engine/core/thread/EventFlags32.h"

namespace qel {

EventFlags32::EventFlags32(bool autoReset, uint32_t count)
    : m_autoReset(autoReset), m_count(count < MaxEvents ? count : MaxEvents) {}

void EventFlags32::Set(uint32_t mask) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_signalled |= mask & ValidMask();
    }
    m_changed.notify_all();
}

void EventFlags32::Reset(uint32_t mask) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_signalled &= ~(mask & ValidMask());
}

int EventFlags32::WaitAny(uint32_t mask) {
    mask &= ValidMask();
    if (mask == 0) {
        return -1;
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this, mask] { return (m_signalled & mask) != 0; });
    const int bit = 31 - __builtin_clz(m_signalled & mask);
    if (m_autoReset) {
        m_signalled &= ~(1u << bit);
    }
    return bit;
}

int EventFlags32::WaitAll(uint32_t mask) {
    mask &= ValidMask();
    if (mask == 0) {
        return -1;
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this, mask] { return (m_signalled & mask) == mask; });
    if (m_autoReset) {
        m_signalled &= ~mask;
    }
    return 0;
}

uint32_t EventFlags32::GetSignalled() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_signalled;
}

} // namespace qel
