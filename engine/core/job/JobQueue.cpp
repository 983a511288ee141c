#include "engine/core/job/JobQueue.h"

#include "engine/core/memory/Allocator.h"

#include <new>

namespace qel {

JobQueue::~JobQueue() {
    Allocator* allocator = GetDefaultAllocator();
    if (m_store != nullptr) {
        allocator->Free(m_store);
    }
    if (m_slots != nullptr) {
        allocator->Free(m_slots);
    }
}

bool JobQueue::Init(int32_t capacity) {
    if (capacity < 1) {
        m_wrap = 0;
        m_capacity = capacity;
        return true;
    }
    Allocator* allocator = GetDefaultAllocator();
    void* store = allocator->Alloc(sizeof(JobRecord) * size_t(capacity), AllocCategory_General);
    void* slots = allocator->Alloc(sizeof(std::atomic<int32_t>) * size_t(capacity), AllocCategory_General);
    if (store == nullptr || slots == nullptr) {
        // Reported by the allocator; the queue stays without storage.
        if (store != nullptr) {
            allocator->Free(store);
        }
        if (slots != nullptr) {
            allocator->Free(slots);
        }
        m_wrap = 0;
        m_capacity = 0;
        return false;
    }
    m_wrap = WrapBase / capacity * capacity;
    m_capacity = capacity;
    m_store = static_cast<JobRecord*>(store);
    m_slots = static_cast<std::atomic<int32_t>*>(slots);
    // Records are plain data written by Push before they are read; only the slot table needs values.
    for (int32_t i = 0; i < capacity; ++i) {
        new (m_slots + i) std::atomic<int32_t>(-1);
    }
    m_read.store(0, std::memory_order_relaxed);
    m_write.store(0, std::memory_order_relaxed);
    m_reserve.store(0, std::memory_order_relaxed);
    return true;
}

void JobQueue::Push(const JobRecord& record) {
    const int32_t r = m_reserve.fetch_add(1, std::memory_order_acq_rel);
    if (r + 1 == m_wrap) {
        int32_t expected = r + 1;
        m_reserve.compare_exchange_strong(expected, 0, std::memory_order_acq_rel);
    }
    const int32_t s = r % m_capacity;
    JobRecord::CopyUsed(m_store + s, &record);
    int32_t w = m_write.load(std::memory_order_acquire);
    for (;;) {
        int32_t empty = -1;
        if (m_slots[w % m_capacity].compare_exchange_strong(empty, s, std::memory_order_acq_rel)) {
            break;
        }
        w = m_write.load(std::memory_order_acquire);
    }
    m_write.store(Advance(w), std::memory_order_release);
}

bool JobQueue::PeekHead(JobRecord* destination) const {
    if (m_capacity < 1) {
        return false;
    }
    for (;;) {
        const int32_t b = m_read.load(std::memory_order_acquire);
        const int32_t c = m_write.load(std::memory_order_acquire);
        const int32_t s = m_slots[b % m_capacity].load(std::memory_order_acquire);
        if (m_read.load(std::memory_order_acquire) != b) {
            continue;
        }
        if (b == c) {
            return false;
        }
        if (s == -1) {
            continue; // not yet published
        }
        JobRecord::CopyUsed(destination, m_store + s);
        if (m_read.load(std::memory_order_acquire) != b) {
            continue;
        }
        return true;
    }
}

void JobQueue::ConsumeHead() {
    for (;;) {
        int32_t b = m_read.load(std::memory_order_acquire);
        if (m_read.compare_exchange_strong(b, Advance(b), std::memory_order_acq_rel)) {
            m_slots[b % m_capacity].store(-1, std::memory_order_release);
            return;
        }
    }
}

bool JobQueue::IsEmpty() const {
    return m_read.load(std::memory_order_acquire) == m_write.load(std::memory_order_acquire);
}

int32_t JobQueue::GetCount() const {
    const int32_t read = m_read.load(std::memory_order_acquire);
    const int32_t write = m_write.load(std::memory_order_acquire);
    return write >= read ? write - read : write + m_wrap - read;
}

void JobQueue::SetCounters(int32_t value) {
    m_read.store(value, std::memory_order_relaxed);
    m_write.store(value, std::memory_order_relaxed);
    m_reserve.store(value, std::memory_order_relaxed);
}

} // namespace qel
