// A game heap allocator inside a caller-supplied block (borrowed; it must outlive the allocator). Besides
// the inner lock of every game heap it takes a second, spin-counted lock around Alloc, Free, IsEmpty,
// AllocUnchecked, AllocAligned and Realloc (outer first). Failures answer null silently; no headers.
#pragma once

#include "engine/core/memory/GameHeapAllocator.h"
#include "engine/core/memory/MemBlockHeap.h"

namespace qel {

class ThreadSafeMemHeapAllocator : public GameHeapAllocator_t<Heap> {
public:
    static constexpr uint32_t OuterSpinCount = 512;

    ThreadSafeMemHeapAllocator(void* block, size_t blockSize, size_t alignment, const char* name);

    void* Alloc(size_t size, uint32_t category) override;
    void Free(void* pointer) override;
    bool IsEmpty() override;
    void* AllocUnchecked(size_t size) override;
    void* AllocAligned(size_t alignment, size_t size, uint32_t category) override;
    void* Realloc(void* pointer, size_t size) override;

private:
    CriticalSection m_outerLock{OuterSpinCount};
    MemBlockHeap m_blockHeap;
};

} // namespace qel
