#include "engine/instance/InstanceRemovalQueue.h"

InstanceRemovalQueue::InstanceRemovalQueue(uint32_t capacity, uint8_t pass)
    : m_capacity(capacity), m_pass(pass) {
    m_ring.Resize(capacity, 0);
    if (m_ring.GetCount() != capacity) {
        m_capacity = 0; // the heap has reported the failure: a queue without room drops every handle
    }
}

InstanceRemovalQueue& InstanceRemovalQueue::GetMain() {
    static InstanceRemovalQueue s_main(MainCapacity, MainPass);
    return s_main;
}

bool InstanceRemovalQueue::Append(uint64_t handle) {
    if (IsFull()) {
        return false;
    }
    m_ring[(m_head + m_count) % m_capacity] = handle;
    ++m_count;
    return true;
}

void InstanceRemovalQueue::Clear() {
    m_head = 0;
    m_count = 0;
}
