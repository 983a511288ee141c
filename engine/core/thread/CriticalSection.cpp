#include "engine/core/thread/CriticalSection.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace qel {

namespace {

// Sleeps while the word still holds the expected value (the kernel checks it atomically with queueing the
// thread, so a release between the caller's last look and the sleep makes this return at once).
void CriticalSectionFutexWait(std::atomic<uint32_t>* word, uint32_t expected) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void CriticalSectionFutexWakeOne(std::atomic<uint32_t>* word) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

} // namespace

void CriticalSection::EnterContended() {
    // Spin on reads, trying the exchange only when the lock looks free, so that spinners do not take the
    // cache line from the owner. A free word is taken as 1 here even if others sleep: their marker was
    // consumed by the release that freed it, which woke one of them.
    for (uint32_t spin = 0; spin < m_spinCount; ++spin) {
        uint32_t expected = m_state.load(std::memory_order_relaxed);
        if (expected == Free && m_state.compare_exchange_weak(expected, Held, std::memory_order_acquire,
                                                              std::memory_order_relaxed)) {
            return;
        }
        __builtin_ia32_pause();
    }
    // Sleep until the lock is free. Each attempt marks the word as having sleepers; a thread that takes
    // the lock this way leaves the marker in place (it cannot know whether others still sleep), so its
    // release wakes one more thread than needed at worst, never one fewer.
    while (m_state.exchange(HeldWithSleepers, std::memory_order_acquire) != Free) {
        CriticalSectionFutexWait(&m_state, HeldWithSleepers);
    }
}

bool CriticalSection::TryEnter() {
    const uintptr_t self = CurrentThreadToken();
    if (m_owner.load(std::memory_order_relaxed) == self) {
        ++m_recursion;
        return true;
    }
    uint32_t expected = Free;
    if (!m_state.compare_exchange_strong(expected, Held, std::memory_order_acquire, std::memory_order_relaxed)) {
        return false;
    }
    m_owner.store(self, std::memory_order_relaxed);
    m_recursion = 1;
    return true;
}

void CriticalSection::WakeSleeper() {
    CriticalSectionFutexWakeOne(&m_state);
}

} // namespace qel
