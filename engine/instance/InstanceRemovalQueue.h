// InstanceRemovalQueue: a ring of handles of instances waiting for removal, with the queue's pass number
// (the main queue is pass 1). An instance records the pass of the queue it was last appended to, so that a
// second removal request through the same or an earlier queue does not append it twice. Appending to a
// full ring drops the handle. Processing the queues (the budgeted destruction pass) belongs to the
// instance destruction code. Main thread only.
#pragma once

#include "engine/core/container/Array.h"

#include <cstdint>

class InstanceRemovalQueue {
public:
    static constexpr uint32_t MainCapacity = 20000;
    static constexpr uint8_t MainPass = 1;

    InstanceRemovalQueue(uint32_t capacity, uint8_t pass);
    InstanceRemovalQueue(const InstanceRemovalQueue&) = delete;
    InstanceRemovalQueue& operator=(const InstanceRemovalQueue&) = delete;

    // The main queue: Instance::Kill and ordinary removals.
    static InstanceRemovalQueue& GetMain();

    // Appends at the tail; false (nothing appended) when the ring is full.
    bool Append(uint64_t handle);
    bool IsFull() const { return m_count == m_capacity; }
    uint32_t GetCount() const { return m_count; }
    // The handle `index` places after the head (index below the count).
    uint64_t GetEntry(uint32_t index) const { return m_ring[(m_head + index) % m_capacity]; }
    uint8_t GetPass() const { return m_pass; }
    // Empties the ring.
    void Clear();

private:
    qel::Array<uint64_t> m_ring;
    uint32_t m_capacity;
    uint32_t m_head = 0;
    uint32_t m_count = 0;
    uint8_t m_pass;
};
