// A recursive lock: the owning thread may enter again, and must leave once per entry. A contended Enter
// spins for the given count before it sleeps on a futex. Constant-initialisable, so it may be used from
// static initialisation (the default heap takes it inside operator new). No copying; destroying a held
// lock is a caller error. Never throws, never allocates.
#pragma once

#include <atomic>
#include <cstdint>

namespace qel {

class CriticalSection {
public:
    constexpr explicit CriticalSection(uint32_t spinCount = 0) : m_spinCount(spinCount) {}

    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Enter();
    // True when the lock was free or already held by the calling thread (then it is entered).
    bool TryEnter();
    void Leave();
    // True when the calling thread holds the lock.
    bool IsHeldByCurrentThread() const;

private:
    static uintptr_t CurrentThreadToken();
    void EnterContended(uintptr_t self);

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
