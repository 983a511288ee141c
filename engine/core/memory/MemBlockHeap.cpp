#include "engine/core/memory/MemBlockHeap.h"

namespace qel {

MemBlockHeap::MemBlockHeap(void* block, size_t blockSize, size_t headerOffset, size_t alignment)
    : Heap(headerOffset, alignment), m_blockStart(static_cast<char*>(block)),
      m_end(static_cast<char*>(block)), m_blockSize(blockSize) {
    Start();
}

char* MemBlockHeap::Grow(int32_t delta) {
    const size_t used = static_cast<size_t>(m_end - m_blockStart);
    if (delta > 0) {
        if (static_cast<size_t>(delta) > m_blockSize - used) {
            return GrowFailed();
        }
        char* oldEnd = m_end;
        m_end += delta;
        return oldEnd;
    }
    if (delta < 0) {
        const size_t amount = static_cast<size_t>(-static_cast<int64_t>(delta));
        if (amount > used) {
            return GrowFailed();
        }
        m_end -= amount;
    }
    return m_end;
}

} // namespace qel
