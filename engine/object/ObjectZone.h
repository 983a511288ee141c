// Object zones: the live view of one zone record (the design data of a placeable object, zone type
// "object", or of a stream unit, zone type "unit"). The shared data keep the zone's id, type and a pointer to
// its record, which stays owned by the zone section that carries it; an ObjectZone reads the record through
// them, and an ObjectZoneRef is a view on the same shared data for one placement, whose override entries
// come first.
//
// Zone record (little-endian, 64-bit pointers relocated by the section loader):
//   +0x00 u32 zone id, +0x08 name, +0x10 u32 type hash, +0x14 u32 tag count, +0x18 tags (u32 each),
//   +0x20 object data (its u32 at +0x3C is the object flags word), +0x28 u32 type-data count, +0x30 type
//   data (16 bytes: u32 hash, 4 reserved, data pointer; stored order), +0x38 u32 component-list count,
//   +0x40 component lists (16 bytes: u32 hash, u32 record count, records; ascending unsigned hash),
//   +0x48 u32 component-count count, +0x50 component counts (8 bytes: u32 hash, i32 count; ascending),
//   +0x58/+0x60 render models, +0x68/+0x70 mesh-instance data, +0x78 skeleton, +0x90 cloth, +0x98 hair,
//   +0xA0 stream-layer list (u32 count, pointer at +8 to 24-byte entries whose first field names the layer).
// "objectref" records are 112 bytes; their descriptor pointer at +96 names a zone id at +0x20 and an
// exclusion word at +56.
//
// CheckZoneRecord is the only gate between a zone section and these readers: a record whose counts or
// pointers leave its section is refused (with a message through the fatal path) and never gets a zone, so
// the accessors read only what the check has seen.
//
// Main thread for creation, destruction and the dependency and stream-layer bookkeeping; the accessors only
// read. Lookups that find nothing answer null, 0 or false without a message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qel {

struct ResolveEntry;

// Offsets in a zone record.
constexpr uint32_t ZoneRecord_Id = 0x00;
constexpr uint32_t ZoneRecord_Name = 0x08;
constexpr uint32_t ZoneRecord_Type = 0x10;
constexpr uint32_t ZoneRecord_TagCount = 0x14;
constexpr uint32_t ZoneRecord_Tags = 0x18;
constexpr uint32_t ZoneRecord_ObjectData = 0x20;
constexpr uint32_t ZoneRecord_TypeDataCount = 0x28;
constexpr uint32_t ZoneRecord_TypeData = 0x30;
constexpr uint32_t ZoneRecord_ComponentListCount = 0x38;
constexpr uint32_t ZoneRecord_ComponentLists = 0x40;
constexpr uint32_t ZoneRecord_ComponentCountCount = 0x48;
constexpr uint32_t ZoneRecord_ComponentCounts = 0x50;
constexpr uint32_t ZoneRecord_Model = 0x58;
constexpr uint32_t ZoneRecord_SecondModel = 0x60;
constexpr uint32_t ZoneRecord_MeshInstanceData = 0x68;
constexpr uint32_t ZoneRecord_SecondMeshInstanceData = 0x70;
constexpr uint32_t ZoneRecord_Skeleton = 0x78;
constexpr uint32_t ZoneRecord_ClothData = 0x90;
constexpr uint32_t ZoneRecord_HairData = 0x98;
constexpr uint32_t ZoneRecord_StreamLayers = 0xA0;
constexpr uint32_t ZoneRecord_Size = 0xA8;
// The object data and its flags word.
constexpr uint32_t ObjectData_Size = 0x40;
constexpr uint32_t ObjectData_Flags = 0x3C;
// Component records of "objectref" and "meshref", and the "objectref" descriptor.
constexpr uint32_t ZoneComponentRecord_Size = 112;
constexpr uint32_t ZoneComponentRecord_Key = 88;
constexpr uint32_t ZoneComponentRecord_Descriptor = 96;
constexpr uint32_t ObjectRefDescriptor_ZoneId = 0x20;
constexpr uint32_t ObjectRefDescriptor_Excluded = 56;
constexpr uint32_t ObjectRefDescriptor_Size = 60;
// A stream-layer list entry.
constexpr uint32_t StreamLayerEntry_Size = 24;
// Placement override record.
constexpr uint32_t PlacementOverride_Name = 0x18;
constexpr uint32_t PlacementOverride_ZoneId = 0x20;
constexpr uint32_t PlacementOverride_TypeDataCount = 0x5C;
constexpr uint32_t PlacementOverride_TypeData = 0x60;

