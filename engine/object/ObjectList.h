// The object list: the game's named data objects ("generalbank", "particle", "waterfx", the global tables
// and the objects whose type behaviour an instance takes on), each with a 1-based object ID.
//
// It keeps:
// - the names by object ID, read from the text file "<data folder>\objectlist.txt": a first line "%d" (the
//   number N of object lines that follow), then N lines "<id>,<name>". Lines end at CR or LF and runs of
//   them count as one, so empty lines do not count. The name ends at the first white space and is cut at
//   its first comma. IDs may come in any order and leave gaps; a later line of an ID replaces its name;
//   lines after the first N are not read. A damaged list (no count, a count above the lines present, a
//   line that is not "<id>,<name>", an ID below 1 or beyond the 24 bits a section ID holds) is refused
//   through the fatal path and the list read before stays. Names live in storage sized by the text, never
//   by a count the file declares. Asking for an ID above the highest one reads the file again first.
// - the registry of loaded objects: one record per object ID whose object section is allocated (state 1)
//   or resolved (state 2), owned here and filled by the object section while object files load.
// - 32 named slots: a fixed name and the loaded object of that name, for code that reads it by index.
// - the object-type handler table: per object type, the seven words an object component copies.
// - three global hooks the game installs around object-component initialisation and destruction.
//
// Requests: RequestLoadEx adds a reference and answers true only for an object already loaded; a new
// request answers false (the caller learns of the load through its callback or polls GetLoaded). Release
// gives back one reference. Unknown names answer ID 0, unknown IDs null; ID 0 is refused.
//
// Main thread only; nothing is locked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class Instance;

namespace qel {

struct ResolveEntry;

// Offsets in an object's loaded data (the object section's storage).
constexpr uint32_t ObjectData_ObjectId = 24;
constexpr uint32_t ObjectData_MainData = 32;
constexpr uint32_t ObjectData_Name = 40;
// The leading bytes of an object's data that are cleared at creation.
constexpr uint32_t ObjectData_ClearedBytes = 48;

// A loaded object's registry record.
struct ObjectRecord {
    // The resource entry of the object's file (set when the file's sections get their owner).
    void* owner = nullptr;
    void* object = nullptr;
    uint32_t id = 0;
    // 0 none, 1 allocated, 2 resolved.
    uint16_t state = 0;
    // Section references.
    uint32_t count = 0;
    uint8_t* data = nullptr;
    uint32_t size = 0;
    const char* name = nullptr;
};

// The functions of an object type (its handler record), in the order an object component copies them.
using ObjectInstanceFunction = void (*)(Instance* instance, uint32_t* gameFlags);
using ObjectUpdateFunction = void (*)(Instance* instance, uint32_t* gameFlags, uint32_t objectHash,
                                      int32_t gameState);
using ObjectQueryFunction = intptr_t (*)(Instance* instance, int32_t question);
using ObjectMessageFunction = void (*)(Instance* instance, uint32_t message, void* data, Instance* sender);

struct ObjectTypeHandlers {
    ObjectInstanceFunction init = nullptr;
    ObjectInstanceFunction destroy = nullptr;
    ObjectUpdateFunction update = nullptr;
    // A value of the type, kept for the type's own functions.
    uint64_t typeValue = 0;
    ObjectInstanceFunction postUpdate = nullptr;
    ObjectQueryFunction query = nullptr;
    ObjectMessageFunction message = nullptr;
};

// The object types the engine registers.
constexpr int32_t ObjectType_None = 0;
constexpr int32_t ObjectType_Generic = 3;
constexpr int32_t ObjectType_Four = 4;

// Parses an object list's text into (id, name) entries sorted by ID; reports a damaged list through the
// fatal path (naming `source`) and answers false, leaving `entries` untouched.
struct ObjectListEntry {
    uint32_t id;
    std::string name;
};
bool ParseObjectList(const char* text, size_t size, const char* source,
                     std::vector<ObjectListEntry>* entries);

class ObjectList {
public:
    static constexpr uint32_t MaxObjectID = 0xFFFFFF;
    static constexpr uint32_t NamedSlotCount = 32;
    static constexpr uint32_t NamedSlotNameSize = 32;

