// A job chain's own queue of records: a fixed store with a slot table that publishes each pushed record
// at the write position. Counters run up to the wrap value (a multiple of the capacity below 0x10000000)
// and then restart at 0, so positions (counter modulo capacity) stay continuous across the wrap.
//
// Push and Consume run under the job lock; PeekHead and IsEmpty may run anywhere (atomic counters and
// retry loops). The queue checks no limits itself: Push into a full queue is refused by the caller
// (JobChainImplWithThreads) before it gets here. A capacity below 1 gives a queue that holds nothing.
// The store and the slot table come from the current default allocator and are freed with the queue.
#pragma once

#include "engine/core/job/JobDesc.h"

#include <atomic>
#include <cstdint>

namespace qel {

class JobQueue {
public:
    static constexpr int32_t WrapBase = 0x10000000;

    JobQueue() = default;
    ~JobQueue();

    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    // Sets the queue up for capacity records (none when capacity < 1). False when the store could not be
    // allocated (the queue then holds nothing).
    bool Init(int32_t capacity);
    // Under the job lock, with room: copies the used part of the record into the store and publishes it.
    void Push(const JobRecord& record);
    // Copies the head record; false when the queue is empty.
    bool PeekHead(JobRecord* destination) const;
    // Under the job lock, not empty: drops the head record.
    void ConsumeHead();

    bool IsEmpty() const;
    // Records pushed and not yet consumed.
    int32_t GetCount() const;
    int32_t GetCapacity() const { return m_capacity; }
    int32_t GetWrapValue() const { return m_wrap; }
    int32_t GetReadCounter() const { return m_read.load(std::memory_order_acquire); }
    int32_t GetWriteCounter() const { return m_write.load(std::memory_order_acquire); }
    int32_t GetReservationCounter() const { return m_reserve.load(std::memory_order_acquire); }
    // Places all three counters of an empty queue at value (below the wrap value), as if that many
    // records had passed through. For tests of the wrap.
    void SetCounters(int32_t value);

private:
    int32_t Advance(int32_t counter) const { return counter + 1 == m_wrap ? 0 : counter + 1; }

    int32_t m_wrap = 0;
    int32_t m_capacity = 0;
    JobRecord* m_store = nullptr;
    std::atomic<int32_t>* m_slots = nullptr;
    std::atomic<int32_t> m_read{0};
    std::atomic<int32_t> m_write{0};
    std::atomic<int32_t> m_reserve{0};
};

} // namespace qel