// Whether the record and everything the zone readers follow from it (name, tags, object data, type data,
// component lists with their "objectref" and "meshref" records and descriptors, component counts, the
// stream-layer list and its names) lie inside [sectionBegin, sectionBegin + sectionSize) with their tables
// 8-byte aligned. On refusal, *error says what is wrong.
bool CheckZoneRecord(const uint8_t* record, const uint8_t* sectionBegin, size_t sectionSize,
                     std::string* error);

// A component list of a zone record: {u32 hash, u32 record count, records}.
struct ZoneComponentList {
    uint32_t typeHash;
    uint32_t count;
    const uint8_t* records;
};

// Binary search over component lists sorted by ascending unsigned hash.
class SortedIDTable {
public:
    SortedIDTable(const ZoneComponentList* lists, uint32_t count) : m_lists(lists), m_count(count) {}
    // The records of the list of that id and their count, or null and 0.
    const uint8_t* Find(uint32_t id, uint32_t* count) const;
    const ZoneComponentList* FindEntry(uint32_t id) const;
    // In the list of that id, the 112-byte record whose u64 key at +88 equals key (records sorted by key).
    const uint8_t* FindRecordByKey(uint32_t id, uint64_t key) const;

private:
    const ZoneComponentList* m_lists;
    uint32_t m_count;
};

class IObjectZoneLoadCallback {
public:
    virtual ~IObjectZoneLoadCallback() = default;
    virtual void OnObjectZoneLoaded(uint32_t zoneId) = 0;
};

class ObjectZoneSharedData;

class IObjectZoneStreamLayerLoadCallback {
public:
    virtual ~IObjectZoneStreamLayerLoadCallback() = default;
    virtual void OnStreamLayerLoaded(uint32_t zoneId, ObjectZoneSharedData* shared, uint32_t layer) = 0;
};

// One per loaded zone, owned by the zone manager. As a load callback it counts the dependency zones that
// still load; while any does, it holds back the completion of the zone's own resource file.
class ObjectZoneSharedData : public IObjectZoneLoadCallback {
public:
    // Copies the zone id and type from the record (both 0 without a record); one empty slot per layer.
    explicit ObjectZoneSharedData(const uint8_t* zoneRecord);
    // Releases the dependencies and the layer slots' waiting lists (not the layer references: those are
    // given back through ReleaseStreamLayerRefs or ReleaseLoadState).
    ~ObjectZoneSharedData() override;

    uint32_t GetZoneId() const { return m_zoneId; }
    uint32_t GetZoneType() const { return m_zoneType; }
    const uint8_t* GetZoneRecord() const { return m_zoneRecord; }
    // Cleared while the zone is being taken down, so that readers fall back to the defaults.
    void ClearZoneRecord() { m_zoneRecord = nullptr; }
    bool IsLoaded() const { return m_loaded; }
    void SetLoaded(bool loaded) { m_loaded = loaded; }

    // Finds the zone's resource entry by its path and loads, with their dependencies, the other zones
    // named by its prerequisites (not itself, not unlisted names). While any of them loads, the entry is
    // held so that the zone's file cannot complete before them.
    void RequestDependencies();
    // One dependency zone has loaded: the last one lets go of the held entry.
    void OnObjectZoneLoaded(uint32_t zoneId) override;
    // Queues a release of every dependency and stops waiting for them (and lets go of the held entry).
    void ReleaseDependencies();
    const std::vector<uint32_t>& GetDependencies() const { return m_dependencies; }
    int32_t GetPendingCount() const { return m_pending; }
    bool IsHoldingResource() const { return m_heldResource != nullptr; }

    uint32_t GetStreamLayerCount() const;
    // The 24-byte list entry of layer i, or null.
    const uint8_t* GetStreamLayerInfo(uint32_t layer) const;
    // The path of layer i's file: "<data root>StreamLayers\<name>.drm" (no second folder when the name
    // starts with it in any case, no ".drm" when the name has a dot); empty for an unknown layer.
    std::string GetStreamLayerPath(uint32_t layer) const;
    // Requests layer i (one reference); the callback, if any, is called at once when the layer is there,
    // else when it arrives. False for an unknown layer or a file that cannot be requested.
    bool LoadStreamLayer(uint32_t layer, IObjectZoneStreamLayerLoadCallback* callback);
    // The loaded data of layer i (null until loaded).
    const uint8_t* GetStreamLayerData(uint32_t layer) const;
    // The component lists of layer -1 (the zone record) or of a loaded layer; {null, 0} otherwise.
    SortedIDTable GetLayerComponentTable(int32_t layer) const;
    SortedIDTable GetComponentTable() const { return GetLayerComponentTable(-1); }
    // Gives back the layer references counted by load states.
    void ReleaseStreamLayerRefs();
    // Writes the load-state record (header word, one bit per loaded layer) and takes the references it
    // stands for (the zone once more, each loaded layer once more); the bytes written, or 0 (nothing
    // taken) when 4 + 4 x ceil(layers / 32) is not below bytes.
    uint32_t AcquireLoadState(uint32_t* words, uint32_t bytes);
    // Gives back what AcquireLoadState took; the record's size in bytes.
    uint32_t ReleaseLoadState(const uint32_t* words);
    // Size of a load-state record for this zone.
    uint32_t GetLoadStateSize() const;

private:
    struct LayerSlot {
        ResolveEntry* entry = nullptr;
        std::vector<IObjectZoneStreamLayerLoadCallback*> waiting;
        int32_t heldRefs = 0;
        const uint8_t* data = nullptr;
    };
    static void OnLayerFileLoaded(void* primaryObject, void* context, void* argument, ResolveEntry* entry);
    void OnLayerLoaded(const uint8_t* layerData, uint32_t layer);

