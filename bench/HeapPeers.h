// The heaps the allocation benchmarks compare side by side, as types with static Alloc and Free: the
// engine's default heap and glibc malloc; mimalloc is in MimallocPeer.h, for programs that may load it.
// Also the benchmarks' shared pseudo-random step.
//
// An allocator library such as mimalloc replaces malloc process-wide once it is loaded, and it exports
// glibc's internal entry points (__libc_malloc, __libc_free) as well, so neither name is safe for reaching
// glibc. The glibc peer takes malloc and free from the C library's own handle (dlsym on "libc.so.6"),
// which looks only in that library: what it calls is glibc's allocator in any process.
#pragma once

#include "engine/core/memory/HeapAllocator.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

namespace benchpeers {

struct EngineHeap {
    static void* Alloc(size_t size) {
        return qel::GetDefaultHeapAllocator()->Alloc(size, qel::AllocCategory_General);
    }
    static void Free(void* block) { qel::GetDefaultHeapAllocator()->Free(block); }
};

struct GlibcEntries {
    void* (*malloc)(size_t) = nullptr;
    void (*free)(void*) = nullptr;
};

inline GlibcEntries ResolveGlibcEntries() {
    GlibcEntries entries;
    void* libc = dlopen("libc.so.6", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (libc != nullptr) {
        entries.malloc = reinterpret_cast<void* (*)(size_t)>(dlsym(libc, "malloc"));
        entries.free = reinterpret_cast<void (*)(void*)>(dlsym(libc, "free"));
    }
    if (entries.malloc == nullptr || entries.free == nullptr) {
        fprintf(stderr, "glibc's malloc could not be found through its library handle\n");
        abort();
    }
    return entries;
}

inline const GlibcEntries g_glibc = ResolveGlibcEntries();

struct GlibcMalloc {
    static void* Alloc(size_t size) { return g_glibc.malloc(size); }
    static void Free(void* block) { g_glibc.free(block); }
};

// A xorshift step: the slots and sizes the churns pick.
inline uint32_t NextRandom(uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

} // namespace benchpeers
