// The heap source inside a caller-supplied block: Grow moves the end within the block and fails past it.
// The block is borrowed and must outlive the heap. Not thread-safe (see Heap.h).
#pragma once

#include "engine/core/memory/Heap.h"

namespace qel {

class MemBlockHeap : public Heap {
public:
    MemBlockHeap(void* block, size_t blockSize, size_t headerOffset, size_t alignment);

    size_t GetRegionSize() override { return m_blockSize; }
    char* Grow(int32_t delta) override;

private:
    char* m_blockStart;
    char* m_end;
    size_t m_blockSize;
};

} // namespace qel
