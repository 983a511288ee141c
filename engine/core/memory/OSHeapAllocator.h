// The game heap allocator over reserved address space; the "Default Heap Allocator" behind operator new,
// the containers and strings is one of these (made by the bootstrap). Failures are reported through the
// fatal path before null is answered. Thread-safe (see GameHeapAllocator.h).
#pragma once

#include "engine/core/memory/GameHeapAllocator.h"
#include "engine/core/memory/OSHeap.h"

namespace qel {

class OSHeapAllocator : public GameHeapAllocator_t<Heap> {
public:
    OSHeapAllocator(size_t alignment, const char* name);

private:
    OSHeap m_osHeap;
};

} // namespace qel
