// The game's allocator for the porting layer (handed to yv::CreateComponents). Serves a non-zero
// alignment with an aligned block and a zero alignment with a plain block, both from the engine's
// operating-system heap (the "Default Heap Allocator"). Thread-safe (the heap takes its own lock); lives
// in the process entry's frame and outlives the component table.
#pragma once

#include "platform/app/YvAllocator.h"

class YvQELAllocator : public yv::Allocator::GameInterface {
public:
    // Null when the alignment is not a power of two or the heap is exhausted (the heap reports that).
    void* Allocate(size_t size, size_t alignment) override;
    // Keeps the contents up to the smaller size and the alignment; size 0 frees the block and returns
    // null. On failure the old block stays valid.
    void* Reallocate(void* block, size_t size, size_t alignment) override;
    void Free(void* block) override;
};
