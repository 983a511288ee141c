#include "engine/core/thread/CriticalSection.h"

#include <climits>
#include <ctime>
#include <linux/futex.h>
#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace qel {

namespace {

// A sleeper whose barrier failed waits in slices of this length, so a wake-up it could have missed costs
// at most one slice.
constexpr long CriticalSectionFallbackSliceNs = 1000000;

void CriticalSectionFutexWait(std::atomic<uint32_t>* word, uint32_t expected, const timespec* timeout) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAIT_PRIVATE, expected, timeout, nullptr, 0);
}

void CriticalSectionFutexWakeOne(std::atomic<uint32_t>* word) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

// Registers the process for expedited barriers; true when they can be used. The registration is
// inherited by forked children.
bool CriticalSectionRegisterBarrier() {
    const long commands = syscall(SYS_membarrier, MEMBARRIER_CMD_QUERY, 0, 0);
    if (commands < 0 || (commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0) {
        return false;
    }
    return syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
}

// A full memory barrier on every running thread of the process; false when it could not be made.
bool CriticalSectionProcessBarrier() {
    return syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) == 0;
}

} // namespace

std::atomic<bool> CriticalSection::s_lightRelease{false};

// Runs before static initialisers and before any thread can be started, so the mode never changes while
// a lock is in use.
void CriticalSection::ChooseReleaseMode() {
    s_lightRelease.store(CriticalSectionRegisterBarrier(), std::memory_order_seq_cst);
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
    // Sleep until the lock is free. The sleeper count is raised before the last look at the lock. A fenced
    // Leave reads it after freeing the lock (both sequentially consistent); a light Leave frees the lock
    // and then reads the count with no fence, so the barrier below makes every running thread's pending
    // store visible first: either that Leave sees this sleeper, or this thread sees the lock free.
    m_sleepers.fetch_add(1, std::memory_order_seq_cst);
    const timespec slice{0, CriticalSectionFallbackSliceNs};
    const timespec* timeout = nullptr;
    if (m_spinCount != 0 && s_lightRelease.load(std::memory_order_relaxed) &&
        !CriticalSectionProcessBarrier()) {
        timeout = &slice;
    }
    for (;;) {
        uint32_t expected = 0;
        if (m_state.compare_exchange_strong(expected, 1, std::memory_order_seq_cst,
                                            std::memory_order_seq_cst)) {
            break;
        }
        CriticalSectionFutexWait(&m_state, 1, timeout);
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

void CriticalSection::LeaveFenced() {
    m_state.store(0, std::memory_order_seq_cst);
    if (m_sleepers.load(std::memory_order_seq_cst) != 0) {
        WakeSleeper();
    }
}

void CriticalSection::WakeSleeper() {
    CriticalSectionFutexWakeOne(&m_state);
}

} // namespace qel
