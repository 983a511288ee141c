// Object zones: the live view of one zone record (the design data of a placeable object, zone type
// "object", or of a stream unit, zone type "unit"). The shared data keep the zone's id, type and a pointer to
// its record, which stays owned by the zone section that carries it; an ObjectZone reads the record through
// them, and an ObjectZoneRef is a view on the same shared data for one placement, whose override entries
// come first.
//
// Zone record (little-endian, 64-bit pointers relocated by the section loader):
//   +0x00 u32 zone id, +0x08 name, +0x10 u32 type hash, +0x14 u32 tag count, +0x18 tags (u32 each),
//   +0x20 object data (0x44 bytes: its u32 at +0x3C is the object flags word, its u32 at +0x40 a second
//   flags word), +0x28 u32 type-data count, +0x30 type
//   data (16 bytes: u32 hash, 4 reserved, data pointer; stored order), +0x38 u32 component-list count,
//   +0x40 component lists (16 bytes: u32 hash, u32 record count, records; ascending unsigned hash),
//   +0x48 u32 component-count count, +0x50 component counts (8 bytes: u32 hash, i32 count; ascending),
//   +0x58/+0x60 render models, +0x68/+0x70 mesh-instance data, +0x78 skeleton, +0x90 cloth, +0x98 hair,
//   +0xA0 stream-layer list (u32 count, pointer at +8 to 24-byte entries whose first field names the layer).
// "objectref" records are 112 bytes; their descriptor pointer at +96 names a zone id at +0x20 and an
// exclusion word at +56. "meshref" records are 112 bytes too; their descriptor (the drawable's design data,
// MeshRefDescriptor_Size bytes) holds an i32 render-model id at +12 (-1 none), an i32 mesh-data record id at
// +16, material overrides (count at +68, table at +72), optional constants and glow records (+88, +96).
//
// Zone skeleton (0x280 bytes): +0x00 bone hierarchy {u32 bone count, bones at +8 (32-byte records)},
// +0x08 u16 length of the per-bone arrays at +0x70 and +0x78, +0x0A u16 mirror-range count, +0x10 mirror
// ranges (6 bytes: u16 first bone of side A, of side B, bone count), +0x18 u16 length and +0x20 pointer of a
// u16 list, +0x28 u16 count and +0x30 bone-id entries (u16 id, u16 bone index), +0x38 byte count and +0x40
// blend-shape-id entries (u16 id, u16 index), +0x48 byte length and +0x50 pointer of a byte table, +0x58
// byte count and +0x60 listed bone ids (u16), +0x70 second and +0x78 first per-bone array, +0x80 256 u16
// slots.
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
#include <memory>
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
// The object data, its flags word and its second flags word.
constexpr uint32_t ObjectData_Size = 0x44;
constexpr uint32_t ObjectData_Flags = 0x3C;
constexpr uint32_t ObjectData_ExtraFlags = 0x40;
// Component records of "objectref" and "meshref", and the "objectref" descriptor.
constexpr uint32_t ZoneComponentRecord_Size = 112;
constexpr uint32_t ZoneComponentRecord_Key = 88;
constexpr uint32_t ZoneComponentRecord_Descriptor = 96;
// An "objectref" record's linked instances, the instances that must be live before its object is born: a
// u32 count at +72, a flag byte at +76 (the list counts only when it is set) and at +104 a pointer to that
// many 32-byte instance references (placement reference data, see InstanceRef.h).
constexpr uint32_t ZoneComponentRecord_LinkedCount = 72;
constexpr uint32_t ZoneComponentRecord_LinkedFlag = 76;
constexpr uint32_t ZoneComponentRecord_LinkedRefs = 104;
constexpr uint32_t LinkedInstanceRef_Size = 32;
constexpr uint32_t ObjectRefDescriptor_ZoneId = 0x20;
constexpr uint32_t ObjectRefDescriptor_Excluded = 56;
constexpr uint32_t ObjectRefDescriptor_Size = 60;
constexpr uint32_t MeshRefDescriptor_Name = 0;
constexpr uint32_t MeshRefDescriptor_ModelId = 12;
constexpr uint32_t MeshRefDescriptor_MeshDataId = 16;
constexpr uint32_t MeshRefDescriptor_OverrideCount = 68;
constexpr uint32_t MeshRefDescriptor_Overrides = 72;
constexpr uint32_t MeshRefDescriptor_Constants = 88;
constexpr uint32_t MeshRefDescriptor_Glow = 96;
constexpr uint32_t MeshRefDescriptor_Size = 136;
// The material overrides of a "meshref" descriptor or "mesh" type data {i32 material ID, pad, replacement
// pointer}, the descriptor's constants record (four float4 and a word) and glow record {byte, pad, float}.
constexpr uint32_t ZoneMaterialOverride_Size = 24;
constexpr uint32_t MeshRefConstants_Size = 68;
constexpr uint32_t MeshRefGlow_Size = 8;
// An object's "mesh" type data: {u32 override count, pad, overrides pointer, flag byte}.
constexpr uint32_t MeshBlock_OverrideCount = 0;
constexpr uint32_t MeshBlock_Overrides = 8;
constexpr uint32_t MeshBlock_Flags = 16;
constexpr uint32_t MeshBlock_Size = 24;
// The signal data a "streamsignal" record points at: its size, and its zero-terminated name's place.
constexpr uint32_t StreamSignalData_Size = 80;
constexpr uint32_t StreamSignalData_Name = 24;
constexpr uint32_t StreamSignalData_NameSize = 56;
// The zone skeleton.
constexpr uint32_t ZoneSkeleton_Hierarchy = 0x00;
constexpr uint32_t ZoneSkeleton_BoneArrayCount = 0x08;
constexpr uint32_t ZoneSkeleton_MirrorCount = 0x0A;
constexpr uint32_t ZoneSkeleton_Mirrors = 0x10;
constexpr uint32_t ZoneSkeleton_U16ListLength = 0x18;
constexpr uint32_t ZoneSkeleton_U16List = 0x20;
constexpr uint32_t ZoneSkeleton_BoneIdCount = 0x28;
constexpr uint32_t ZoneSkeleton_BoneIds = 0x30;
constexpr uint32_t ZoneSkeleton_BlendShapeIdCount = 0x38;
constexpr uint32_t ZoneSkeleton_BlendShapeIds = 0x40;
constexpr uint32_t ZoneSkeleton_ByteTableLength = 0x48;
constexpr uint32_t ZoneSkeleton_ByteTable = 0x50;
constexpr uint32_t ZoneSkeleton_ListedBoneIdCount = 0x58;
constexpr uint32_t ZoneSkeleton_ListedBoneIds = 0x60;
constexpr uint32_t ZoneSkeleton_BoneData2 = 0x70;
constexpr uint32_t ZoneSkeleton_BoneData = 0x78;
constexpr uint32_t ZoneSkeleton_Slots = 0x80;
constexpr uint32_t ZoneSkeleton_Size = 0x80 + 2 * 256;
constexpr uint32_t ZoneSkeleton_MirrorRangeSize = 6;
constexpr uint32_t ZoneSkeleton_BoneRecordSize = 32;
// A stream-layer list entry, and a loaded layer's data.
constexpr uint32_t StreamLayerEntry_Size = 24;
// A stream-layer entry's conditions: {u16 unit ID, u16 layer ID} each (checked with the record).
constexpr uint32_t StreamLayerEntry_ConditionCount = 8;
constexpr uint32_t StreamLayerEntry_Conditions = 16;
constexpr uint32_t StreamLayerData_ComponentListCount = 8;
constexpr uint32_t StreamLayerData_ComponentLists = 16;
constexpr uint32_t StreamLayerData_Size = 24;
// A unit's layer table: the "unit" type data of a unit's zone {u32 layer count, i32 condition-group count,
// pointer to the 48-byte entries}, checked with the record (at most MaxLayers entries, names that are
// strings). Entry i describes layer i: {name pointer, i32 group index (-1: none), u32 design ID, active by
// default, loaded by default, keep saved state}.
namespace UnitLayerTable {
constexpr uint32_t Count = 0;
constexpr uint32_t GroupCount = 4;
constexpr uint32_t Entries = 8;
constexpr uint32_t Size = 16;
constexpr uint32_t EntrySize = 48;
constexpr uint32_t EntryName = 0;
constexpr uint32_t EntryGroup = 8;
constexpr uint32_t EntryDesignId = 12;
constexpr uint32_t EntryActiveByDefault = 16;
constexpr uint32_t EntryLoadedByDefault = 17;
constexpr uint32_t EntryKeepSavedState = 18;
// Layers 0 to 382 fit a layer set.
constexpr uint32_t MaxLayers = 383;
} // namespace UnitLayerTable
// Placement override record.
constexpr uint32_t PlacementOverride_Name = 0x18;
constexpr uint32_t PlacementOverride_ZoneId = 0x20;
constexpr uint32_t PlacementOverride_TypeDataCount = 0x5C;
constexpr uint32_t PlacementOverride_TypeData = 0x60;

