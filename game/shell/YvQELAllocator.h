// The game's allocator for the porting layer (handed to yv::CreateComponents). A zero alignment gets a
// plain block from the engine's current allocator, a non-zero one an aligned block from its operating-system
// heap (the "Default Heap Allocator"), which also resizes; blocks go back through the current allocator,
// which is that heap unless the engine installs another. Thread-safe (the heap takes its own lock); lives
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
