#include "engine/core/container/ContainerMemory.h"

#include "engine/core/LogChannel.h"
#include "engine/core/memory/Allocator.h"

namespace qel {

void* ContainerAlloc(size_t bytes) {
    return GetDefaultAllocator()->Alloc(bytes, AllocCategory_General);
}

void ContainerFree(void* block) {
    if (block != nullptr) {
        GetDefaultAllocator()->Free(block);
    }
}

void* ListNodeAlloc(size_t bytes) {
    return GetAllocatorHandle(0)->Alloc(bytes, AllocCategory_New);
}

void ListNodeFree(void* node) {
    if (node != nullptr) {
        GetAllocatorHandle(0)->Free(node);
    }
}

void ReportContainerOverflow(const char* container, unsigned long long requested) {
    ReportFatalError("%s cannot grow to %llu elements", container, requested);
}

} // namespace qel
