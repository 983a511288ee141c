#include "engine/core/memory/Allocator.h"

#include "engine/core/LogChannel.h"
#include "engine/core/memory/FixedAllocatorByPolicy.h"
#include "engine/core/memory/OSHeapAllocator.h"

#include <new>
#include <pthread.h>

namespace qel {

namespace {

// Everything here is constant-initialised: operator new may run the bootstrap before any dynamic
// initialiser of this file would have run.
constinit AllocGlobals s_programAllocGlobals;
constinit AllocGlobals* s_allocSettings = nullptr;
constinit bool s_allocatorsInitialised = false;
constinit Allocator* s_registryHead = nullptr;
constinit Allocator* s_currentDefaultAllocator = nullptr;
constinit OSHeapAllocator* s_defaultHeapAllocator = nullptr;

// The arena in which the bootstrap and CreateFixedAllocator place allocators, in creation order. It
// holds the default heap allocator and a few dozen fixed-block allocators.
constexpr uint32_t AllocatorArenaSize = 8192;
alignas(64) constinit unsigned char s_allocatorArena[AllocatorArenaSize] = {};
constinit uint32_t s_allocatorArenaOffset = 0;

void* PlaceInAllocatorArena(size_t size, size_t alignment) {
    const size_t start = (s_allocatorArenaOffset + alignment - 1) & ~(alignment - 1);
    if (start + size > AllocatorArenaSize) {
        ReportFatalError("Allocator arena exhausted: %zu bytes needed at offset %zu of %u", size, start,
                         AllocatorArenaSize);
        return nullptr;
    }
    s_allocatorArenaOffset = static_cast<uint32_t>(start + size);
    return s_allocatorArena + start;
}

// Holding the default heap's lock across fork keeps the child's heap consistent: no other thread of the
// parent can be half-way through a heap operation when the child's copy is made.
void DefaultHeapPrepareFork() {
    s_defaultHeapAllocator->GetLock().Enter();
}

void DefaultHeapAfterFork() {
    s_defaultHeapAllocator->GetLock().Leave();
}

} // namespace

Allocator::Allocator(const char* name) : m_name(name) {
    if (!s_allocatorsInitialised) {
        InitAllocators();
    }
    m_previous = nullptr;
    m_next = s_registryHead;
    m_settings = s_allocSettings;
    if (s_registryHead != nullptr) {
        s_registryHead->m_previous = this;
    }
    s_registryHead = this;
}

Allocator::~Allocator() {
    if (m_previous != nullptr) {
        m_previous->m_next = m_next;
    }
    if (m_next != nullptr) {
        m_next->m_previous = m_previous;
    }
    if (s_registryHead == this) {
        s_registryHead = m_next;
    }
}

Allocator* Allocator::GetRegistryHead() {
    return s_registryHead;
}

bool Allocator::ContainsAddress(const void* address) {
    const char* at = static_cast<const char*>(address);
    for (void* allocation = NextAllocation(nullptr); allocation != nullptr;
         allocation = NextAllocation(allocation)) {
        const char* user = static_cast<const char*>(AllocationToUser(allocation));
        if (at >= user && at < user + GetAllocationSize(user)) {
            return true;
        }
    }
    return false;
}

size_t Allocator::GetAllocationSize(const void* pointer, size_t) {
    return GetAllocationSize(pointer);
}

size_t Allocator::GetBlockSize(const void* pointer, size_t) {
    return GetBlockSize(pointer);
}

size_t Allocator::GetRoundedSize(size_t, size_t size) {
    return GetRoundedSize(size);
}

bool Allocator::FirstQuery(bool) {
    return true;
}

bool Allocator::SecondQuery() {
    return true;
}

bool Allocator::ThirdQuery() {
    return true;
}

bool Allocator::CheckTags() {
    if (!FirstQuery(true)) {
        return true;
    }
    const AllocGlobals* settings = m_settings;
    if (settings == nullptr || (settings->tagFlags & AllocGlobals::TagFlag_Tagged) == 0) {
        return true; // no allocation carries a tag
    }
    const size_t tagOffset = (settings->tagFlags & AllocGlobals::TagFlag_EightBytesBelow) != 0 ? 8 : 4;
    for (void* allocation = NextAllocation(nullptr); allocation != nullptr;
         allocation = NextAllocation(allocation)) {
        const auto* user = static_cast<const unsigned char*>(AllocationToUser(allocation));
        uint32_t tag;
        __builtin_memcpy(&tag, user - tagOffset, sizeof(tag));
        if (tag >= settings->tagLimit) {
            return false;
        }
    }
    return true;
}

void Allocator::FreeSized(void* pointer, size_t) {
    Free(pointer);
}

void InitAllocators() {
    if (s_allocatorsInitialised) {
        return;
    }
    // Set before anything is built, so that the constructors below (which run the bootstrap) return at once.
    s_allocSettings = &s_programAllocGlobals;
    s_allocatorsInitialised = true;
    if (s_defaultHeapAllocator == nullptr) {
        void* place = PlaceInAllocatorArena(sizeof(OSHeapAllocator), alignof(OSHeapAllocator));
        s_defaultHeapAllocator = new (place) OSHeapAllocator(16, "Default Heap Allocator");
        pthread_atfork(DefaultHeapPrepareFork, DefaultHeapAfterFork, DefaultHeapAfterFork);
    }
    if (s_currentDefaultAllocator == nullptr) {
        s_currentDefaultAllocator = s_defaultHeapAllocator;
    }
}

Allocator* GetDefaultAllocator() {
    if (!s_allocatorsInitialised) {
        InitAllocators();
    }
    return s_currentDefaultAllocator;
}

HeapAllocator* GetDefaultHeapAllocator() {
    if (!s_allocatorsInitialised) {
        InitAllocators();
    }
    return s_defaultHeapAllocator;
}

AllocGlobals* GetAllocGlobals() {
    if (!s_allocatorsInitialised) {
        InitAllocators();
    }
    return s_allocSettings;
}

Allocator* GetAllocatorHandle(uint32_t index) {
    return index < AllocatorHandleCount ? GetDefaultAllocator() : nullptr;
}

FixedBlockAllocator* AllocGlobals::CreateFixedAllocator(size_t elementSize, uint32_t initialCount,
                                                        uint32_t growCount, size_t alignment) {
    if (elementSize == 0) {
        ReportFatalError("CreateFixedAllocator: element size 0");
        return nullptr;
    }
    elementSize = (elementSize + 3) & ~size_t(3);
    const size_t sizeAlignment = elementSize & (~elementSize + 1); // largest power of two dividing the size
    if (alignment > sizeAlignment) {
        alignment = sizeAlignment;
    }
    if (!s_allocatorsInitialised) {
        InitAllocators();
    }
    void* place = PlaceInAllocatorArena(sizeof(FixedBlockAllocator), alignof(FixedBlockAllocator));
    if (place == nullptr) {
        return nullptr;
    }
    return new (place) FixedBlockAllocator(elementSize, initialCount, growCount, alignment);
}

} // namespace qel
