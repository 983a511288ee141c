// Storage for the engine containers: every array and hash-table block comes from the current default
// allocator with category 0, list nodes from the first allocator handle with category 1. Null on failure
// (after the allocator's out-of-memory report); containers then leave their contents as they were. Thread
// safety is the default allocator's (it has a lock).
#pragma once

#include <cstddef>

namespace qel {

void* ContainerAlloc(size_t bytes);
// Null does nothing.
void ContainerFree(void* block);

// Node memory for the lists: the first allocator handle, category 1. Null on failure.
void* ListNodeAlloc(size_t bytes);
// Null does nothing.
void ListNodeFree(void* node);

// Reports (fatal-error path) that a container was asked to grow past what its counters can hold; the
// container then refuses the growth.
void ReportContainerOverflow(const char* container, unsigned long long requested);

} // namespace qel
