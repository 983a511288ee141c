// The object table: one record per loaded object (a named data object of an object section), keyed by its
// 32-bit object id, plus the object-name list (index = object id - 1) and the named slots that keep the
// loaded object of a fixed name ready for code that wants it by index.
//
// Main thread only. Records are owned by the table (Create/Remove); their data belong to the object section
// that fills them. Absent ids answer null; Remove of an absent id does nothing. Names are borrowed from the
// list the object subsystem sets; a record whose id has no listed name keeps a null name.
#pragma once

#include <cstdint>

namespace qel {

// Offsets in an object's loaded data (the object section's storage).
constexpr uint32_t ObjectData_ObjectId = 24;
constexpr uint32_t ObjectData_MainData = 32;
constexpr uint32_t ObjectData_Name = 40;
// The leading bytes of an object's data that are cleared at creation.
constexpr uint32_t ObjectData_ClearedBytes = 48;

struct ObjectRecord {
    void* owner = nullptr;
    void* object = nullptr;
    uint32_t id = 0;
    // 1 created, 2 resolved.
    uint16_t state = 0;
    uint32_t count = 0;
    uint8_t* data = nullptr;
    uint32_t size = 0;
    const char* name = nullptr;
};

class ObjectTable {
public:
    static constexpr uint32_t NamedSlotCount = 32;
    static constexpr uint32_t NamedSlotNameSize = 32;

    static ObjectRecord* Find(uint32_t id);
    // A new zeroed record filed under the id (an existing record of the id is replaced and freed).
    static ObjectRecord* Create(uint32_t id);
    static void Remove(uint32_t id);
    // Names the record from the object-name list (entry id - 1); the name is also written into the
    // object's data when they are large enough to hold it.
    static void SetUpName(ObjectRecord* record);
    // Stores the record in the first named slot whose name equals the record's (case ignored).
    static void Register(ObjectRecord* record);
    // Clears the slot that holds the record; answers its index, -1 when none did.
    static int32_t Unregister(const ObjectRecord* record);

    // The object-name list (borrowed; `names[i]` is the name of object id i + 1, null for none).
    static void SetObjectNames(const char* const* names, uint32_t count);
    // Called by SetUpName when an id lies beyond the list (an update added objects): it reads the list
    // again and sets it with SetObjectNames. Null: none.
    static void SetNameListReloader(void (*reload)());
    // Stores a name in the next named slot; answers its index, -1 when all slots are taken.
    static int32_t AddNamedSlot(const char* name);
    // The record in a named slot, or null.
    static ObjectRecord* GetNamedSlotObject(int32_t index);
    // Drops every record, name and slot (start-up and tests).
    static void Reset();
    static uint32_t GetCount();
};

// The object manager's two operations on loaded objects: the object section hands an object's data over
// when its file activates it, and takes them back when a resolved object is released. The game installs
// its manager; without one nothing happens.
class ObjectManager {
public:
    virtual ~ObjectManager();
    virtual void TakeObjectData(ObjectRecord* record);
    virtual void ReleaseObjectData(ObjectRecord* record);

    static ObjectManager* Get();
    static void Set(ObjectManager* manager);
};

} // namespace qel
