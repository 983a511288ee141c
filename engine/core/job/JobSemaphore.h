// A counting semaphore for the job workers: Wait takes a unit, spinning briefly before it sleeps; Release
// adds units and wakes as many sleepers. The count never passes 2147483647 (extra units are dropped). Any
// thread may call any operation; Reset must not race with waiters.
//
// The count is an atomic, so a Release with nobody asleep costs no lock and no system call. Sleepers wait
// on a wake-up sequence word (a futex wait through std::atomic::wait): a sleeper reads the word, registers,
// tests the count again and sleeps only while the word still holds what it read; Release adds its units,
// looks for sleepers (both sequentially consistent) and, when there are any, advances the word before it
// wakes them, so no wake-up is lost. Release never blocks: it takes no lock a waking worker may hold.
#pragma once

#include <atomic>
#include <cstdint>

namespace qel {

class JobSemaphore {
public:
    static constexpr int64_t MaxCount = 2147483647;
    static constexpr uint32_t SpinCount = 128;

    // Waits without time-out; true once a unit was taken.
    bool Wait();
    // Adds count units (a count below 1 does nothing).
    void Release(int64_t count);
    // Units not yet taken.
    int64_t GetCount() const { return m_count.load(std::memory_order_acquire); }
    // Back to 0 units.
    void Reset() { m_count.store(0, std::memory_order_release); }

private:
    bool TryTake();

    std::atomic<int64_t> m_count{0};
    std::atomic<int32_t> m_sleepers{0};
    std::atomic<uint32_t> m_wakeSequence{0};
};

} // namespace qel
