// A recursive lock: the owning thread may enter again, and must leave once per entry. A contended Enter
// spins for the given count before it sleeps on a futex. Constant-initialisable, so it may be used from
// static initialisation (the default heap takes it inside operator new). No copying; destroying a held
// lock is a caller error. Never throws, never allocates.
//
// The lock word says whether anyone may be asleep on it: 0 free, 1 held, 2 held and a thread may be
// sleeping. A thread about to sleep marks the word 2 itself, in the same atomic exchange with which it
// makes its last attempt at the lock, so Leave learns from the exchange that frees the lock whether it
// must wake someone: a release with nobody asleep costs one locked instruction and no system call, and a
// sleeper costs nothing to the threads that never meet it.
//
// The uncontended paths are inline: Enter is one compare-and-swap, Leave one exchange.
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
        uint32_t expected = Free;
        if (!m_state.compare_exchange_strong(expected, Held, std::memory_order_acquire,
                                             std::memory_order_relaxed)) [[unlikely]] {
            EnterContended();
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
        if (m_state.exchange(Free, std::memory_order_release) == HeldWithSleepers) [[unlikely]] {
            WakeSleeper();
        }
    }

    // True when the calling thread holds the lock.
    bool IsHeldByCurrentThread() const {
        return m_owner.load(std::memory_order_relaxed) == CurrentThreadToken();
    }

private:
    static constexpr uint32_t Free = 0;
    static constexpr uint32_t Held = 1;
    static constexpr uint32_t HeldWithSleepers = 2;

    // Distinct per live thread: the thread pointer (the thread's own control block).
    static uintptr_t CurrentThreadToken() { return reinterpret_cast<uintptr_t>(__builtin_thread_pointer()); }
    // Returns with the lock taken.
    void EnterContended();
    void WakeSleeper();

    std::atomic<uint32_t> m_state{Free};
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
