#include "engine/core/memory/StackAllocator.h"

namespace qel {

namespace {

size_t StackRoundUp(size_t value, size_t alignment) {
    return (value + alignment - 1) & ~(alignment - 1);
}

} // namespace

StackAllocator::StackAllocator(size_t alignment, size_t growthSize)
    : Allocator("Stack"), m_growthSize(growthSize) {
    const size_t defaultAlignment = GetDefaultAllocator()->GetAlignment();
    m_alignment = alignment != 0 ? alignment : defaultAlignment;
    if (defaultAlignment >= m_alignment) {
        m_blockHeaderSize = StackRoundUp(BlockHeaderBytes, m_alignment);
    } else {
        m_blockHeaderSize =
            StackRoundUp(BlockHeaderBytes, defaultAlignment) + (m_alignment - defaultAlignment);
    }
}

StackAllocator::~StackAllocator() {
    Allocator* source = GetDefaultAllocator();
    for (BlockHeader* block = m_current; block != nullptr;) {
        BlockHeader* previous = PreviousOf(block);
        if ((block->previous & BlockNotOwned) == 0) {
            source->Free(block);
        }
        block = previous;
    }
}

void* StackAllocator::Alloc(size_t size, uint32_t) {
    const size_t need = StackRoundUp(size == 0 ? 1 : size, m_alignment);
    if (m_current == nullptr || m_current->remaining < need) {
        if (m_growthSize == 0) {
            return nullptr;
        }
        const size_t usable = need > m_growthSize ? need : m_growthSize;
        if (usable > UINT32_MAX) {
            return nullptr;
        }
        auto* block = static_cast<BlockHeader*>(
            GetDefaultAllocator()->Alloc(m_blockHeaderSize + usable, AllocCategory_General));
        if (block == nullptr) {
            return nullptr;
        }
        block->firstUsable = reinterpret_cast<char*>(
            (reinterpret_cast<uintptr_t>(block) + m_blockHeaderSize) & ~(uintptr_t(m_alignment) - 1));
        block->nextFree = block->firstUsable;
        block->remaining = static_cast<uint32_t>(usable);
        block->previous = reinterpret_cast<uintptr_t>(m_current);
        m_current = block;
        if (m_current->remaining < need) {
            return nullptr;
        }
    }
    char* result = m_current->nextFree;
    m_current->nextFree += need;
    m_current->remaining -= static_cast<uint32_t>(need);
    return result;
}

size_t StackAllocator::GetLargestAllocation() {
    const size_t largest = GetDefaultAllocator()->GetLargestAllocation();
    return largest > m_blockHeaderSize ? largest - m_blockHeaderSize : 0;
}

size_t StackAllocator::GetTotalSize() {
    Allocator* source = GetDefaultAllocator();
    AllocOverhead sourceOverhead{};
    source->GetOverhead(sourceOverhead);
    size_t total = 0;
    for (BlockHeader* block = m_current; block != nullptr; block = PreviousOf(block)) {
        total += source->GetAllocationSize(block) + sourceOverhead.tagBytes + sourceOverhead.headerBytes;
    }
    return total;
}

void StackAllocator::GetOverhead(AllocOverhead& record) {
    Allocator* source = GetDefaultAllocator();
    AllocOverhead sourceOverhead{};
    source->GetOverhead(sourceOverhead);
    record = AllocOverhead{};
    for (BlockHeader* block = m_current; block != nullptr; block = PreviousOf(block)) {
        const size_t handedOut = static_cast<size_t>(block->nextFree - block->firstUsable);
        record.lostBytes += static_cast<uint32_t>(source->GetAllocationSize(block) + sourceOverhead.tagBytes -
                                                  handedOut - block->remaining);
        record.sourceOverhead += sourceOverhead.headerBytes;
    }
}

bool StackAllocator::Owns(const void* address) {
    const char* at = static_cast<const char*>(address);
    for (BlockHeader* block = m_current; block != nullptr; block = PreviousOf(block)) {
        if (at >= block->firstUsable && at < block->nextFree) {
            return true;
        }
    }
    return false;
}

bool StackAllocator::IsEmpty() {
    return m_current == nullptr || m_current->nextFree == m_current->firstUsable;
}

} // namespace qel
