#include "engine/core/memory/TransientHeapAllocator.h"

#include "engine/core/LogChannel.h"
#include "engine/core/memory/HeapAllocator.h"

namespace qel {

namespace {

struct alignas(64) TransientThreadEntry {
    char* current;
    char* end;
};

// Row: instance index; column: thread index. Each thread touches only its own entries.
TransientThreadEntry s_transientEntries[TransientHeapAllocator::MaxInstances]
                                       [TransientHeapAllocator::MaxThreads];
std::atomic<uint32_t> s_transientInstanceCounter{0};
std::atomic<uint32_t> s_transientThreadCounter{0};
thread_local uint32_t t_transientThreadIndex = 0xFFFFFFFFu;

size_t TransientRoundUp(size_t size) {
    return (size + TransientHeapAllocator::Granularity - 1) &
           ~size_t(TransientHeapAllocator::Granularity - 1);
}

} // namespace

TransientHeapAllocator::TransientHeapAllocator(uint32_t size, uint32_t creatorValue, LogChannel* channel,
                                               const char* name)
    : m_size(size != 0 ? size : DefaultSize), m_creatorValue(creatorValue), m_logChannel(channel),
      m_name(name) {
    m_block = static_cast<char*>(GetDefaultHeapAllocator()->AllocAligned(16, m_size, AllocCategory_General));
    if (m_block == nullptr) {
        m_size = 0; // reported by the heap; every allocation now fails cleanly
    }
    m_current.store(m_block, std::memory_order_relaxed);
    m_instanceIndex = s_transientInstanceCounter.fetch_add(1, std::memory_order_relaxed);
    if (m_instanceIndex >= MaxInstances) {
        ReportFatalError("Maximum number of instances exceeded. Increase the value of "
                         "QEL_BUILD_TRANSIENTHEAP_TLS_MAX_INSTANCES.");
    }
}

TransientHeapAllocator::~TransientHeapAllocator() {
    if (m_block != nullptr) {
        Release();
    }
}

void TransientHeapAllocator::ReportOutOfSpace(size_t reportSize, const char* current) {
    const int32_t freeBytes = static_cast<int32_t>(m_block + m_size - current);
    ReportFatalError("Out of transient heap space allocating %u bytes (%d of %u bytes free)!%s",
                     static_cast<unsigned>(reportSize), freeBytes, m_size, "");
}

void* TransientHeapAllocator::Alloc(size_t size) {
    if (m_threaded != 0) {
        return LockedAllocInternal(size);
    }
    const size_t need = TransientRoundUp(size);
    char* current = m_current.load(std::memory_order_relaxed);
    const ptrdiff_t left = m_block + m_size - current;
    if (size > UINT32_MAX || static_cast<ptrdiff_t>(need) > left) {
        ReportOutOfSpace(size, current);
        return nullptr;
    }
    m_current.store(current + need, std::memory_order_relaxed);
    return current;
}

void* TransientHeapAllocator::AllocShared(size_t need) {
    char* old = m_current.fetch_add(static_cast<ptrdiff_t>(need), std::memory_order_relaxed);
    if (static_cast<ptrdiff_t>(need) > m_block + m_size - old) {
        ReportOutOfSpace(need, old);
        return nullptr;
    }
    return old;
}

void* TransientHeapAllocator::LockedAllocInternal(size_t size) {
    if (size > UINT32_MAX) {
        ReportOutOfSpace(size, m_current.load(std::memory_order_relaxed));
        return nullptr;
    }
    const size_t need = TransientRoundUp(size);
    if (need > LargestThreadRequest || m_instanceIndex >= MaxInstances) {
        return AllocShared(need);
    }
    if (t_transientThreadIndex == 0xFFFFFFFFu) {
        t_transientThreadIndex = s_transientThreadCounter.fetch_add(1, std::memory_order_relaxed);
        if (t_transientThreadIndex >= MaxThreads) {
            ReportFatalError("Maximum number of threads exceeded for "
                             "TransientHeapAllocator::LockedAllocInternal(). Increase the value of "
                             "QEL_BUILD_TRANSIENTHEAP_TLS_MAX_THREADS.");
        }
    }
    if (t_transientThreadIndex >= MaxThreads) {
        return AllocShared(need);
    }
    TransientThreadEntry& entry = s_transientEntries[m_instanceIndex][t_transientThreadIndex];
    if (entry.current == nullptr || entry.current + need >= entry.end) {
        char* chunk = static_cast<char*>(AllocShared(ThreadChunkSize));
        if (chunk == nullptr) {
            return nullptr;
        }
        entry.current = chunk;
        entry.end = chunk + ThreadChunkSize;
    }
    char* result = entry.current;
    entry.current += need;
    return result;
}

void TransientHeapAllocator::Reset() {
    m_current.store(m_block, std::memory_order_relaxed);
    if (m_instanceIndex < MaxInstances) {
        for (TransientThreadEntry& entry : s_transientEntries[m_instanceIndex]) {
            entry.current = nullptr;
            entry.end = nullptr;
        }
    }
}

void TransientHeapAllocator::Release() {
    GetDefaultAllocator()->Free(m_block);
    m_block = nullptr;
    m_current.store(nullptr, std::memory_order_relaxed);
    m_size = 0;
    if (m_instanceIndex < MaxInstances) {
        for (TransientThreadEntry& entry : s_transientEntries[m_instanceIndex]) {
            entry.current = nullptr;
            entry.end = nullptr;
        }
    }
}

uint32_t TransientHeapAllocator::GetCurrentThreadIndex() {
    return t_transientThreadIndex;
}

} // namespace qel
