// The process-wide weak-handle table: lets any RCObject be observed without being kept alive.
//
// 8192 entries {object pointer, count}, created on first use (category 1, current default allocator) and
// freed at process exit. Entry 0 is never handed out, so handle 0 means none. Free entries are chained
// through their object word; an entry's count is the number of weak references to it plus one for the
// object while it lives. At most 8191 entries can be in use; asking for more reports a fatal error and
// answers handle 0.
//
// Threads: a lock guards every change of the free list (and the table's creation); entry counts and
// object pointers are changed without it, so the weak references to one object are used from one
// thread at a time or under their owner's lock. After the table is freed at exit, releases and drops
// are ignored.
#pragma once

#include <cstdint>

namespace qel {

class RCObject;

struct WeakHandleEntry {
    union {
        RCObject* object;          // while in use; null once the object is gone
        WeakHandleEntry* nextFree; // while on the free list
    };
    uint32_t count;
};

class WeakHandleTable {
public:
    static constexpr uint32_t DefaultEntryCount = 8192;
    // Handles are 16-bit.
    static constexpr uint32_t MaxEntryCount = 65536;

    // Creates the table with `entries` entries (at most MaxEntryCount) when it does not exist: all
    // entries {null, 0}, entries 1 to entries - 1 on the free list in ascending order.
    static void Init(uint32_t entries);
    static bool IsInitialized();

    // Takes an entry from the free list (creating the table if needed), stores the object in it and
    // answers its index. The entry's count is not changed. 0 (after a fatal error) when the table is full.
    static uint16_t Add(RCObject* object);

    // Handle 0 answers 0. Otherwise the entry's count - 1 and its object cleared; when the old count was
    // 1 the entry returns to the free list and 0 is answered, else the handle.
    static uint16_t Release(uint16_t handle);

    // The entry of a handle, or null for 0, for a handle outside the table, or when there is no table.
    static WeakHandleEntry* GetEntry(uint16_t handle);

    // Count - 1; when the old count was 1, the entry returns to the free list. Ignored for an entry that
    // is not in the current table (the table was freed at exit).
    static void DropEntry(WeakHandleEntry* entry);

    // Entries on the free list (walks it; for diagnostics and tests).
    static uint32_t GetFreeCount();
};

} // namespace qel
