// The heap source over reserved address space: the constructor reserves the whole region (3 GB) without
// committing it; Grow commits pages when the top is extended and decommits them when it is trimmed.
// Failing to reserve is not survivable: the message "Unable to reserve %uMB of address space." goes to the
// platform log under the tag "QEL" and the process ends with exit code -1. Not thread-safe (see Heap.h).
#pragma once

#include "engine/core/memory/Heap.h"

namespace qel {

class OSHeap : public Heap {
public:
    static constexpr size_t DefaultRegionSize = 3221225472u;

    OSHeap(size_t headerOffset, size_t alignment);

    size_t GetRegionSize() override { return m_regionSize; }
    char* Grow(int32_t delta) override;

    char* GetRegionStart() const { return m_regionStart; }
    char* GetCommittedEnd() const { return m_end; }

private:
    char* m_end = nullptr;
    char* m_regionStart = nullptr;
    size_t m_regionSize = DefaultRegionSize;
};

} // namespace qel
