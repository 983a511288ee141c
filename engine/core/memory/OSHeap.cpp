#include "engine/core/memory/OSHeap.h"

#include "engine/core/PlatformLog.h"

#include <sys/mman.h>
#include <unistd.h>

namespace qel {

namespace {

uintptr_t OSHeapPageUp(uintptr_t address) {
    return (address + Heap::PageSize - 1) & ~(uintptr_t(Heap::PageSize) - 1);
}

} // namespace

// Every heap of this source aligns to 16 whatever the caller asks (callers pass alignments below 16).
OSHeap::OSHeap(size_t headerOffset, size_t /*alignment*/) : Heap(headerOffset, 16) {
    void* region = mmap(nullptr, m_regionSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (region == MAP_FAILED) {
        // No dialog can be shown this early (the bootstrap runs before the platform exists).
        PlatformLog("QEL", "Unable to reserve %uMB of address space.",
                    static_cast<unsigned>(m_regionSize >> 20));
        _exit(-1);
    }
    m_regionStart = static_cast<char*>(region);
    m_end = m_regionStart;
    Start();
}

char* OSHeap::Grow(int32_t delta) {
    char* const oldEnd = m_end;
    if (delta > 0) {
        const uintptr_t newEnd = reinterpret_cast<uintptr_t>(m_end) + static_cast<uintptr_t>(delta);
        if (OSHeapPageUp(newEnd) > reinterpret_cast<uintptr_t>(m_regionStart) + m_regionSize) {
            return GrowFailed();
        }
        const uintptr_t commitStart = OSHeapPageUp(reinterpret_cast<uintptr_t>(m_end));
        const uintptr_t commitEnd = OSHeapPageUp(newEnd);
        if (commitEnd > commitStart && mprotect(reinterpret_cast<void*>(commitStart), commitEnd - commitStart,
                                                PROT_READ | PROT_WRITE) != 0) {
            return GrowFailed();
        }
        m_end += delta;
        return oldEnd;
    }
    if (delta < 0) {
        const uintptr_t amount = static_cast<uintptr_t>(-static_cast<int64_t>(delta));
        const uintptr_t end = reinterpret_cast<uintptr_t>(m_end);
        const uintptr_t start = reinterpret_cast<uintptr_t>(m_regionStart);
        const bool underflow = end - start < amount;
        const uintptr_t newEnd = underflow ? start : end - amount;
        const uintptr_t decommitStart = OSHeapPageUp(newEnd);
        const uintptr_t decommitEnd = OSHeapPageUp(end);
        if (decommitEnd > decommitStart) {
            // Replacing the pages with a fresh inaccessible mapping returns them to the system.
            mmap(reinterpret_cast<void*>(decommitStart), decommitEnd - decommitStart, PROT_NONE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0);
        }
        m_end = reinterpret_cast<char*>(newEnd);
        return underflow ? GrowFailed() : oldEnd;
    }
    return m_end;
}

} // namespace qel
