// The game heap allocator: one embedded heap behind the HeapAllocator interface, a re-entrant lock around
// every heap operation, statistics and out-of-memory reports.
//
// Threads: every heap operation runs under the allocator's critical section (re-entrant, so a report made
// under the lock may allocate). Statistics other than the live-allocation walks read without locking.
// Failure: with report-failures set (the OS heap allocator) a failed Alloc, AllocAligned, Realloc or
// ReallocAligned reports the out-of-memory fatal error and then answers null; without it failures answer
// null silently. An alignment that is not a power of two is reported and answers null.
#pragma once

#include "engine/core/memory/Heap.h"
#include "engine/core/memory/HeapAllocator.h"
#include "engine/core/thread/CriticalSection.h"

namespace qel {

template <class HeapT> class GameHeapAllocator_t : public HeapAllocator {
public:
    // A contended heap lock spins this often before its thread sleeps: heap operations are short.
    static constexpr uint32_t LockSpinCount = 1000;

    GameHeapAllocator_t(const char* name, bool reportFailures);

    using Allocator::GetAllocationSize;
    using Allocator::GetBlockSize;
    using Allocator::GetRoundedSize;

    uint32_t GetKind() override { return Kind_Heap; }
    size_t GetAlignment() override { return m_heap->GetAlignment(); }
    size_t GetLargestAllocation() override;
    size_t GetTotalSize() override { return m_heap->GetAmountObtained(); }
    void GetOverhead(AllocOverhead& record) override;
    bool Owns(const void* address) override;
    bool IsLiveAllocation(const void* address) override;
    size_t GetAllocationSize(const void* pointer) override;
    size_t GetBlockSize(const void* pointer) override;
    size_t GetRoundedSize(size_t size) override;
    void* Alloc(size_t size, uint32_t category) override;
    void Free(void* pointer) override;
    void FreeSized(void* pointer, size_t size) override;
    bool IsEmpty() override { return m_allocationCount == 0; }
    void* NextAllocation(void* previous) override;
    void* AllocationToUser(void* allocation) override;

    size_t GetCapacity() override { return m_heap->GetRegionSize(); }
    ptrdiff_t GetFree() override;
    size_t GetPageSize() override { return Heap::PageSize; }
    void SetReserve(ptrdiff_t bytes) override { m_reserve = bytes; }
    ptrdiff_t GetUsed() override { return m_used; }
    void* AllocUnchecked(size_t size) override;
    void* AllocAligned(size_t alignment, size_t size, uint32_t category) override;
    void* Realloc(void* pointer, size_t size) override;
    void* ReallocAligned(void* pointer, size_t size, size_t alignment) override;
    Heap* GetHeap() override { return m_heap; }

    // Live allocations (kept by allocation and release).
    int32_t GetAllocationCount() const { return m_allocationCount; }
    // The lock every heap operation takes (held around fork so the child inherits a consistent heap).
    CriticalSection& GetLock() { return m_lock; }

protected:
    void Lock() {
        if (m_noLock == 0) {
            m_lock.Enter();
        }
    }
    void Unlock() {
        if (m_noLock == 0) {
            m_lock.Leave();
        }
    }
    // Frees under the inner lock only.
    void FreeLocked(void* pointer);
    // Resizes under the inner lock, keeping the statistics; no report.
    void* ResizeLocked(void* pointer, size_t size);
    void ReportResizeFailure(size_t size);

    int32_t m_headerSize = 0;
    int32_t m_overhead = 0;
    int32_t m_allocationCount = 0;
    int64_t m_used = 0;
    int64_t m_reserve = 0;
    HeapT* m_heap = nullptr;
    uint8_t m_noHeaders = 0;
    uint8_t m_noLock = 0;
    uint8_t m_reportFailures;
    CriticalSection m_lock{LockSpinCount};
};

extern template class GameHeapAllocator_t<Heap>;

} // namespace qel
