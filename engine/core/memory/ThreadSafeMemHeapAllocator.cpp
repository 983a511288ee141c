#include "engine/core/memory/ThreadSafeMemHeapAllocator.h"

namespace qel {

ThreadSafeMemHeapAllocator::ThreadSafeMemHeapAllocator(void* block, size_t blockSize, size_t alignment,
                                                       const char* name)
    : GameHeapAllocator_t<Heap>(name, false), m_blockHeap(block, blockSize, 0, alignment) {
    m_headerSize = 0;
    m_overhead = 0;
    m_noHeaders = 1;
    m_heap = &m_blockHeap;
}

void* ThreadSafeMemHeapAllocator::Alloc(size_t size, uint32_t category) {
    CriticalSectionLock outer(m_outerLock);
    return GameHeapAllocator_t<Heap>::Alloc(size, category);
}

void ThreadSafeMemHeapAllocator::Free(void* pointer) {
    CriticalSectionLock outer(m_outerLock);
    GameHeapAllocator_t<Heap>::Free(pointer);
}

bool ThreadSafeMemHeapAllocator::IsEmpty() {
    CriticalSectionLock outer(m_outerLock);
    return m_allocationCount == 0;
}

void* ThreadSafeMemHeapAllocator::AllocUnchecked(size_t size) {
    CriticalSectionLock outer(m_outerLock);
    return GameHeapAllocator_t<Heap>::AllocUnchecked(size);
}

void* ThreadSafeMemHeapAllocator::AllocAligned(size_t alignment, size_t size, uint32_t category) {
    CriticalSectionLock outer(m_outerLock);
    return GameHeapAllocator_t<Heap>::AllocAligned(alignment, size, category);
}

void* ThreadSafeMemHeapAllocator::Realloc(void* pointer, size_t size) {
    CriticalSectionLock outer(m_outerLock);
    return GameHeapAllocator_t<Heap>::Realloc(pointer, size);
}

} // namespace qel
