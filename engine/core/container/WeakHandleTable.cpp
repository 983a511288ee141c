#include "engine/core/container/WeakHandleTable.h"

#include "engine/core/LogChannel.h"
#include "engine/core/memory/Allocator.h"

#include <cstdlib>
#include <mutex>

namespace qel {

namespace {

std::mutex s_weakTableLock;
WeakHandleEntry* s_weakEntries;
uint32_t s_weakEntryCount;
WeakHandleEntry* s_weakFreeHead;

void FreeWeakHandleTableAtExit() {
    std::lock_guard<std::mutex> lock(s_weakTableLock);
    if (s_weakEntries != nullptr) {
        GetDefaultAllocator()->Free(s_weakEntries);
        s_weakEntries = nullptr;
        s_weakEntryCount = 0;
        s_weakFreeHead = nullptr;
    }
}

// Creates the table; the caller holds the lock.
void CreateWeakHandleTableLocked(uint32_t entries) {
    if (s_weakEntries != nullptr) {
        return;
    }
    if (entries > WeakHandleTable::MaxEntryCount) {
        entries = WeakHandleTable::MaxEntryCount;
    }
    if (entries == 0) {
        return;
    }
    auto* table = static_cast<WeakHandleEntry*>(
        GetDefaultAllocator()->Alloc(sizeof(WeakHandleEntry) * entries, AllocCategory_New));
    if (table == nullptr) {
        return; // the allocator has reported; weak references stay null
    }
    for (uint32_t i = 0; i < entries; ++i) {
        table[i].object = nullptr;
        table[i].count = 0;
    }
    s_weakFreeHead = nullptr;
    if (entries >= 2) {
        for (uint32_t i = 1; i + 1 < entries; ++i) {
            table[i].nextFree = &table[i + 1];
        }
        s_weakFreeHead = &table[1];
    }
    s_weakEntries = table;
    s_weakEntryCount = entries;
    static bool s_exitHandlerInstalled = false;
    if (!s_exitHandlerInstalled) {
        s_exitHandlerInstalled = true;
        std::atexit(&FreeWeakHandleTableAtExit);
    }
}

bool IsWeakEntryInTable(const WeakHandleEntry* entry) {
    return s_weakEntries != nullptr && entry > s_weakEntries && entry < s_weakEntries + s_weakEntryCount;
}

void PushWeakEntryOnFreeList(WeakHandleEntry* entry) {
    std::lock_guard<std::mutex> lock(s_weakTableLock);
    if (!IsWeakEntryInTable(entry)) {
        return;
    }
    entry->nextFree = s_weakFreeHead;
    s_weakFreeHead = entry;
}

} // namespace

void WeakHandleTable::Init(uint32_t entries) {
    std::lock_guard<std::mutex> lock(s_weakTableLock);
    CreateWeakHandleTableLocked(entries);
}

bool WeakHandleTable::IsInitialized() {
    return s_weakEntries != nullptr;
}

uint16_t WeakHandleTable::Add(RCObject* object) {
    WeakHandleEntry* entry = nullptr;
    {
        std::lock_guard<std::mutex> lock(s_weakTableLock);
        CreateWeakHandleTableLocked(DefaultEntryCount);
        entry = s_weakFreeHead;
        if (entry != nullptr) {
            s_weakFreeHead = entry->nextFree;
        }
    }
    if (entry == nullptr) {
        ReportFatalError("Weak handle table is full (%u entries in use)",
                         s_weakEntryCount > 0 ? s_weakEntryCount - 1 : 0);
        return 0;
    }
    entry->object = object;
    return uint16_t(entry - s_weakEntries);
}

uint16_t WeakHandleTable::Release(uint16_t handle) {
    WeakHandleEntry* entry = GetEntry(handle);
    if (entry == nullptr) {
        return 0;
    }
    const uint32_t oldCount = entry->count--;
    entry->object = nullptr;
    if (oldCount == 1) {
        PushWeakEntryOnFreeList(entry);
        return 0;
    }
    return handle;
}

WeakHandleEntry* WeakHandleTable::GetEntry(uint16_t handle) {
    if (handle == 0 || s_weakEntries == nullptr || handle >= s_weakEntryCount) {
        return nullptr;
    }
    return &s_weakEntries[handle];
}

void WeakHandleTable::DropEntry(WeakHandleEntry* entry) {
    if (!IsWeakEntryInTable(entry)) {
        return;
    }
    if (entry->count-- == 1) {
        PushWeakEntryOnFreeList(entry);
    }
}

uint32_t WeakHandleTable::GetFreeCount() {
    std::lock_guard<std::mutex> lock(s_weakTableLock);
    uint32_t count = 0;
    for (const WeakHandleEntry* entry = s_weakFreeHead; entry != nullptr; entry = entry->nextFree) {
        ++count;
    }
    return count;
}

} // namespace qel
