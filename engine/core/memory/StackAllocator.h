// The stack allocator ("Stack"): a bump allocator over chained blocks taken from the current default
// allocator. Individual frees do nothing; every block is given back when the allocator is destroyed.
// Alloc answers null when it cannot grow (growth size 0, or the source fails); it never reports.
// No lock: one thread at a time or under the owner's lock.
#pragma once

#include "engine/core/memory/Allocator.h"

namespace qel {

class StackAllocator : public Allocator {
public:
    static constexpr size_t BlockHeaderBytes = 32;

    // An alignment of 0 takes the default allocator's. A growth size of 0 never adds a block.
    StackAllocator(size_t alignment, size_t growthSize);
    ~StackAllocator() override;

    using Allocator::GetAllocationSize;
    using Allocator::GetBlockSize;
    using Allocator::GetRoundedSize;

    uint32_t GetKind() override { return Kind_Stack; }
    size_t GetAlignment() override { return m_alignment; }
    size_t GetLargestAllocation() override;
    size_t GetTotalSize() override;
    void GetOverhead(AllocOverhead& record) override;
    bool Owns(const void* address) override;
    bool IsLiveAllocation(const void*) override { return false; }
    size_t GetAllocationSize(const void*) override { return 0; }
    size_t GetBlockSize(const void*) override { return 0; }
    size_t GetRoundedSize(size_t size) override { return size; }
    void* Alloc(size_t size, uint32_t category) override;
    // Does nothing: memory is only released with the allocator.
    void Free(void*) override {}
    bool IsEmpty() override;
    void* NextAllocation(void*) override { return nullptr; }
    void* AllocationToUser(void* allocation) override { return allocation; }

private:
    struct BlockHeader {
        uintptr_t previous; // link to the previous block; bit 0 set = block not owned (never freed)
        char* nextFree;
        uint32_t remaining;
        uint32_t unusedPadding;
        char* firstUsable;
    };
    static_assert(sizeof(BlockHeader) == BlockHeaderBytes);
    static constexpr uintptr_t BlockNotOwned = 1;
    static constexpr uintptr_t BlockFlagMask = 3;

    static BlockHeader* PreviousOf(const BlockHeader* block) {
        return reinterpret_cast<BlockHeader*>(block->previous & ~BlockFlagMask);
    }

    size_t m_alignment;
    size_t m_growthSize;
    size_t m_blockHeaderSize;
    BlockHeader* m_current = nullptr;
};

} // namespace qel
