// The game's allocator for the porting layer (handed to yv::CreateComponents). Serves a non-zero
// alignment with an aligned block and a zero alignment with a plain block, both from the operating
// system's heap (the C heap here). Thread-safe; lives in the process entry's frame and outlives the
// component table.
#pragma once

#include "platform/app/YvAllocator.h"

class YvQELAllocator : public yv::Allocator::GameInterface {
public:
    // Null when the alignment is not a power of two or the heap is exhausted.
    void* Allocate(size_t size, size_t alignment) override;
    // Keeps the contents up to the smaller size; size 0 frees the block and returns null.
    void* Reallocate(void* block, size_t size, size_t alignment) override;
    void Free(void* block) override;
};
