#include "game/shell/YvQELAllocator.h"

#include "engine/core/memory/Allocator.h"
#include "engine/core/memory/HeapAllocator.h"

namespace {

bool IsYvAlignmentValid(size_t alignment) {
    return (alignment & (alignment - 1)) == 0;
}

} // namespace

void* YvQELAllocator::Allocate(size_t size, size_t alignment) {
    if (alignment == 0) {
        // The engine's current allocator (the default heap unless the engine installs another).
        return qel::GetDefaultAllocator()->Alloc(size, qel::AllocCategory_General);
    }
    if (!IsYvAlignmentValid(alignment)) {
        return nullptr;
    }
    return qel::GetDefaultHeapAllocator()->AllocAligned(alignment, size, qel::AllocCategory_General);
}

void* YvQELAllocator::Reallocate(void* block, size_t size, size_t alignment) {
    if (block == nullptr) {
        return Allocate(size, alignment);
    }
    if (size == 0) {
        Free(block);
        return nullptr;
    }
    if (!IsYvAlignmentValid(alignment)) {
        return nullptr;
    }
    qel::HeapAllocator* heap = qel::GetDefaultHeapAllocator();
    return alignment == 0 ? heap->Realloc(block, size) : heap->ReallocAligned(block, size, alignment);
}

void YvQELAllocator::Free(void* block) {
    qel::GetDefaultAllocator()->Free(block);
}
