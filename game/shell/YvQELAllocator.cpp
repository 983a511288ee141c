#include "game/shell/YvQELAllocator.h"

#include <cstdlib>
#include <cstring>
#include <malloc.h>

namespace {

// What malloc already guarantees; larger alignments need an aligned allocation.
constexpr size_t PlainAlignment = alignof(std::max_align_t);

} // namespace

void* YvQELAllocator::Allocate(size_t size, size_t alignment) {
    if (alignment == 0) {
        return std::malloc(size);
    }
    if ((alignment & (alignment - 1)) != 0) {
        return nullptr;
    }
    if (alignment <= PlainAlignment) {
        return std::malloc(size);
    }
    void* block = nullptr;
    return posix_memalign(&block, alignment, size) == 0 ? block : nullptr;
}

void* YvQELAllocator::Reallocate(void* block, size_t size, size_t alignment) {
    if (block == nullptr) {
        return Allocate(size, alignment);
    }
    if (size == 0) {
        Free(block);
        return nullptr;
    }
    if (alignment <= PlainAlignment && (alignment & (alignment - 1)) == 0) {
        return std::realloc(block, size);
    }
    // There is no aligned realloc: move the block by hand. On failure the old block stays valid.
    void* moved = Allocate(size, alignment);
    if (moved != nullptr) {
        const size_t oldSize = malloc_usable_size(block);
        std::memcpy(moved, block, oldSize < size ? oldSize : size);
        Free(block);
    }
    return moved;
}

void YvQELAllocator::Free(void* block) {
    std::free(block);
}
