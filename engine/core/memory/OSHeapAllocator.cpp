#include "engine/core/memory/OSHeapAllocator.h"

namespace qel {

OSHeapAllocator::OSHeapAllocator(size_t alignment, const char* name)
    : GameHeapAllocator_t<Heap>(name, true), m_osHeap(static_cast<size_t>(m_headerSize), alignment) {
    m_heap = &m_osHeap;
}

} // namespace qel
