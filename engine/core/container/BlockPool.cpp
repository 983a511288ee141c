#include "engine/core/container/BlockPool.h"

#include "engine/core/memory/HeapAllocator.h"

namespace qel {

void BlockPoolLock::Lock() {
    for (;;) {
        while (m_state.load(std::memory_order_relaxed) == 1) {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
        uint32_t expected = 0;
        if (m_state.compare_exchange_weak(expected, 1, std::memory_order_acquire,
                                          std::memory_order_relaxed)) {
            return;
        }
    }
}

void BlockPoolLock::Unlock() {
    // A releasing store: the holder is the only writer while the word reads held, so no locked
    // instruction is needed to give it back.
    m_state.store(0, std::memory_order_release);
}

} // namespace qel

namespace qel {

void* BlockPoolAllocBlock(size_t blockBytes) {
    return GetDefaultHeapAllocator()->AllocAligned(64, blockBytes, AllocCategory_General);
}

void BlockPoolFreeBlock(void* block) {
    GetDefaultHeapAllocator()->Free(block);
}

} // namespace qel
