#include "engine/core/memory/FixedAllocatorByPolicy.h"

#include <cstring>

namespace qel {

namespace {

size_t FixedRoundUp(size_t value, size_t alignment) {
    return (value + alignment - 1) & ~(alignment - 1);
}

bool FixedIsPowerOfTwo(size_t value) {
    return value != 0 && (value & (value - 1)) == 0;
}

// Free elements are linked through their first word, which need not be pointer-aligned (a pool may use
// alignment 4): read and write it bytewise.
void* FixedLoadLink(const void* element) {
    void* next;
    std::memcpy(&next, element, sizeof(next));
    return next;
}

void FixedStoreLink(void* element, void* next) {
    std::memcpy(element, &next, sizeof(next));
}

} // namespace

template <class Policy, class Config>
FixedAllocatorByPolicy<Policy, Config>::FixedAllocatorByPolicy(size_t elementSize, uint32_t initialCount,
                                                               uint32_t growthCount, size_t alignment,
                                                               uint32_t, uint8_t)
    : Allocator("FixedBlock"), m_growthCount(growthCount) {
    if (elementSize < 8) {
        elementSize = 8;
    }
    const size_t defaultAlignment = GetDefaultAllocator()->GetAlignment();
    if (alignment == 0) {
        alignment = defaultAlignment;
    }
    if (elementSize < alignment && FixedIsPowerOfTwo(elementSize)) {
        alignment = elementSize;
    }
    m_alignment = alignment;
    m_stride = FixedRoundUp(elementSize, alignment);
    if (defaultAlignment >= alignment) {
        m_blockHeaderSize = FixedRoundUp(BlockHeaderBytes, alignment);
    } else {
        m_blockHeaderSize = FixedRoundUp(BlockHeaderBytes, defaultAlignment) + (alignment - defaultAlignment);
    }
    if (initialCount > 0) {
        AddBlock(initialCount);
    }
}

template <class Policy, class Config> FixedAllocatorByPolicy<Policy, Config>::~FixedAllocatorByPolicy() {
    Allocator* source = GetDefaultAllocator();
    for (BlockHeader* block = m_blocks; block != nullptr;) {
        BlockHeader* next = block->next;
        source->Free(block);
        block = next;
    }
}

template <class Policy, class Config> void FixedAllocatorByPolicy<Policy, Config>::AddBlock(uint32_t count) {
    const size_t elementBytes = static_cast<size_t>(count) * m_stride;
    auto* block = static_cast<BlockHeader*>(
        GetDefaultAllocator()->Alloc(elementBytes + m_alignment + m_blockHeaderSize, AllocCategory_General));
    if (block == nullptr) {
        return;
    }
    const uintptr_t first = FixedRoundUp(reinterpret_cast<uintptr_t>(block) + m_blockHeaderSize, m_alignment);
    block->next = m_blocks;
    block->elementBytes = static_cast<uint32_t>(elementBytes);
    block->firstElement = reinterpret_cast<char*>(first);
    block->unused = 0;
    m_blocks = block;
    // Push from the last element to the first, so the first is handed out first.
    for (uint32_t index = count; index-- > 0;) {
        void* element = block->firstElement + static_cast<size_t>(index) * m_stride;
        FixedStoreLink(element, m_freeList);
        m_freeList = element;
    }
    m_freeCount += count;
}

template <class Policy, class Config> void* FixedAllocatorByPolicy<Policy, Config>::Alloc(size_t, uint32_t) {
    if (m_freeList == nullptr) {
        if (m_growthCount == 0) {
            return nullptr;
        }
        AddBlock(m_growthCount);
        if (m_freeList == nullptr) {
            return nullptr;
        }
    }
    void* element = m_freeList;
    m_freeList = FixedLoadLink(element);
    --m_freeCount;
    ++m_liveCount;
    return element;
}

template <class Policy, class Config> void FixedAllocatorByPolicy<Policy, Config>::Free(void* pointer) {
    if (pointer == nullptr) {
        return;
    }
    FixedStoreLink(pointer, m_freeList);
    m_freeList = pointer;
    ++m_freeCount;
    --m_liveCount;
}

template <class Policy, class Config> size_t FixedAllocatorByPolicy<Policy, Config>::GetTotalSize() {
    Allocator* source = GetDefaultAllocator();
    AllocOverhead sourceOverhead{};
    source->GetOverhead(sourceOverhead);
    size_t total = 0;
    for (BlockHeader* block = m_blocks; block != nullptr; block = block->next) {
        total += source->GetAllocationSize(block) + sourceOverhead.tagBytes + sourceOverhead.headerBytes;
    }
    return total;
}

template <class Policy, class Config>
void FixedAllocatorByPolicy<Policy, Config>::GetOverhead(AllocOverhead& record) {
    Allocator* source = GetDefaultAllocator();
    AllocOverhead sourceOverhead{};
    source->GetOverhead(sourceOverhead);
    record = AllocOverhead{};
    for (BlockHeader* block = m_blocks; block != nullptr; block = block->next) {
        record.lostBytes += static_cast<uint32_t>(source->GetAllocationSize(block) + sourceOverhead.tagBytes -
                                                  block->elementBytes);
        record.sourceOverhead += sourceOverhead.headerBytes;
    }
}

template <class Policy, class Config> bool FixedAllocatorByPolicy<Policy, Config>::Owns(const void* address) {
    const char* at = static_cast<const char*>(address);
    for (BlockHeader* block = m_blocks; block != nullptr; block = block->next) {
        if (at >= block->firstElement && at < block->firstElement + block->elementBytes) {
            return true;
        }
    }
    return false;
}

template <class Policy, class Config>
bool FixedAllocatorByPolicy<Policy, Config>::IsLiveAllocation(const void* address) {
    if ((reinterpret_cast<uintptr_t>(address) & (m_alignment - 1)) != 0) {
        return false;
    }
    const char* at = static_cast<const char*>(address);
    bool onStride = false;
    for (BlockHeader* block = m_blocks; block != nullptr && !onStride; block = block->next) {
        onStride = at >= block->firstElement && at < block->firstElement + block->elementBytes &&
                   static_cast<size_t>(at - block->firstElement) % m_stride == 0;
    }
    if (!onStride) {
        return false;
    }
    for (void* element = m_freeList; element != nullptr; element = FixedLoadLink(element)) {
        if (element == address) {
            return false;
        }
    }
    return true;
}

template <class Policy, class Config>
void* FixedAllocatorByPolicy<Policy, Config>::AllocationToUser(void* allocation) {
    return static_cast<char*>(allocation) + GetSettings()->headerSize + 4;
}

template class FixedAllocatorByPolicy<Policy_NoThreadSafety, DefaultFixedAllocatorConfig>;

} // namespace qel
