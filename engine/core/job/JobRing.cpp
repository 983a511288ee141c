#include "engine/core/job/JobRing.h"

namespace qel {

uint32_t JobRing::GetCount() const {
    const uint32_t head = GetHead();
    const uint32_t tail = GetTail();
    return tail >= head ? tail - head : tail + m_capacity - head;
}

void JobRing::Place(int32_t kind, const JobDesc& desc, JobChainImplWithThreads* chain) {
    const uint32_t tail = m_tail.load(std::memory_order_relaxed);
    JobRecord& slot = m_records[tail];
    slot.kind = kind;
    JobDesc::CopyUsed(&slot.desc, &desc);
    slot.chain = chain;
    m_tail.store(Next(tail), std::memory_order_release);
    ++m_placedTotal;
}

void JobRing::Take(JobRecord* destination) {
    const uint32_t head = m_head.load(std::memory_order_relaxed);
    JobRecord::CopyUsed(destination, &m_records[head]);
    m_head.store(Next(head), std::memory_order_release);
    ++m_takenTotal;
}

void JobRing::Clear() {
    m_takenTotal = m_placedTotal;
    m_head.store(0, std::memory_order_release);
    m_tail.store(0, std::memory_order_release);
}

} // namespace qel
