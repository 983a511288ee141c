#include "engine/core/memory/GameHeapAllocator.h"

#include "engine/core/LogChannel.h"

#include <cstring>

namespace qel {

namespace {

constexpr float GameHeapKiB = 1024.0f;
constexpr float GameHeapMiB = 1048576.0f;

bool IsGameHeapAlignmentValid(size_t alignment) {
    return alignment != 0 && (alignment & (alignment - 1)) == 0;
}

} // namespace

template <class HeapT>
GameHeapAllocator_t<HeapT>::GameHeapAllocator_t(const char* name, bool reportFailures)
    : HeapAllocator(name), m_reportFailures(reportFailures ? 1 : 0) {
    m_headerSize = GetSettings()->headerSize;
    m_overhead = m_headerSize + GetSettings()->extraOverhead;
}

template <class HeapT> size_t GameHeapAllocator_t<HeapT>::GetLargestAllocation() {
    return m_heap->GetRegionSize() - m_heap->GetAmountObtained();
}

template <class HeapT> void GameHeapAllocator_t<HeapT>::GetOverhead(AllocOverhead& record) {
    record.tagBytes = 4;
    record.headerBytes = static_cast<uint32_t>(m_overhead);
    record.lostBytes = 0;
    record.sourceOverhead = 0;
}

template <class HeapT> bool GameHeapAllocator_t<HeapT>::Owns(const void* address) {
    const char* base = m_heap->GetRegionBase();
    return base != Heap::GrowFailed() && address >= base && address < m_heap->GetTop();
}

template <class HeapT> bool GameHeapAllocator_t<HeapT>::IsLiveAllocation(const void* address) {
    const char* chunkUser = static_cast<const char*>(address) - m_headerSize;
    if ((reinterpret_cast<uintptr_t>(chunkUser + m_heap->GetHeaderOffset()) & (m_heap->GetAlignment() - 1)) !=
        0) {
        return false;
    }
    Lock();
    const char* base = m_heap->GetRegionBase();
    const bool live = base != Heap::GrowFailed() && chunkUser - 16 >= base && chunkUser < m_heap->GetTop() &&
                      m_heap->IsReachableChunk(chunkUser) && Heap::IsChunkInUse(chunkUser);
    Unlock();
    return live;
}

template <class HeapT> size_t GameHeapAllocator_t<HeapT>::GetAllocationSize(const void* pointer) {
    if (!Heap::IsChunkInUse(pointer)) {
        return 0;
    }
    return Heap::ChunkSizeOf(pointer) - 8 - static_cast<size_t>(m_overhead);
}

template <class HeapT> size_t GameHeapAllocator_t<HeapT>::GetBlockSize(const void* pointer) {
    return Heap::IsChunkInUse(pointer) ? Heap::ChunkSizeOf(pointer) - 4 : 4;
}

template <class HeapT> size_t GameHeapAllocator_t<HeapT>::GetRoundedSize(size_t size) {
    const size_t alignment = m_heap->GetAlignment();
    return (size + 4 + alignment - 1) & ~(alignment - 1);
}

template <class HeapT> void* GameHeapAllocator_t<HeapT>::AllocUnchecked(size_t size) {
    Lock();
    void* block = m_heap->Allocate(size);
    if (block != nullptr) {
        ++m_allocationCount;
        m_used += static_cast<int64_t>(Heap::ChunkSizeOf(block) - 8 + 4);
    }
    Unlock();
    return block;
}

template <class HeapT> void* GameHeapAllocator_t<HeapT>::Alloc(size_t size, uint32_t /*category*/) {
    void* block = AllocUnchecked(size);
    if (block == nullptr && m_reportFailures != 0) {
        const ptrdiff_t freeBytes = GetFree();
        ReportFatalError("ERROR: Out of memory, \"%s\" requested %zu bytes (%.1f kB %.1f MB) (%td total free "
                         "(%.1f kB %.1f MB))\n",
                         "", size, static_cast<double>(static_cast<float>(size) / GameHeapKiB),
                         static_cast<double>(static_cast<float>(size) / GameHeapMiB), freeBytes,
                         static_cast<double>(static_cast<float>(freeBytes) / GameHeapKiB),
                         static_cast<double>(static_cast<float>(freeBytes) / GameHeapMiB));
    }
    return block;
}

template <class HeapT>
void* GameHeapAllocator_t<HeapT>::AllocAligned(size_t alignment, size_t size, uint32_t) {
    if (!IsGameHeapAlignmentValid(alignment)) {
        ReportFatalError("%s: alignment %zu is not a power of two", GetName(), alignment);
        return nullptr;
    }
    Lock();
    void* block = m_heap->AllocateAligned(alignment, size);
    if (block != nullptr) {
        ++m_allocationCount;
        m_used += static_cast<int64_t>(Heap::ChunkSizeOf(block) - 8 + 4);
    } else if (m_reportFailures != 0) {
        const ptrdiff_t freeBytes = GetFree();
        ReportFatalError(
            "ERROR: %s: Out of memory, \"%s\" requested %zu bytes (%.1f kB %.1f MB) (%td total free "
            "(%.1f kB %.1f MB))\n",
            GetName(), "", size, static_cast<double>(static_cast<float>(size) / GameHeapKiB),
            static_cast<double>(static_cast<float>(size) / GameHeapMiB), freeBytes,
            static_cast<double>(static_cast<float>(freeBytes) / GameHeapKiB),
            static_cast<double>(static_cast<float>(freeBytes) / GameHeapMiB));
    }
    Unlock();
    return block;
}

template <class HeapT> void GameHeapAllocator_t<HeapT>::FreeLocked(void* pointer) {
    if (pointer == nullptr) {
        return;
    }
    Lock();
    --m_allocationCount;
    m_used -= static_cast<int64_t>(Heap::ChunkSizeOf(pointer) - 8 + 4);
    m_heap->Release(pointer);
    Unlock();
}

template <class HeapT> void GameHeapAllocator_t<HeapT>::Free(void* pointer) {
    FreeLocked(pointer);
}

template <class HeapT> void GameHeapAllocator_t<HeapT>::FreeSized(void* pointer, size_t) {
    FreeLocked(pointer);
}

template <class HeapT> void* GameHeapAllocator_t<HeapT>::ResizeLocked(void* pointer, size_t size) {
    Lock();
    const int64_t oldUsed = static_cast<int64_t>(Heap::ChunkSizeOf(pointer) - 8 + 4);
    void* block = m_heap->Resize(pointer, size);
    if (block != nullptr) {
        m_used += static_cast<int64_t>(Heap::ChunkSizeOf(block) - 8 + 4) - oldUsed;
    }
    Unlock();
    return block;
}

template <class HeapT> void GameHeapAllocator_t<HeapT>::ReportResizeFailure(size_t size) {
    const ptrdiff_t freeBytes = GetFree();
    ReportFatalError(
        "ERROR: Out of memory, requested %zu bytes (%.1f kB %.1f MB) (%td total free (%.1f kB %.1f "
        "MB))\n",
        size, static_cast<double>(static_cast<float>(size) / GameHeapKiB),
        static_cast<double>(static_cast<float>(size) / GameHeapMiB), freeBytes,
        static_cast<double>(static_cast<float>(freeBytes) / GameHeapKiB),
        static_cast<double>(static_cast<float>(freeBytes) / GameHeapMiB));
}

template <class HeapT> void* GameHeapAllocator_t<HeapT>::Realloc(void* pointer, size_t size) {
    if (pointer == nullptr) {
        return Alloc(size, AllocCategory_New);
    }
    void* block = ResizeLocked(pointer, size);
    if (block == nullptr && m_reportFailures != 0) {
        ReportResizeFailure(size);
    }
    return block;
}

template <class HeapT>
void* GameHeapAllocator_t<HeapT>::ReallocAligned(void* pointer, size_t size, size_t alignment) {
    if (pointer == nullptr) {
        return AllocAligned(alignment, size, AllocCategory_New);
    }
    if (!IsGameHeapAlignmentValid(alignment)) {
        ReportFatalError("%s: alignment %zu is not a power of two", GetName(), alignment);
        return nullptr;
    }
    if (alignment <= m_heap->GetAlignment()) {
        void* block = ResizeLocked(pointer, size);
        if (block == nullptr && m_reportFailures != 0) {
            ReportResizeFailure(size);
        }
        return block;
    }
    // A resize keeps only the heap's own alignment: move the block to an aligned place instead. On
    // failure the old block stays as it was.
    void* aligned = AllocAligned(alignment, size, AllocCategory_New);
    if (aligned == nullptr) {
        return nullptr;
    }
    const size_t oldSize = GetAllocationSize(pointer);
    std::memcpy(aligned, pointer, oldSize < size ? oldSize : size);
    FreeLocked(pointer);
    return aligned;
}

template <class HeapT> ptrdiff_t GameHeapAllocator_t<HeapT>::GetFree() {
    return static_cast<ptrdiff_t>(m_heap->GetRegionSize()) - static_cast<ptrdiff_t>(m_reserve) -
           static_cast<ptrdiff_t>(m_used);
}

template <class HeapT> void* GameHeapAllocator_t<HeapT>::NextAllocation(void* previous) {
    return m_heap->NextInUse(previous);
}

template <class HeapT> void* GameHeapAllocator_t<HeapT>::AllocationToUser(void* allocation) {
    return allocation != nullptr ? static_cast<char*>(allocation) + m_headerSize : nullptr;
}

template class GameHeapAllocator_t<Heap>;

} // namespace qel
