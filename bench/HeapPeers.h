// The heaps the allocation benchmarks compare side by side, as types with static Alloc and Free: the
// engine's default heap, glibc malloc and mimalloc; and the benchmarks' shared pseudo-random step.
//
// mimalloc's library replaces malloc process-wide when it is loaded, so the glibc peer calls glibc's own
// entry points (__libc_malloc, __libc_free) to measure glibc and nothing else.
#pragma once

#include "engine/core/memory/HeapAllocator.h"

#include <cstddef>
#include <cstdint>
#include <mimalloc.h>

extern "C" void* __libc_malloc(size_t size);
extern "C" void __libc_free(void* block);

namespace benchpeers {

struct EngineHeap {
    static void* Alloc(size_t size) {
        return qel::GetDefaultHeapAllocator()->Alloc(size, qel::AllocCategory_General);
    }
    static void Free(void* block) { qel::GetDefaultHeapAllocator()->Free(block); }
};

struct GlibcMalloc {
    static void* Alloc(size_t size) { return __libc_malloc(size); }
    static void Free(void* block) { __libc_free(block); }
};

struct Mimalloc {
    static void* Alloc(size_t size) { return mi_malloc(size); }
    static void Free(void* block) { mi_free(block); }
};

// A xorshift step: the slots and sizes the churns pick.
inline uint32_t NextRandom(uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

} // namespace benchpeers
