// mimalloc as an allocation benchmark peer. Including this links a program with mimalloc, which then
// serves every malloc of the process: glibc rows of such a program reach glibc only through HeapPeers.h's
// library handle.
#pragma once

#include <cstddef>
#include <mimalloc.h>

namespace benchpeers {

struct Mimalloc {
    static void* Alloc(size_t size) { return mi_malloc(size); }
    static void Free(void* block) { mi_free(block); }
};

} // namespace benchpeers
