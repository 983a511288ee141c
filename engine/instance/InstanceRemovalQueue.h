// InstanceRemovalQueue: a ring of handles of instances waiting for destruction, with the queue's pass
// number (main 1, object 2, the private immediate queue 3). An instance records the pass of the queue it
// was last appended to, so that a second removal request through the same or an earlier queue does not
// append it again. Appending to a full ring drops the handle (the instance stays removed until it is
// queued again).
//
// Process works the ring off under a budget in microseconds measured with the time-stamp counter: each
// live entry is destroyed, kept (the object component's keep flag), re-queued (an instance that keeps
// taking messages or waits for a dependant) or set aside (players, destroyed at the end of the pass). An
// exhausted budget stops at the next entry, where the next call resumes. Main thread only.
#pragma once

#include "engine/core/container/Array.h"

#include <cstdint>

class InstanceRemovalQueue {
public:
    static constexpr uint32_t MainCapacity = 20000;
    static constexpr uint8_t MainPass = 1;
    static constexpr uint32_t ObjectCapacity = 10000;
    static constexpr uint8_t ObjectPass = 2;
    static constexpr uint32_t ImmediateCapacity = 500;
    static constexpr uint8_t ImmediatePass = 3;
    static constexpr int32_t UnlimitedBudget = 2147483647;

    // A queue that holds up to `capacity` handles.
    InstanceRemovalQueue(uint32_t capacity, uint8_t pass);
    InstanceRemovalQueue(const InstanceRemovalQueue&) = delete;
    InstanceRemovalQueue& operator=(const InstanceRemovalQueue&) = delete;

    // The main queue (Instance::Kill and ordinary removals) and the object queue (Instance::KillObject).
    static InstanceRemovalQueue& GetMain();
    static InstanceRemovalQueue& GetObject();

    // Appends at the tail; false (nothing appended) when the ring is full.
    bool Append(uint64_t handle);
    bool IsFull() const { return m_ringSize == 0 || (m_tail + 1) % m_ringSize == m_head; }
    bool IsEmpty() const { return m_head == m_tail; }
    uint32_t GetCount() const { return m_ringSize == 0 ? 0 : (m_tail + m_ringSize - m_head) % m_ringSize; }
    // The handle `index` places after the head (index below the count).
    uint64_t GetEntry(uint32_t index) const { return m_ring[(m_head + index) % m_ringSize]; }
    uint8_t GetPass() const { return m_pass; }
    uint32_t GetDeferredCount() const { return m_deferred.GetCount(); }
    // Empties the ring and the deferred handles without destroying anything.
    void Clear();

    // Works the queue off (see the file comment); budget is in microseconds and is reduced by the time
    // spent. True when the queue was emptied.
    bool Process(bool clearKeepFlags, int32_t& budget);

    // The clock the budget is measured with: a tick counter and its ticks per microsecond (null restores
    // the time-stamp counter, measured once). For tests.
    static void SetTickSource(uint64_t (*ticks)(), uint64_t ticksPerMicrosecond);

private:
    void DestroyDeferred();

    qel::Array<uint64_t> m_ring;
    uint32_t m_ringSize;
    uint32_t m_head = 0;
    uint32_t m_tail = 0;
    qel::Array<uint64_t> m_deferred;
    uint8_t m_pass;
};
