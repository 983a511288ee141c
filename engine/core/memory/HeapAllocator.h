// Base of the heap-backed allocators: the allocator interface plus the heap operations (capacity, reserve,
// aligned allocation, resizing). Thread safety and failure reports are those of the concrete allocator
// (see GameHeapAllocator.h); the operations here never throw.
#pragma once

#include "engine/core/memory/Allocator.h"

namespace qel {

class Heap;

class HeapAllocator : public Allocator {
public:
    explicit HeapAllocator(const char* name) : Allocator(name) {}

    uint32_t GetKind() override { return Kind_Heap; }

    // Size of the heap's whole region (reserved address space or block).
    virtual size_t GetCapacity() = 0;
    // Capacity minus the reserve minus the used figure.
    virtual ptrdiff_t GetFree() = 0;
    // Page granularity of the heap (4096).
    virtual size_t GetPageSize() = 0;
    // Sets the reserve that GetFree subtracts.
    virtual void SetReserve(ptrdiff_t bytes) = 0;
    virtual ptrdiff_t GetUsed() = 0;
    // Allocates under the heap's lock; null on failure, no report.
    virtual void* AllocUnchecked(size_t size) { return Alloc(size, AllocCategory_New); }
    // Allocates with a power-of-two alignment; null on failure.
    virtual void* AllocAligned(size_t alignment, size_t size, uint32_t category) = 0;
    // Resizes, moving when needed (contents kept up to the smaller size); a null pointer allocates. Null on
    // failure, the old block then stays valid.
    virtual void* Realloc(void* pointer, size_t size) = 0;
    // As Realloc; a null pointer allocates aligned.
    virtual void* ReallocAligned(void* pointer, size_t size, size_t /*alignment*/) {
        return Realloc(pointer, size);
    }
    // The heap object the allocator wraps (null when none).
    virtual Heap* GetHeap() { return nullptr; }
};

} // namespace qel