// Whether the record and everything the zone readers follow from it (name, tags, object data, the "fx",
// "drawable" and "mesh" type data with the latter's overrides, component lists with their 112-byte records,
// the "objectref" descriptors and the "meshref" descriptors with their name, overrides, constants and glow,
// the "streamsignal" records' signal data with their names, the "health" type data (CheckHealthData),
// the "flammable" type data (CheckFlammableData), the "dynamichair" type data with their style and
// variant tables (CheckDynamicHairData), component counts, the skeleton with each of its tables,
// the stream-layer list and its names, the "unit" layer table and its names) lie inside [sectionBegin, sectionBegin + sectionSize) with their tables 8-byte
// aligned. On refusal, *error says what is wrong.
bool CheckZoneRecord(const uint8_t* record, const uint8_t* sectionBegin, size_t sectionSize,
                     std::string* error);

// The check of what a "timeline" record's descriptor points at (the timeline placement record, its actor
// slots and its timeline data), which belongs to the timelines: they register it at start-up together with
// timeline birth, and CheckZoneRecord runs it on every "timeline" record with a descriptor. Null (the
// default): such records are not followed, and no timeline is born from them.
using ZoneTimelineRecordCheck = bool (*)(const uint8_t* descriptor, const uint8_t* sectionBegin,
                                         size_t sectionSize, std::string* error);
