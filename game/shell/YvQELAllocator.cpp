#include "game/shell/YvQELAllocator.h"

#include "engine/core/memory/HeapAllocator.h"

namespace {

bool IsYvAlignmentValid(size_t alignment) {
    return (alignment & (alignment - 1)) == 0;
}

} // namespace

void* YvQELAllocator::Allocate(size_t size, size_t alignment) {
    qel::HeapAllocator* heap = qel::GetDefaultHeapAllocator();
    if (alignment == 0) {
        return heap->Alloc(size, qel::AllocCategory_General);
    }
    if (!IsYvAlignmentValid(alignment)) {
        return nullptr;
    }
    return heap->AllocAligned(alignment, size, qel::AllocCategory_General);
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
    qel::GetDefaultHeapAllocator()->Free(block);
}
