#include "engine/core/thread/CriticalSection.h"

#include <climits>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace qel {

namespace {

// Distinct per live thread: the address of a thread-local byte (static TLS, usable at any time).
thread_local char t_criticalSectionThreadMarker;

void CriticalSectionFutexWait(std::atomic<uint32_t>* word, uint32_t expected) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void CriticalSectionFutexWakeOne(std::atomic<uint32_t>* word) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

} // namespace

uintptr_t CriticalSection::CurrentThreadToken() {
    return reinterpret_cast<uintptr_t>(&t_criticalSectionThreadMarker);
}

void CriticalSection::Enter() {
    const uintptr_t self = CurrentThreadToken();
    if (m_owner.load(std::memory_order_relaxed) == self) {
        ++m_recursion;
        return;
    }
    uint32_t expected = 0;
    if (!m_state.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed)) {
        EnterContended(self);
        return;
    }
    m_owner.store(self, std::memory_order_relaxed);
    m_recursion = 1;
}

void CriticalSection::EnterContended(uintptr_t self) {
    for (uint32_t spin = 0; spin < m_spinCount; ++spin) {
        uint32_t expected = 0;
        if (m_state.load(std::memory_order_relaxed) == 0 &&
            m_state.compare_exchange_weak(expected, 1, std::memory_order_acquire,
                                          std::memory_order_relaxed)) {
            m_owner.store(self, std::memory_order_relaxed);
            m_recursion = 1;
            return;
        }
        __builtin_ia32_pause();
    }
    // Sleep until the lock is free. The sleeper count is raised before the last look at the lock and read
    // by Leave after it frees the lock (both sequentially consistent), so a wake-up cannot be missed.
    m_sleepers.fetch_add(1, std::memory_order_seq_cst);
    for (;;) {
        uint32_t expected = 0;
        if (m_state.compare_exchange_strong(expected, 1, std::memory_order_seq_cst,
                                            std::memory_order_seq_cst)) {
            break;
        }
        CriticalSectionFutexWait(&m_state, 1);
    }
    m_sleepers.fetch_sub(1, std::memory_order_relaxed);
    m_owner.store(self, std::memory_order_relaxed);
    m_recursion = 1;
}

bool CriticalSection::TryEnter() {
    const uintptr_t self = CurrentThreadToken();
    if (m_owner.load(std::memory_order_relaxed) == self) {
        ++m_recursion;
        return true;
    }
    uint32_t expected = 0;
    if (!m_state.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed)) {
        return false;
    }
    m_owner.store(self, std::memory_order_relaxed);
    m_recursion = 1;
    return true;
}

void CriticalSection::Leave() {
    if (--m_recursion != 0) {
        return;
    }
    m_owner.store(0, std::memory_order_relaxed);
    m_state.store(0, std::memory_order_seq_cst);
    if (m_sleepers.load(std::memory_order_seq_cst) != 0) {
        CriticalSectionFutexWakeOne(&m_state);
    }
}

bool CriticalSection::IsHeldByCurrentThread() const {
    return m_owner.load(std::memory_order_relaxed) == CurrentThreadToken();
}

} // namespace qel