void SetZoneTimelineRecordCheck(ZoneTimelineRecordCheck check);

// Whether a loaded stream layer's data {+8 u32 component-list count, +16 component lists} and the records
// of its lists lie inside the layer file's primary section. A layer whose data are refused is reported
// through the fatal path and not stored: its waiting callbacks are not called.
bool CheckStreamLayerData(const uint8_t* data, const uint8_t* sectionBegin, size_t sectionSize,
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

// One item of a zone's bone-id or blend-shape-id map: the id and the skeleton's 4-byte entry for it
// {u16 id, u16 index}.
struct ZoneIdMapItem {
    uint16_t id;
    uint16_t entryId;
    uint16_t index;
};

// An animation cache of a zone: three buffers and a count, built by the animation code on first use and
// freed with the zone's shared data.
struct ObjectZoneAnimationCache {
    std::unique_ptr<uint8_t[]> buffers[3];
    uint32_t count = 0;
};

// A box {minimum, maximum}, four components each. The empty box has the minimum (1, 1, 1, 1) above the
// maximum (0, 0, 0, 0).
struct ZoneBounds {
    float min[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float max[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Component-wise minimum of the minima and maximum of the maxima.
    void Merge(const ZoneBounds& other);
};

class IObjectZoneStreamLayerLoadCallback {
public:
    virtual ~IObjectZoneStreamLayerLoadCallback() = default;
    virtual void OnStreamLayerLoaded(uint32_t zoneId, ObjectZoneSharedData* shared, uint32_t layer) = 0;
};

// One per loaded zone, owned by the zone manager. As a load callback it counts the dependency zones that
// still load; while any does, it holds back the completion of the zone's own resource file.
class ObjectZoneSharedData : public IObjectZoneLoadCallback {
public:
    // Copies the zone id and type from the record (both 0 without a record), builds the bone-id and
    // blend-shape-id maps from the skeleton (sorted by id; a repeated id keeps its first place and takes the
    // later entry); one empty slot per layer.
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
    // Gives back one reference that LoadStreamLayer took for layer i: the waiter (when given) stops waiting
    // for the layer, and the layer's data are forgotten when the reference is the last one.
    void ReleaseLayerResource(uint32_t layer, IObjectZoneStreamLayerLoadCallback* waiter);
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

    // The bone-id and blend-shape-id maps, sorted by id.
    const std::vector<ZoneIdMapItem>& GetBoneIdMap() const { return m_boneIds; }
    const std::vector<ZoneIdMapItem>& GetBlendShapeIdMap() const { return m_blendShapeIds; }
    // The animation caches, built and read by the animation code.
    std::vector<ObjectZoneAnimationCache>& GetAnimationCaches() { return m_animationCaches; }
    ObjectZoneAnimationCache& GetAnimationCache() { return m_animationCache; }
    uint16_t* GetAnimationValues() { return m_animationValues; }
    const void*& GetAnimationDefaultMask() { return m_animationDefaultMask; }

private:
    struct LayerSlot {
        ResolveEntry* entry = nullptr;
        std::vector<IObjectZoneStreamLayerLoadCallback*> waiting;
        int32_t heldRefs = 0;
        const uint8_t* data = nullptr;
    };
    static void OnLayerFileLoaded(void* primaryObject, void* context, void* argument, ResolveEntry* entry);
    void OnLayerLoaded(const uint8_t* layerData, uint32_t layer);

    static void BuildIdMap(std::vector<ZoneIdMapItem>& map, const uint8_t* entries, uint32_t count);

    std::vector<ObjectZoneAnimationCache> m_animationCaches;
    ObjectZoneAnimationCache m_animationCache;
    uint16_t m_animationValues[2] = {0, 0};
    const void* m_animationDefaultMask = nullptr;
    std::vector<ZoneIdMapItem> m_boneIds;
    std::vector<ZoneIdMapItem> m_blendShapeIds;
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
    // The object data (ObjectData_Size bytes) of a zone of type "object", else null.
    const uint8_t* GetObjectData() const;

    // ---- the skeleton; without one: one bone, no tables ----
    // The bone records (ZoneSkeleton_BoneRecordSize bytes each: bind translation as four floats, i32
    // parent at +16, -1 for the root), or a shared one-bone default.
    const uint8_t* GetSkeletonData() const;
    // The hierarchy's bone count, 1 without a skeleton.
    uint32_t GetBoneCount() const;
    // The length of the per-bone arrays, 1 without a skeleton.
    uint32_t GetBoneArrayCount() const;
    // The id of bone-id entry `index` (0 without a skeleton or beyond the entries).
    uint16_t GetBoneID(uint16_t index) const;
    // The bone index of a bone id from the sorted map, 0 when absent.
    uint16_t FindBoneIndexByID(uint16_t id) const;
    // True and the index; false and 0xFFFF when absent.
    bool TryFindBoneIndex(uint16_t id, uint16_t* index) const;
    // The id of blend-shape entry `index`; 0 when the skeleton has exactly one blend-shape entry (or none,
    // or the index is beyond them).
    uint16_t GetBlendShapeID(uint16_t index) const;
    // The index of a blend-shape id from the sorted map, 0xFFFF when absent.
    uint16_t FindBlendShapeIndexByID(uint16_t id) const;
    // The bone mirrored by the first mirror range that holds it (modulo 256), else the bone itself.
    uint8_t GetMirrorBone(uint8_t bone) const;
    // The mirror ranges (null without a skeleton) and their count.
    const uint8_t* GetMirrorRanges(uint32_t* count = nullptr) const;
    // Whether the id is in the skeleton's list of bone ids.
    bool HasListedBoneID(uint16_t id) const;
    // The skeleton's u16 list and its length ({null, 0} without a skeleton).
    void GetSkeletonU16List(const uint16_t** list, uint32_t* length) const;
    // The skeleton's byte table and its length ({null, 0} without a skeleton).
    void GetSkeletonByteTable(const uint8_t** table, uint32_t* count) const;
    // The per-bone array at +0x78 (GetBoneData) or +0x70 (GetBoneData2) with the per-bone length.
    void GetBoneData(const uint8_t** data, uint32_t* count) const;
    void GetBoneData2(const uint8_t** data, uint32_t* count) const;
    // The skeleton's u16 of that slot, 0 without a skeleton.
    uint16_t GetSkeletonSlot(uint8_t slot) const;

    // The union box of the loaded zones named by "objectref" records (their own bounds, recursively) and of
    // the loaded render models named by "meshref" records; the empty box when the zone's "drawable" data
    // have bit 0 or 1 of their first byte set. Each zone is taken once per walk, so a zone that names
    // itself, directly or through others, ends the walk.
    void GetBounds(ZoneBounds* box) const;
    // The render models' side of GetBounds: answers true and the model's box for a loaded model id, false
    // otherwise (null: no model is known).
    using ModelBoundsQuery = bool (*)(int32_t modelId, ZoneBounds* box);
    static void SetModelBoundsQuery(ModelBoundsQuery query);

protected:
    const void* ReadPointer(uint32_t offset) const;
    const uint8_t* GetSkeleton() const;
    void CollectBounds(ZoneBounds* box, std::vector<const ObjectZoneSharedData*>& visited) const;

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
