// A per-frame bump heap over one large block taken from the default heap allocator. The owner rewinds it
// with Reset once per frame while no other thread allocates from it; memory stays valid until then.
//
// With the threaded flag clear, Alloc is a plain single-threaded bump. With it set (the owner sets it
// around phases in which several threads allocate), Alloc is lock-free: requests above 16384 bytes move
// the shared pointer by one atomic add, smaller ones bump the calling thread's own 64 KiB chunk (8
// instances x 64 threads of per-thread entries, 64 bytes apart).
//
// Failure: running out of space reports "Out of transient heap space ..." through the fatal path and
// answers null. A ninth instance or a sixty-fifth allocating thread is reported once; that instance or
// thread then allocates every request from the shared pointer instead of a per-thread chunk.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace qel {

class LogChannel;

class TransientHeapAllocator {
public:
    static constexpr uint32_t MaxInstances = 8;
    static constexpr uint32_t MaxThreads = 64;
    static constexpr uint32_t DefaultSize = 10485760;
    static constexpr uint32_t ThreadChunkSize = 65536;
    static constexpr uint32_t LargestThreadRequest = 16384;
    static constexpr uint32_t Granularity = 16;

    // A size of 0 means 10 MB. The block comes from the default heap allocator (aligned to 16).
    TransientHeapAllocator(uint32_t size, uint32_t creatorValue, LogChannel* channel, const char* name);
    // Releases the block when the owner has not.
    ~TransientHeapAllocator();

    TransientHeapAllocator(const TransientHeapAllocator&) = delete;
    TransientHeapAllocator& operator=(const TransientHeapAllocator&) = delete;

    // Plain bump with the threaded flag clear, the threaded path otherwise. Null when out of space.
    void* Alloc(size_t size);
    // The threaded path.
    void* LockedAllocInternal(size_t size);
    // Rewinds the heap and clears this instance's per-thread entries.
    void Reset();
    // Gives the block back to the current default allocator; the heap is empty afterwards.
    void Release();

    void SetThreaded(bool threaded) { m_threaded = threaded ? 1 : 0; }
    bool IsThreaded() const { return m_threaded != 0; }
    uint32_t GetInstanceIndex() const { return m_instanceIndex; }
    char* GetBlock() const { return m_block; }
    char* GetCurrent() const { return m_current.load(std::memory_order_relaxed); }
    uint32_t GetSize() const { return m_size; }
    uint32_t GetCreatorValue() const { return m_creatorValue; }
    LogChannel* GetLogChannel() const { return m_logChannel; }
    const char* GetName() const { return m_name; }

    // The calling thread's column in the per-thread table (assigned on its first threaded allocation), or
    // all bits set before that.
    static uint32_t GetCurrentThreadIndex();

private:
    // One atomic add on the shared pointer; reportSize is the size named in the report.
    void* AllocShared(size_t need);
    void ReportOutOfSpace(size_t reportSize, const char* current);

    uint32_t m_instanceIndex;
    char* m_block = nullptr;
    std::atomic<char*> m_current{nullptr};
    uint32_t m_size;
    uint8_t m_threaded = 0;
    uint32_t m_creatorValue;
    LogChannel* m_logChannel;
    const char* m_name;
};

} // namespace qel
