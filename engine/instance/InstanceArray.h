// InstanceArray: the one global table of 20000 instance slots. A slot holds an Instance record and its
// current handle (serial << 32 | slot index; 0 while the slot is free). A handle resolves only while its
// slot's current handle equals it, so the handle of a freed or reused slot never resolves.
//
// Allocation takes the lowest free slot under a spin lock; freeing runs the record's destructor and
// returns the slot. The free and used sets are two-level bit sets (most significant bit first). The
// unique-ID table maps unique IDs to handles. Allocation may run on any thread; the used set, the unique-ID
// table, the listener tables and the records are main-thread data.
//
// The birth and removal listener tables map a unique ID to the listeners registered for it; the table keeps
// the pointers only. The name is "-Empty-\n" until Setup and again after Clear.
#pragma once

#include "engine/core/container/Array.h"
#include "engine/core/container/HashMap.h"
#include "engine/instance/Instance.h"

#include <atomic>
#include <cstdint>

class InstanceListener;

class InstanceArray {
public:
    static constexpr uint32_t Capacity = 20000;
    static constexpr uint32_t DetailWords = 313;
    static constexpr uint32_t SummaryWords = 5;

    // The table as a static initialiser leaves it: every slot free, name "-Empty-\n", counts 0.
    InstanceArray();
    ~InstanceArray();
    InstanceArray(const InstanceArray&) = delete;
    InstanceArray& operator=(const InstanceArray&) = delete;

    // The program's table.
    static InstanceArray& Get();

    // Random serial start, full free set, empty used set, counts 0, the name (at most 127 characters).
    void Setup(const char* name);
    // The lowest free slot with a fresh handle and a constructed record, or null when all slots are used.
    Instance* Alloc();
    // Destroys the record, clears the slot's handle and returns the slot.
    void Free(Instance* instance);
    // Frees every used slot; counts 0, name "-Empty-\n".
    void Clear();

    // The used slot with the lowest index, or null.
    Instance* First() const;
    // The used slot with the lowest index above the given instance's slot, or null (also for null or a
    // record not of this table).
    Instance* Next(const Instance* instance) const;

    // Listener tables. A listener registered twice is told twice.
    void AddBirthListener(uint64_t uniqueID, InstanceListener* listener);
    void AddRemovalListener(uint64_t uniqueID, InstanceListener* listener);
    // Takes every registration of the listener for the unique ID out (a listener that goes away before the
    // instance does); the entry goes when its list is empty.
    void RemoveBirthListener(uint64_t uniqueID, InstanceListener* listener);
    void RemoveRemovalListener(uint64_t uniqueID, InstanceListener* listener);
    bool HasBirthListener(uint64_t uniqueID) const { return m_birthListeners.Contains(uniqueID); }
    bool HasRemovalListener(uint64_t uniqueID) const { return m_removalListeners.Contains(uniqueID); }
    // Tells every birth listener of the unique ID in turn; one that answers true leaves the list (the last
    // one takes its place) and the entry goes when its list is empty.
    void NotifyBirthListeners(uint64_t uniqueID, Instance* instance);
    // Tells every removal listener of the unique ID once, then erases the entry.
    void NotifyRemovalListeners(uint64_t uniqueID, Instance* instance);

    // The instance of a live handle, or null.
    Instance* FromHandle(uint64_t handle) const;
    uint64_t GetSlotHandle(uint32_t slot) const;
    uint32_t GetCount() const { return m_count; }
    uint32_t GetHighWater() const { return m_highWater; }
    const char* GetName() const { return m_name; }
    // The serial the next allocation takes (tests set it to test the wrap).
    uint32_t GetSerialCounter() const { return m_serial; }
    void SetSerialCounter(uint32_t serial) { m_serial = serial; }

    // The unique-ID table (unique ID -> handle).
    qel::HashMap64<uint64_t>& GetUniqueIDTable() { return m_uniqueIDs; }

private:
    using ListenerList = qel::Array<InstanceListener*>;

    struct Slot {
        alignas(Instance) unsigned char record[sizeof(Instance)];
        std::atomic<uint64_t> handle;
    };

    uint32_t SlotOf(const Instance* instance) const;
    // The lowest set slot at or after `from` in a two-level set, or -1.
    static int32_t LowestSet(const uint64_t* summary, const uint64_t* detail, uint32_t from = 0);
    static void SetBit(uint64_t* summary, uint64_t* detail, uint32_t slot);
    static void ClearBit(uint64_t* summary, uint64_t* detail, uint32_t slot);
    void FillFreeSet();

    Slot m_slots[Capacity];
    uint64_t m_freeDetail[DetailWords];
    uint64_t m_freeSummary[SummaryWords];
    uint64_t m_usedDetail[DetailWords];
    uint64_t m_usedSummary[SummaryWords];
    uint32_t m_serial = 1;
    uint32_t m_count = 0;
    uint32_t m_highWater = 0;
    char m_name[128];
    std::atomic<uint32_t> m_allocLock{0};
    qel::HashMap64<uint64_t> m_uniqueIDs;
    qel::HashMap64<ListenerList> m_birthListeners;
    qel::HashMap64<ListenerList> m_removalListeners;
};
