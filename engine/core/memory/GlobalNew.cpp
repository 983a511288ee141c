// The program's global allocation entry points. Every operator new and delete goes to the current default
// allocator (the "Default Heap Allocator"), running the bootstrap first when needed; none of them throws:
// a failed allocation is reported by the heap and answers null.
//
// Under the sanitizers (ASH_SANITIZED) the operators are not replaced, so the sanitizer's own entry points
// see every block of the system heap; the engine heaps are still used explicitly and tested there.
#include "engine/core/memory/HeapAllocator.h"

#include <new>

namespace qel {

void* AllocFromDefaultHeap(size_t size) {
#if defined(ASH_SANITIZED)
    return ::operator new(size, std::nothrow);
#else
    return GetDefaultAllocator()->Alloc(size, AllocCategory_General);
#endif
}

} // namespace qel

#if !defined(ASH_SANITIZED)

namespace {

inline void* GlobalNewAllocate(size_t size) {
    return qel::GetDefaultAllocator()->Alloc(size, qel::AllocCategory_New);
}

inline void* GlobalNewAllocateAligned(size_t size, std::align_val_t alignment) {
    const size_t align = static_cast<size_t>(alignment);
    qel::HeapAllocator* heap = qel::GetDefaultHeapAllocator();
    if (align <= heap->GetAlignment()) {
        return heap->Alloc(size, qel::AllocCategory_New);
    }
    return heap->AllocAligned(align, size, qel::AllocCategory_New);
}

inline void GlobalNewFree(void* pointer) {
    qel::GetDefaultAllocator()->Free(pointer);
}

} // namespace

void* operator new(size_t size) {
    return GlobalNewAllocate(size);
}
void* operator new[](size_t size) {
    return GlobalNewAllocate(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return GlobalNewAllocate(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return GlobalNewAllocate(size);
}
void* operator new(size_t size, std::align_val_t alignment) {
    return GlobalNewAllocateAligned(size, alignment);
}
void* operator new[](size_t size, std::align_val_t alignment) {
    return GlobalNewAllocateAligned(size, alignment);
}
void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return GlobalNewAllocateAligned(size, alignment);
}
void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return GlobalNewAllocateAligned(size, alignment);
}

void operator delete(void* pointer) noexcept {
    GlobalNewFree(pointer);
}
void operator delete[](void* pointer) noexcept {
    GlobalNewFree(pointer);
}
void operator delete(void* pointer, const std::nothrow_t&) noexcept {
    GlobalNewFree(pointer);
}
void operator delete[](void* pointer, const std::nothrow_t&) noexcept {
    GlobalNewFree(pointer);
}
void operator delete(void* pointer, size_t) noexcept {
    GlobalNewFree(pointer);
}
void operator delete[](void* pointer, size_t) noexcept {
    GlobalNewFree(pointer);
}
void operator delete(void* pointer, std::align_val_t) noexcept {
    GlobalNewFree(pointer);
}
void operator delete[](void* pointer, std::align_val_t) noexcept {
    GlobalNewFree(pointer);
}
void operator delete(void* pointer, std::align_val_t, const std::nothrow_t&) noexcept {
    GlobalNewFree(pointer);
}
void operator delete[](void* pointer, std::align_val_t, const std::nothrow_t&) noexcept {
    GlobalNewFree(pointer);
}
void operator delete(void* pointer, size_t, std::align_val_t) noexcept {
    GlobalNewFree(pointer);
}
void operator delete[](void* pointer, size_t, std::align_val_t) noexcept {
    GlobalNewFree(pointer);
}

#endif