    // Creates the global list: no names, no records, no named slots, no handlers, no hooks.
    static void Create();

    // Reads the list from the top file system and keeps the path for later reads; false (and the list
    // unchanged) when the file is missing or damaged.
    static bool Load(const char* path);
    // Reads the kept path again (an update added objects); false when there is none or it fails.
    static bool ReadObjectList();
    // The list from text (tests and tools); false (and the list unchanged) when damaged.
    static bool SetFromText(const char* text, size_t size);
    // The highest object ID of the list.
    static uint32_t GetCount();
    // The name of an ID, null for 0 or an ID without a name; an ID above the count reads the list again.
    static const char* GetName(uint32_t id);
    // The 1-based ID of the first object (in ID order) whose name equals `name` ignoring case, 0 when none.
    static uint32_t FindIDByName(const char* name);
    // The data file path of an object name: "<data root><name>.drm".
    static std::string DataPath(const char* name);

    // The object's file with a loaded callback (ResolveEntry::AssignOwner for RequestLoad). True when an
    // object already loaded got one more reference; false for ID 0, an ID without a name and a new request.
    static bool RequestLoadEx(uint32_t id, void (*callback)(void*, void*, void*, ResolveEntry*),
                              void* context, void* value, uint32_t priority, bool flag);
    static bool RequestLoad(uint32_t id);
    // Gives back one reference of the object: the record's resource entry once resolved, else the file
    // request of the object's path (when one exists).
    static void Release(uint32_t id);

    // The registry record when its state is not 0, else null.
    static ObjectRecord* GetLoaded(uint32_t id);
    static void* GetLoadedData(uint32_t id);
    // The record when its state is not 0; otherwise RequestLoad and null.
    static ObjectRecord* GetLoadedOrRequest(uint32_t id);
    // The registry record whatever its state, or null.
    static ObjectRecord* FindRecord(uint32_t id);
    // A new zeroed record (state 0) filed under the ID; an existing record of the ID is replaced.
    static ObjectRecord* AddRecord(uint32_t id);
    static void RemoveRecord(uint32_t id);
    static uint32_t GetRecordCount();
    // Names the record from its object ID (also in the object's data when they hold the name); nothing for
    // null.
    static void SetObjectName(ObjectRecord* record);

    // Stores a name in the next named slot and answers its index; -1 (nothing stored) for a 33rd slot, a
    // null name or one longer than 31 characters.
    static int32_t AddNamedSlot(const char* name);
    // The first named slot whose name equals the record's name (case ignored) gets the record.
    static void BindNamedSlot(ObjectRecord* record);
    // Clears the first named slot that holds the record and answers its index; the number of slots in use
    // (changing nothing) when none does.
    static int32_t ClearNamedObjectSlot(const ObjectRecord* record);
    // Clears the object of every named slot in use.
    static void ClearNamedSlots();
    static ObjectRecord* GetNamedSlotObject(int32_t index);
    static uint32_t GetNamedSlotCount();

    // The handler record of a type, a zeroed one added when absent.
    static ObjectTypeHandlers* FindOrAddHandler(int32_t type);
    // The handler record of a type, or null.
    static const ObjectTypeHandlers* FindHandler(int32_t type);
    // Replaces the handler record of a type and answers the new one.
    static ObjectTypeHandlers* RegisterObjectType(int32_t type, const ObjectTypeHandlers& handlers);
    // Removes the type's handler record; answers how many were removed.
    static uint32_t UnregisterObjectType(int32_t type);
    // The engine's types (0: empty; 3: the generic object's query and message; 4: an empty init) and the
    // named slots "waterfx", "particle" and "generalbank". A slot already added keeps its index.
    static void RegisterEngineTypes();
    static int32_t GetWaterFxSlot();
    static int32_t GetParticleSlot();
    static int32_t GetGeneralBankSlot();

    // The hooks around object-component initialisation (before and after the type's init function) and
    // after its destroy function; null for none.
    static void SetGlobalHooks(ObjectInstanceFunction beforeInit, ObjectInstanceFunction afterInit,
                               ObjectInstanceFunction afterDestroy);
    static ObjectInstanceFunction GetGlobalHook(uint32_t index);

    // Forgets everything, as Create (tests and tools).
    static void Reset();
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