    uint32_t m_zoneId = 0;
    uint32_t m_zoneType = 0;
    const uint8_t* m_zoneRecord = nullptr;
    std::vector<LayerSlot> m_layers;
    ResolveEntry* m_heldResource = nullptr;
    std::vector<uint32_t> m_dependencies;
    int32_t m_pending = 0;
    bool m_dependenciesRequested = false;
    bool m_loaded = false;
};

class ObjectZone {
public:
    // The zone does not own the shared data (the zone manager does).
    explicit ObjectZone(ObjectZoneSharedData* shared) : m_shared(shared) {}
    virtual ~ObjectZone();

    // The data of the first type-data entry with that hash, or null (linear, stored order).
    virtual const void* FindTypeData(uint32_t typeHash) const;
    // The zone name ("" without a record).
    virtual const char* GetName() const;
    // "$<Link Caption=...>$" naming the zone's design data, in the next of five rotating buffers; the
    // empty name unchanged. Not reentrant.
    const char* GetDebugLink() const;

    ObjectZoneSharedData* GetSharedData() const { return m_shared; }
    uint32_t GetZoneId() const { return m_shared != nullptr ? m_shared->GetZoneId() : 0; }

    // The component list of that type (binary search), or null.
    const ZoneComponentList* FindComponentData(uint32_t typeHash) const;
    // The component count of that type (binary search), 0 when absent.
    int32_t GetComponentCount(uint32_t typeHash) const;
    // The first pointer of the "fx" type data, or null.
    const void* GetFXData() const;
    bool HasTag(uint32_t value) const;
    const void* GetModel() const { return ReadPointer(ZoneRecord_Model); }
    const void* GetSecondModel() const { return ReadPointer(ZoneRecord_SecondModel); }
    const void* GetMeshInstanceData() const { return ReadPointer(ZoneRecord_MeshInstanceData); }
    const void* GetSecondMeshInstanceData() const { return ReadPointer(ZoneRecord_SecondMeshInstanceData); }
    const void* GetClothData() const { return ReadPointer(ZoneRecord_ClothData); }
    const void* GetHairData() const { return ReadPointer(ZoneRecord_HairData); }

    // The object flags word of the zone's "object" design data, or of the engine's default object data when
    // the zone (or its record, or its object data) is absent or not of type "object".
    static const uint32_t* GetObjectFlags(const ObjectZone* zone);

protected:
    const void* ReadPointer(uint32_t offset) const;

private:
    ObjectZoneSharedData* m_shared;
};

// A view on a loaded zone for one placement: the placement's override name and type data come first.
// Owns nothing; its user deletes it before the zone goes.
class ObjectZoneRef : public ObjectZone {
public:
    // Null for zone id 0 or a zone that is not loaded.
    static ObjectZoneRef* Create(uint32_t zoneId);
    // The zone id is the u32 at +0x20 of the override record; null when that zone is not loaded.
    static ObjectZoneRef* CreateForPlacement(const uint8_t* overrideRecord, const uint8_t* placement);

    const void* FindTypeData(uint32_t typeHash) const override;
    const char* GetName() const override;
    const uint8_t* GetOverrideRecord() const { return m_override; }
    const uint8_t* GetPlacement() const { return m_placement; }

private:
    ObjectZoneRef(ObjectZoneSharedData* shared, const uint8_t* overrideRecord, const uint8_t* placement)
        : ObjectZone(shared), m_override(overrideRecord), m_placement(placement) {}

    const uint8_t* m_override;
    const uint8_t* m_placement;
};

} // namespace qel
