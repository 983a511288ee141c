// A fixed ring of job records served by one worker class. Head is the next record to take, tail the next
// free slot; the ring holds at most capacity - 1 records (full when advancing the tail would reach the
// head). Every change of records, head and tail happens under the job lock; the indices are atomics only
// so that a thread waiting for room may test fullness without the lock. The storage is owned by the
// caller and outlives the ring.
#pragma once

#include "engine/core/job/JobDesc.h"

#include <atomic>
#include <cstdint>

namespace qel {

class JobRing {
public:
    constexpr JobRing(JobRecord* storage, uint32_t capacity) : m_records(storage), m_capacity(capacity) {}

    JobRing(const JobRing&) = delete;
    JobRing& operator=(const JobRing&) = delete;

    uint32_t GetCapacity() const { return m_capacity; }
    uint32_t GetHead() const { return m_head.load(std::memory_order_acquire); }
    uint32_t GetTail() const { return m_tail.load(std::memory_order_acquire); }
    uint32_t Next(uint32_t index) const { return index + 1 == m_capacity ? 0 : index + 1; }
    bool IsEmpty() const { return GetHead() == GetTail(); }
    bool IsFull() const { return Next(GetTail()) == GetHead(); }
    // Records placed and not yet taken.
    uint32_t GetCount() const;
    // Records that can still be placed.
    uint32_t GetFree() const { return m_capacity - 1 - GetCount(); }

    // Under the job lock, with room: writes the used part of a record at the tail and advances it.
    void Place(int32_t kind, const JobDesc& desc, JobChainImplWithThreads* chain);
    // Under the job lock, not empty: copies the head record into the taker's record and advances the head.
    void Take(JobRecord* destination);
    JobRecord& At(uint32_t index) { return m_records[index]; }
    // Under the job lock: drops every record.
    void Clear();
    // Under the job lock: records ever taken and ever placed (dropped ones count as taken). The head
    // record is number GetTakenTotal(), the tail GetPlacedTotal(); numbers are never reused.
    uint64_t GetTakenTotal() const { return m_takenTotal; }
    uint64_t GetPlacedTotal() const { return m_placedTotal; }
    // Under the job lock: the ring index of record number n (taken total <= n <= placed total).
    uint32_t IndexOf(uint64_t number) const {
        return uint32_t((uint64_t(GetHead()) + (number - m_takenTotal)) % m_capacity);
    }

private:
    JobRecord* m_records;
    uint32_t m_capacity;
    std::atomic<uint32_t> m_head{0};
    std::atomic<uint32_t> m_tail{0};
    uint64_t m_takenTotal = 0;
    uint64_t m_placedTotal = 0;
};

} // namespace qel
