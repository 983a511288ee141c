// The fixed-block allocator ("FixedBlock"): a pool of equal-sized elements in chained blocks taken from the
// current default allocator. Pools only grow (by the growth count, never when it is 0) and give their
// blocks back when destroyed. Alloc answers null when the pool cannot grow; it never reports.
// No lock (the policy says so): a pool is used from one thread at a time or under its owner's lock.
#pragma once

#include "engine/core/memory/Allocator.h"

namespace qel {

struct Policy_NoThreadSafety {};
struct DefaultFixedAllocatorConfig {};

template <class Policy, class Config> class FixedAllocatorByPolicy : public Allocator {
public:
    static constexpr size_t BlockHeaderBytes = 32;

    // The configuration value and flag are accepted and have no effect.
    FixedAllocatorByPolicy(size_t elementSize, uint32_t initialCount, uint32_t growthCount, size_t alignment,
                           uint32_t configValue = 0, uint8_t configFlag = 0);
    ~FixedAllocatorByPolicy() override;

    using Allocator::GetAllocationSize;
    using Allocator::GetBlockSize;
    using Allocator::GetRoundedSize;

    uint32_t GetKind() override { return Kind_FixedBlock; }
    size_t GetAlignment() override { return m_alignment; }
    size_t GetLargestAllocation() override { return m_stride; }
    size_t GetTotalSize() override;
    void GetOverhead(AllocOverhead& record) override;
    bool Owns(const void* address) override;
    bool IsLiveAllocation(const void* address) override;
    size_t GetAllocationSize(const void*) override { return m_stride; }
    size_t GetBlockSize(const void*) override { return m_stride; }
    size_t GetRoundedSize(size_t) override { return m_stride; }
    // Size and category are ignored: every element is one stride.
    void* Alloc(size_t size, uint32_t category) override;
    void Free(void* pointer) override;
    bool IsEmpty() override { return m_liveCount == 0; }
    void* NextAllocation(void*) override { return nullptr; }
    void* AllocationToUser(void* allocation) override;

    size_t GetStride() const { return m_stride; }
    size_t GetBlockHeaderSize() const { return m_blockHeaderSize; }
    uint32_t GetFreeCount() const { return m_freeCount; }
    uint32_t GetLiveCount() const { return m_liveCount; }

private:
    struct BlockHeader {
        BlockHeader* next;
        uint32_t elementBytes;
        uint32_t unusedPadding;
        char* firstElement;
        uint32_t unused;
        uint32_t unusedPadding2;
    };
    static_assert(sizeof(BlockHeader) == BlockHeaderBytes);

    // Adds a block of count elements; nothing is added when the default allocator fails.
    void AddBlock(uint32_t count);

    size_t m_alignment;
    size_t m_stride;
    size_t m_blockHeaderSize;
    uint32_t m_growthCount;
    BlockHeader* m_blocks = nullptr;
    void* m_freeList = nullptr;
    uint32_t m_freeCount = 0;
    uint32_t m_liveCount = 0;
};

extern template class FixedAllocatorByPolicy<Policy_NoThreadSafety, DefaultFixedAllocatorConfig>;

} // namespace qel
