// A recursive lock: the owning thread may enter again, and must leave once per entry. A contended Enter
// spins for the given count before it sleeps on a futex. Constant-initialisable, so it may be used from
// static initialisation (the default heap takes it inside operator new). No copying; destroying a held
// lock is a caller error. Never throws, never allocates.
//
// The uncontended paths are inline: Enter is one compare-and-swap. In a lock that spins before sleeping,
// Leave is one plain releasing store: a thread about to sleep on it first makes every running thread's
// pending stores visible with a process-wide barrier (membarrier), so Leave needs no fence of its own to
// notice the sleeper. That barrier is slow (tens of microseconds), so it is only worth it where sleeping
// is rare; a lock without spinning, or a process without membarrier, keeps a fenced store in Leave.
#pragma once

#include <atomic>
#include <cstdint>

namespace qel {

class CriticalSection {
public:
    constexpr explicit CriticalSection(uint32_t spinCount = 0) : m_spinCount(spinCount) {}

    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Enter() {
        const uintptr_t self = CurrentThreadToken();
        if (m_owner.load(std::memory_order_relaxed) == self) {
            ++m_recursion;
            return;
        }
        uint32_t expected = 0;
        if (!m_state.compare_exchange_strong(expected, 1, std::memory_order_acquire,
                                             std::memory_order_relaxed)) [[unlikely]] {
            EnterContended(self);
            return;
        }
        m_owner.store(self, std::memory_order_relaxed);
        m_recursion = 1;
    }

    // True when the lock was free or already held by the calling thread (then it is entered).
    bool TryEnter();

    void Leave() {
        if (--m_recursion != 0) {
            return;
        }
        m_owner.store(0, std::memory_order_relaxed);
        if (m_spinCount != 0 && s_lightRelease.load(std::memory_order_relaxed)) [[likely]] {
            m_state.store(0, std::memory_order_release);
            // Only the compiler may not reorder here: a sleeper's barrier orders the processor.
            std::atomic_signal_fence(std::memory_order_seq_cst);
            if (m_sleepers.load(std::memory_order_relaxed) != 0) [[unlikely]] {
                WakeSleeper();
            }
            return;
        }
        LeaveFenced();
    }

    // True when the calling thread holds the lock.
    bool IsHeldByCurrentThread() const {
        return m_owner.load(std::memory_order_relaxed) == CurrentThreadToken();
    }

private:
    // Distinct per live thread: the thread pointer (the thread's own control block).
    static uintptr_t CurrentThreadToken() { return reinterpret_cast<uintptr_t>(__builtin_thread_pointer()); }
    void EnterContended(uintptr_t self);
    void LeaveFenced();
    void WakeSleeper();
    // Runs once at start-up (before static initialisers) to pick the release mode.
    __attribute__((constructor(101))) static void ChooseReleaseMode();

    // Set once at start-up, before any other thread exists, when the process-wide barrier is available.
    static std::atomic<bool> s_lightRelease;

    std::atomic<uint32_t> m_state{0}; // 0 free, 1 held
    std::atomic<uint32_t> m_sleepers{0};
    std::atomic<uintptr_t> m_owner{0};
    uint32_t m_recursion = 0;
    uint32_t m_spinCount;
};

// Enters on construction, leaves on destruction.
class CriticalSectionLock {
public:
    explicit CriticalSectionLock(CriticalSection& section) : m_section(section) { m_section.Enter(); }
    ~CriticalSectionLock() { m_section.Leave(); }
    CriticalSectionLock(const CriticalSectionLock&) = delete;
    CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

private:
    CriticalSection& m_section;
};

} // namespace qel
