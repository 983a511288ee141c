#include "engine/object/ObjectZone.h"

#include "engine/core/LogChannel.h"
#include "engine/files/FileSystemChain.h"
#include "engine/files/resolve/ResolveEntry.h"
#include "engine/files/resolve/ResolveSection.h"
#include "engine/files/resolve/ResolveSystem.h"
#include "engine/files/resolve/SectionDescriptor.h"
#include "engine/object/DamageComponent.h"
#include "engine/object/DynamicHairData.h"
#include "engine/object/HashTypeName.h"
#include "engine/object/InstanceRef.h"
#include "engine/object/ObjectZoneManager.h"
#include "engine/object/fire/FlammableData.h"
#include "engine/object/health/HealthData.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace qel {

namespace {

// The engine's default object data: every flag clear.
const uint32_t g_defaultObjectFlags = 0;

template <class T> T ReadZoneField(const uint8_t* base, uint64_t offset) {
    T value;
    memcpy(&value, base + offset, sizeof(T));
    return value;
}

// Bounds of one zone section for CheckZoneRecord.
class ZoneRecordBounds {
public:
    ZoneRecordBounds(const uint8_t* begin, size_t size) : m_begin(begin), m_size(size) {}

    bool Inside(const uint8_t* p, uint64_t length) const {
        if (p == nullptr || m_begin == nullptr || p < m_begin) {
            return false;
        }
        const uint64_t offset = uint64_t(p - m_begin);
        return offset <= m_size && length <= m_size - offset;
    }
    // A table of count items of itemSize bytes, 8-byte aligned; an empty table may have any pointer.
    bool Table(const uint8_t* p, uint32_t count, uint32_t itemSize) const {
        return count == 0 || (Aligned(p) && Inside(p, uint64_t(count) * itemSize));
    }
    static bool Aligned(const uint8_t* p) { return (reinterpret_cast<uintptr_t>(p) & 7u) == 0; }
    // A NUL-terminated string that ends inside the section.
    bool String(const uint8_t* p) const {
        if (!Inside(p, 1)) {
            return false;
        }
        const uint64_t room = m_size - uint64_t(p - m_begin);
        return memchr(p, 0, room) != nullptr;
    }

private:
    const uint8_t* m_begin;
    size_t m_size;
};

bool RefuseZoneRecord(std::string* error, uint32_t zoneId, const char* what) {
    *error = "zone record " + std::to_string(zoneId) + ": " + what;
    return false;
}

constexpr uint32_t ObjectRefHash = HashTypeName("objectref");
constexpr uint32_t MeshRefHash = HashTypeName("meshref");
constexpr uint32_t FxHash = HashTypeName("fx");
constexpr uint32_t ObjectTypeHash = HashTypeName("object");

constexpr uint32_t DrawableHash = HashTypeName("drawable");
// The "drawable" type data as the drawable component reads them: the flag byte, the optional slot count (u16
// at 2), the value at +4 and, with slots, the slot table (pointer at 8, 16 bytes a slot).
constexpr uint32_t DrawableTypeData_ValueSize = 8;
constexpr uint32_t DrawableTypeData_Size = 16;
constexpr uint32_t DrawableTypeData_SlotCount = 2;
constexpr uint32_t DrawableTypeData_Slots = 8;
constexpr uint32_t DrawableTypeData_SlotSize = 16;
constexpr uint32_t UnitHash = HashTypeName("unit");
constexpr uint32_t HealthHash = HashTypeName("health");
constexpr uint32_t DamageHash = HashTypeName("damage");
constexpr uint32_t FlammableHash = HashTypeName("flammable");
constexpr uint32_t DynamicHairHash = HashTypeName("dynamichair");
constexpr uint32_t StreamSignalHash = HashTypeName("streamsignal");
constexpr uint32_t TimelineHash = HashTypeName("timeline");

ZoneTimelineRecordCheck s_timelineRecordCheck = nullptr;

// What is wrong with the data of the "timeline" records of a component list (by the registered check), or
// an empty string.
std::string CheckTimelineRecords(const uint8_t* list, const uint8_t* sectionBegin, size_t sectionSize) {
    const uint32_t count = ReadZoneField<uint32_t>(list, 4);
    const uint8_t* records = ReadZoneField<const uint8_t*>(list, 8);
    for (uint32_t r = 0; r < count && s_timelineRecordCheck != nullptr; ++r) {
        const uint8_t* descriptor = ReadZoneField<const uint8_t*>(records + uint64_t(r) * ZoneComponentRecord_Size,
                                                                  ZoneComponentRecord_Descriptor);
        std::string what;
        if (descriptor != nullptr && !s_timelineRecordCheck(descriptor, sectionBegin, sectionSize, &what)) {
            return "a \"timeline\" record's data are damaged: " + what;
        }
    }
    return {};
}

// What is wrong with the "streamsignal" records of a component list (their signal data: the opening's size,
// flags and name, which must end inside the data), or null.
const char* CheckStreamSignalRecords(const ZoneRecordBounds& bounds, const uint8_t* list) {
    const uint32_t count = ReadZoneField<uint32_t>(list, 4);
    const uint8_t* records = ReadZoneField<const uint8_t*>(list, 8);
    for (uint32_t r = 0; r < count; ++r) {
        const uint8_t* data = ReadZoneField<const uint8_t*>(records + uint64_t(r) * ZoneComponentRecord_Size,
                                                            ZoneComponentRecord_Descriptor);
        if (data == nullptr) {
            continue;
        }
        if (!bounds.Table(data, 1, StreamSignalData_Size)) {
            return "a \"streamsignal\" record's signal data leave its section";
        }
        if (memchr(data + StreamSignalData_Name, 0, StreamSignalData_NameSize) == nullptr) {
            return "a \"streamsignal\" record's signal name runs past its signal data";
        }
    }
    return nullptr;
}
constexpr uint32_t MeshBlockHash = HashTypeName("mesh");

// What is wrong with a zone skeleton, or null when it and every table it names lie inside the section.
const char* CheckZoneSkeleton(const ZoneRecordBounds& bounds, const uint8_t* skeleton) {
    if (!bounds.Table(skeleton, 1, ZoneSkeleton_Size)) {
        return "its skeleton leaves its section";
    }
    const uint8_t* hierarchy = ReadZoneField<const uint8_t*>(skeleton, ZoneSkeleton_Hierarchy);
    if (hierarchy != nullptr &&
        (!bounds.Table(hierarchy, 1, 16) ||
         !bounds.Table(ReadZoneField<const uint8_t*>(hierarchy, 8), ReadZoneField<uint32_t>(hierarchy, 0),
                       ZoneSkeleton_BoneRecordSize))) {
        return "its skeleton's bone hierarchy leaves its section";
    }
    struct SkeletonTable {
        uint32_t pointer;
        uint32_t count;
        uint32_t countBytes;
        uint32_t itemSize;
    };
    static constexpr SkeletonTable tables[] = {
        {ZoneSkeleton_Mirrors, ZoneSkeleton_MirrorCount, 2, ZoneSkeleton_MirrorRangeSize},
        {ZoneSkeleton_U16List, ZoneSkeleton_U16ListLength, 2, 2},
        {ZoneSkeleton_BoneIds, ZoneSkeleton_BoneIdCount, 2, 4},
        {ZoneSkeleton_BlendShapeIds, ZoneSkeleton_BlendShapeIdCount, 1, 4},
        {ZoneSkeleton_ByteTable, ZoneSkeleton_ByteTableLength, 1, 1},
        {ZoneSkeleton_ListedBoneIds, ZoneSkeleton_ListedBoneIdCount, 1, 2},
        {ZoneSkeleton_BoneData2, ZoneSkeleton_BoneArrayCount, 2, 1},
        {ZoneSkeleton_BoneData, ZoneSkeleton_BoneArrayCount, 2, 1},
    };
    for (const SkeletonTable& table : tables) {
        const uint32_t count = table.countBytes == 1 ? ReadZoneField<uint8_t>(skeleton, table.count)
                                                     : ReadZoneField<uint16_t>(skeleton, table.count);
        if (!bounds.Table(ReadZoneField<const uint8_t*>(skeleton, table.pointer), count, table.itemSize)) {
            return "a table of its skeleton leaves its section";
        }
    }
    return nullptr;
}

// What is wrong with the linked instances of an "objectref" record, or null when it has none or when its
// references and the further-ID list of each (u64 IDs ending with 0) lie inside the section.
const char* CheckLinkedInstances(const ZoneRecordBounds& bounds, const uint8_t* record) {
    if (ReadZoneField<uint8_t>(record, ZoneComponentRecord_LinkedFlag) == 0) {
        return nullptr;
    }
    const uint32_t count = ReadZoneField<uint32_t>(record, ZoneComponentRecord_LinkedCount);
    const uint8_t* refs = ReadZoneField<const uint8_t*>(record, ZoneComponentRecord_LinkedRefs);
    if (!bounds.Table(refs, count, LinkedInstanceRef_Size)) {
        return "an \"objectref\" record's linked-instance count or references leave its section";
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* more =
            ReadZoneField<const uint8_t*>(refs + uint64_t(i) * LinkedInstanceRef_Size, PlacementRef_MoreIDs);
        if (more == nullptr) {
            continue;
        }
        bool ended = false;
        for (const uint8_t* id = more; ZoneRecordBounds::Aligned(id) && bounds.Inside(id, 8); id += 8) {
            if (ReadZoneField<uint64_t>(id, 0) == 0) {
                ended = true;
                break;
            }
        }
        if (!ended) {
            return "an \"objectref\" record's linked-instance reference has further IDs without an end "
                   "inside its section";
        }
    }
    return nullptr;
}

// What is wrong with the records of component lists, or null when every list's records (112 bytes each, as
// SortedIDTable::FindRecordByKey reads them) lie inside the section, with the linked instances of the
// "objectref" records. The table itself was checked.
const char* CheckComponentLists(const ZoneRecordBounds& bounds, const uint8_t* lists, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* list = lists + 16 * uint64_t(i);
        const uint32_t records = ReadZoneField<uint32_t>(list, 4);
        const uint8_t* first = ReadZoneField<const uint8_t*>(list, 8);
        if (!bounds.Table(first, records, ZoneComponentRecord_Size)) {
            return "the record count or records of a component list leave its section";
        }
        if (ReadZoneField<uint32_t>(list, 0) != ObjectRefHash) {
            continue;
        }
        for (uint32_t r = 0; r < records; ++r) {
            if (const char* what =
                    CheckLinkedInstances(bounds, first + uint64_t(r) * ZoneComponentRecord_Size)) {
                return what;
            }
        }
    }
    return nullptr;
}

// What is wrong with the tables a "meshref" descriptor points at, or null when its name, material overrides,
// constants and glow records lie inside the section. The descriptor itself was checked.
const char* CheckMeshRefDescriptor(const ZoneRecordBounds& bounds, const uint8_t* descriptor) {
    const uint8_t* name = ReadZoneField<const uint8_t*>(descriptor, MeshRefDescriptor_Name);
    if (name != nullptr && !bounds.String(name)) {
        return "the name of a \"meshref\" descriptor is not a string inside its section";
    }
    if (!bounds.Table(ReadZoneField<const uint8_t*>(descriptor, MeshRefDescriptor_Overrides),
                      ReadZoneField<uint32_t>(descriptor, MeshRefDescriptor_OverrideCount),
                      ZoneMaterialOverride_Size)) {
        return "the material overrides of a \"meshref\" descriptor run past its section";
    }
    const uint8_t* constants = ReadZoneField<const uint8_t*>(descriptor, MeshRefDescriptor_Constants);
    if (constants != nullptr && !bounds.Table(constants, 1, MeshRefConstants_Size)) {
        return "the constants of a \"meshref\" descriptor leave its section";
    }
    const uint8_t* glow = ReadZoneField<const uint8_t*>(descriptor, MeshRefDescriptor_Glow);
    if (glow != nullptr && !bounds.Table(glow, 1, MeshRefGlow_Size)) {
        return "the glow record of a \"meshref\" descriptor leaves its section";
    }
    return nullptr;
}

const void* FindTypeDataIn(const uint8_t* entries, uint32_t count, uint32_t typeHash) {
    for (uint32_t i = 0; entries != nullptr && i < count; ++i) {
        const uint8_t* entry = entries + 16 * uint64_t(i);
        if (ReadZoneField<uint32_t>(entry, 0) == typeHash) {
            return ReadZoneField<const void*>(entry, 8);
        }
    }
    return nullptr;
}

} // namespace

bool CheckZoneRecord(const uint8_t* record, const uint8_t* sectionBegin, size_t sectionSize,
                     std::string* error) {
    const ZoneRecordBounds bounds(sectionBegin, sectionSize);
    if (!ZoneRecordBounds::Aligned(record) || !bounds.Inside(record, ZoneRecord_Size)) {
        *error = "a zone record lies outside its zone section";
        return false;
    }
    const uint32_t id = ReadZoneField<uint32_t>(record, ZoneRecord_Id);
    const uint8_t* name = ReadZoneField<const uint8_t*>(record, ZoneRecord_Name);
    if (name != nullptr && !bounds.String(name)) {
        return RefuseZoneRecord(error, id, "its name is not a string inside its section");
    }
    if (!bounds.Table(ReadZoneField<const uint8_t*>(record, ZoneRecord_Tags),
                      ReadZoneField<uint32_t>(record, ZoneRecord_TagCount), 4)) {
        return RefuseZoneRecord(error, id, "its tag count or tags leave its section");
    }
    const uint8_t* objectData = ReadZoneField<const uint8_t*>(record, ZoneRecord_ObjectData);
    if (objectData != nullptr && !bounds.Table(objectData, 1, ObjectData_Size)) {
        return RefuseZoneRecord(error, id, "its object data are too short or leave its section");
    }
    const uint32_t typeDataCount = ReadZoneField<uint32_t>(record, ZoneRecord_TypeDataCount);
    const uint8_t* typeData = ReadZoneField<const uint8_t*>(record, ZoneRecord_TypeData);
    if (!bounds.Table(typeData, typeDataCount, 16)) {
        return RefuseZoneRecord(error, id, "its type-data count or entries leave its section");
    }
    for (uint32_t i = 0; i < typeDataCount; ++i) {
        const uint8_t* entry = typeData + 16 * uint64_t(i);
        const uint8_t* data = ReadZoneField<const uint8_t*>(entry, 8);
        // The "fx" data's first pointer and the "drawable" data's first byte are read here, the "health",
        // "damage", "flammable" and "dynamichair" data by their own checks; every other type's data belong to
        // their readers.
        const uint32_t hash = ReadZoneField<uint32_t>(entry, 0);
        if (hash == FxHash && data != nullptr && !bounds.Table(data, 1, 8)) {
            return RefuseZoneRecord(error, id, "its \"fx\" type data leave its section");
        }
        if (hash == DrawableHash && data != nullptr) {
            // The flag byte, the optional slot count and the value at +4 are read from every "drawable"
            // data; the slot table's pointer (and the table, 16 bytes a slot) only when there are slots.
            if (!bounds.Table(data, 1, DrawableTypeData_ValueSize)) {
                return RefuseZoneRecord(error, id, "its \"drawable\" type data leave its section");
            }
            const uint16_t slots = ReadZoneField<uint16_t>(data, DrawableTypeData_SlotCount);
            if (slots != 0 && (!bounds.Table(data, 1, DrawableTypeData_Size) ||
                               !bounds.Table(ReadZoneField<const uint8_t*>(data, DrawableTypeData_Slots), slots,
                                             DrawableTypeData_SlotSize))) {
                return RefuseZoneRecord(error, id,
                                        "the optional slots of its \"drawable\" type data run past its section");
            }
        }
        if (hash == HealthHash && data != nullptr) {
            std::string what;
            if (!CheckHealthData(data, sectionBegin, sectionSize, &what)) {
                return RefuseZoneRecord(error, id, ("its \"health\" type data are damaged: " + what).c_str());
            }
        }
        if (hash == DamageHash && data != nullptr) {
            std::string what;
            if (!CheckDamageComponentData(data, sectionBegin, sectionSize, &what)) {
                return RefuseZoneRecord(error, id, ("its \"damage\" type data are damaged: " + what).c_str());
            }
        }
        if (hash == FlammableHash && data != nullptr) {
            std::string what;
            if (!CheckFlammableData(data, sectionBegin, sectionSize, &what)) {
                return RefuseZoneRecord(error, id, ("its \"flammable\" type data are damaged: " + what).c_str());
            }
        }
        if (hash == DynamicHairHash && data != nullptr) {
            std::string what;
            if (!CheckDynamicHairData(data, sectionBegin, sectionSize, &what)) {
                return RefuseZoneRecord(error, id, ("its \"dynamichair\" type data are damaged: " + what).c_str());
            }
        }
        if (hash == UnitHash && data != nullptr) {
            if (!bounds.Table(data, 1, UnitLayerTable::Size)) {
                return RefuseZoneRecord(error, id, "its \"unit\" layer table leaves its section");
            }
            const uint32_t layers = ReadZoneField<uint32_t>(data, UnitLayerTable::Count);
            const uint8_t* entries = ReadZoneField<const uint8_t*>(data, UnitLayerTable::Entries);
            if (layers > UnitLayerTable::MaxLayers || !bounds.Table(entries, layers, UnitLayerTable::EntrySize)) {
                return RefuseZoneRecord(error, id, "its \"unit\" layer count or layers leave its section");
            }
            for (uint32_t layer = 0; layer < layers; ++layer) {
                const uint8_t* name = ReadZoneField<const uint8_t*>(
                    entries + uint64_t(layer) * UnitLayerTable::EntrySize, UnitLayerTable::EntryName);
                if (name != nullptr && !bounds.String(name)) {
                    return RefuseZoneRecord(error, id, "a \"unit\" layer name is not a string inside its section");
                }
            }
        }
        if (hash == MeshBlockHash && data != nullptr) {
            if (!bounds.Table(data, 1, MeshBlock_Size)) {
                return RefuseZoneRecord(error, id, "its \"mesh\" type data leave its section");
            }
            if (!bounds.Table(ReadZoneField<const uint8_t*>(data, MeshBlock_Overrides),
                              ReadZoneField<uint32_t>(data, MeshBlock_OverrideCount),
                              ZoneMaterialOverride_Size)) {
                return RefuseZoneRecord(
                    error, id, "the material overrides of its \"mesh\" type data run past its section");
            }
        }
    }
    const uint32_t listCount = ReadZoneField<uint32_t>(record, ZoneRecord_ComponentListCount);
    const uint8_t* lists = ReadZoneField<const uint8_t*>(record, ZoneRecord_ComponentLists);
    if (!bounds.Table(lists, listCount, 16)) {
        return RefuseZoneRecord(error, id, "its component-list count or lists leave its section");
    }
    if (const char* what = CheckComponentLists(bounds, lists, listCount)) {
        return RefuseZoneRecord(error, id, what);
    }
    for (uint32_t i = 0; i < listCount; ++i) {
        const uint8_t* list = lists + 16 * uint64_t(i);
        const uint32_t hash = ReadZoneField<uint32_t>(list, 0);
        if (hash == StreamSignalHash) {
            if (const char* what = CheckStreamSignalRecords(bounds, list)) {
                return RefuseZoneRecord(error, id, what);
            }
            continue;
        }
        if (hash == TimelineHash) {
            const std::string what = CheckTimelineRecords(list, sectionBegin, sectionSize);
            if (!what.empty()) {
                return RefuseZoneRecord(error, id, what.c_str());
            }
            continue;
        }
        if (hash != ObjectRefHash && hash != MeshRefHash) {
            continue;
        }
        const uint32_t count = ReadZoneField<uint32_t>(list, 4);
        const uint8_t* records = ReadZoneField<const uint8_t*>(list, 8);
        const bool objectRef = hash == ObjectRefHash;
        for (uint32_t r = 0; r < count; ++r) {
            const uint8_t* descriptor = ReadZoneField<const uint8_t*>(
                records + uint64_t(r) * ZoneComponentRecord_Size, ZoneComponentRecord_Descriptor);
            if (descriptor != nullptr &&
                !bounds.Table(descriptor, 1, objectRef ? ObjectRefDescriptor_Size : MeshRefDescriptor_Size)) {
                return RefuseZoneRecord(error, id,
                                        objectRef ? "an \"objectref\" descriptor leaves its section"
                                                  : "a \"meshref\" descriptor leaves its section");
            }
            if (descriptor != nullptr && !objectRef) {
                if (const char* what = CheckMeshRefDescriptor(bounds, descriptor)) {
                    return RefuseZoneRecord(error, id, what);
                }
            }
        }
    }
    if (!bounds.Table(ReadZoneField<const uint8_t*>(record, ZoneRecord_ComponentCounts),
                      ReadZoneField<uint32_t>(record, ZoneRecord_ComponentCountCount), 8)) {
        return RefuseZoneRecord(error, id, "its component-count count or counts leave its section");
    }
    const uint8_t* skeleton = ReadZoneField<const uint8_t*>(record, ZoneRecord_Skeleton);
    if (skeleton != nullptr) {
        if (const char* what = CheckZoneSkeleton(bounds, skeleton)) {
            return RefuseZoneRecord(error, id, what);
        }
    }
    const uint8_t* layers = ReadZoneField<const uint8_t*>(record, ZoneRecord_StreamLayers);
    if (layers != nullptr) {
        if (!bounds.Table(layers, 1, 16)) {
            return RefuseZoneRecord(error, id, "its stream-layer list leaves its section");
        }
        const uint32_t layerCount = ReadZoneField<uint32_t>(layers, 0);
        const uint8_t* entries = ReadZoneField<const uint8_t*>(layers, 8);
        if (!bounds.Table(entries, layerCount, StreamLayerEntry_Size)) {
            return RefuseZoneRecord(error, id, "its stream-layer count or entries leave its section");
        }
        for (uint32_t i = 0; i < layerCount; ++i) {
            if (!bounds.String(
                    ReadZoneField<const uint8_t*>(entries + uint64_t(i) * StreamLayerEntry_Size, 0))) {
                return RefuseZoneRecord(error, id, "a stream-layer name is not a string inside its section");
            }
            const uint8_t* entry = entries + uint64_t(i) * StreamLayerEntry_Size;
            if (!bounds.Table(ReadZoneField<const uint8_t*>(entry, StreamLayerEntry_Conditions),
                              ReadZoneField<uint32_t>(entry, StreamLayerEntry_ConditionCount), 4)) {
                return RefuseZoneRecord(error, id, "a stream layer's conditions leave its section");
            }
        }
    }
    return true;
}

void SetZoneTimelineRecordCheck(ZoneTimelineRecordCheck check) {
    s_timelineRecordCheck = check;
}

bool CheckStreamLayerData(const uint8_t* data, const uint8_t* sectionBegin, size_t sectionSize,
                          std::string* error) {
    const ZoneRecordBounds bounds(sectionBegin, sectionSize);
    if (!bounds.Table(data, 1, StreamLayerData_Size)) {
        *error = "stream layer data lie outside their section";
        return false;
    }
    const uint32_t count = ReadZoneField<uint32_t>(data, StreamLayerData_ComponentListCount);
    const uint8_t* lists = ReadZoneField<const uint8_t*>(data, StreamLayerData_ComponentLists);
    if (!bounds.Table(lists, count, 16)) {
        *error = "a stream layer's component-list count or lists leave its section";
        return false;
    }
    if (const char* what = CheckComponentLists(bounds, lists, count)) {
        *error = std::string("stream layer data: ") + what;
        return false;
    }
    return true;
}

// ---- SortedIDTable ----

const ZoneComponentList* SortedIDTable::FindEntry(uint32_t id) const {
    if (m_lists == nullptr || m_count == 0) {
        return nullptr;
    }
    int64_t lo = 0;
    int64_t hi = int64_t(m_count) - 1;
    while (lo <= hi) {
        const int64_t mid = (lo + hi) / 2;
        const uint32_t hash = m_lists[mid].typeHash;
        if (hash == id) {
            return &m_lists[mid];
        }
        if (hash < id) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    return nullptr;
}

const uint8_t* SortedIDTable::Find(uint32_t id, uint32_t* count) const {
    const ZoneComponentList* entry = FindEntry(id);
    *count = entry != nullptr ? entry->count : 0;
    return entry != nullptr ? entry->records : nullptr;
}

const uint8_t* SortedIDTable::FindRecordByKey(uint32_t id, uint64_t key) const {
    uint32_t count = 0;
    const uint8_t* records = Find(id, &count);
    int64_t lo = 0;
    int64_t hi = int64_t(count) - 1;
    while (records != nullptr && lo <= hi) {
        const int64_t mid = (lo + hi) / 2;
        const uint8_t* record = records + uint64_t(mid) * ZoneComponentRecord_Size;
        const uint64_t recordKey = ReadZoneField<uint64_t>(record, ZoneComponentRecord_Key);
        if (recordKey == key) {
            return record;
        }
        if (recordKey < key) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    return nullptr;
}

// ---- ObjectZoneSharedData ----

ObjectZoneSharedData::ObjectZoneSharedData(const uint8_t* zoneRecord) : m_zoneRecord(zoneRecord) {
    if (zoneRecord == nullptr) {
        return;
    }
    m_zoneId = ReadZoneField<uint32_t>(zoneRecord, ZoneRecord_Id);
    m_zoneType = ReadZoneField<uint32_t>(zoneRecord, ZoneRecord_Type);
    if (const uint8_t* skeleton = ReadZoneField<const uint8_t*>(zoneRecord, ZoneRecord_Skeleton)) {
        BuildIdMap(m_boneIds, ReadZoneField<const uint8_t*>(skeleton, ZoneSkeleton_BoneIds),
                   ReadZoneField<uint16_t>(skeleton, ZoneSkeleton_BoneIdCount));
        BuildIdMap(m_blendShapeIds, ReadZoneField<const uint8_t*>(skeleton, ZoneSkeleton_BlendShapeIds),
                   ReadZoneField<uint8_t>(skeleton, ZoneSkeleton_BlendShapeIdCount));
    }
    m_layers.resize(GetStreamLayerCount());
}

void ObjectZoneSharedData::BuildIdMap(std::vector<ZoneIdMapItem>& map, const uint8_t* entries,
                                      uint32_t count) {
    if (entries == nullptr || count == 0) {
        return;
    }
    map.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* entry = entries + 4 * uint64_t(i);
        const ZoneIdMapItem item{ReadZoneField<uint16_t>(entry, 0), ReadZoneField<uint16_t>(entry, 0),
                                 ReadZoneField<uint16_t>(entry, 2)};
        auto at = std::lower_bound(map.begin(), map.end(), item.id,
                                   [](const ZoneIdMapItem& a, uint16_t id) { return a.id < id; });
        if (at != map.end() && at->id == item.id) {
            *at = item;
        } else {
            map.insert(at, item);
        }
    }
}

ObjectZoneSharedData::~ObjectZoneSharedData() {
    ReleaseDependencies();
}

void ObjectZoneSharedData::RequestDependencies() {
    m_dependenciesRequested = true;
    ObjectZoneManager* manager = ObjectZoneManager::Get();
    const char* name = manager->GetZoneName(m_zoneId);
    if (name == nullptr || name[0] == '\0') {
        return;
    }
    ResolveEntry* entry = ResolveEntry::Find(ObjectZoneManager::ZoneFilePath(name).c_str());
    const Array<ResolveDependency>* dependencies = ResolveEntry::GetDependencies(entry);
    if (entry == nullptr || dependencies == nullptr) {
        return;
    }
    m_pending = 1;
    const std::string prefix = GetDataRootPath();
    // Copy the paths first: loading a zone at once may change the entry's lists.
    std::vector<std::string> paths;
    for (const ResolveDependency& dependency : *dependencies) {
        if (dependency.waited != 0 && dependency.entry != nullptr && dependency.entry->m_path != nullptr) {
            paths.emplace_back(dependency.entry->m_path);
        }
    }
    for (const std::string& path : paths) {
        // An object path: the prefix, a name without a backslash, ".drm" in any case.
        if (path.size() <= prefix.size() + 4 ||
            strncasecmp(path.c_str(), prefix.c_str(), prefix.size()) != 0 ||
            strcasecmp(path.c_str() + path.size() - 4, ".drm") != 0) {
            continue;
        }
        const std::string dependencyName = path.substr(prefix.size(), path.size() - prefix.size() - 4);
        if (dependencyName.find('\\') != std::string::npos) {
            continue;
        }
        const uint32_t id = manager->FindZoneIDByName(dependencyName.c_str());
        if (id == 0 || id == m_zoneId) {
            continue;
        }
        m_dependencies.push_back(id);
        ++m_pending;
        if (!manager->LoadZone(id, true, this, 3)) {
            --m_pending;
        }
    }
    if (--m_pending > 0) {
        m_heldResource = entry;
        ResolveEntry::AddHold(entry);
    }
}

void ObjectZoneSharedData::OnObjectZoneLoaded(uint32_t) {
    if (m_pending > 0 && --m_pending == 0 && m_heldResource != nullptr) {
        ResolveEntry* held = m_heldResource;
        m_heldResource = nullptr;
        ResolveEntry::ReleaseHold(held);
    }
}

void ObjectZoneSharedData::ReleaseDependencies() {
    ObjectZoneManager* manager = ObjectZoneManager::Get();
    for (uint32_t id : m_dependencies) {
        if (id != 0) {
            manager->ReleaseZone(id, true, this);
        }
    }
    if (m_pending != 0 && m_heldResource != nullptr) {
        ResolveEntry::ReleaseHold(m_heldResource);
    }
    m_pending = 0;
    m_heldResource = nullptr;
    m_dependencies.clear();
    m_dependenciesRequested = false;
}

uint32_t ObjectZoneSharedData::GetStreamLayerCount() const {
    const uint8_t* list = m_zoneRecord != nullptr
                              ? ReadZoneField<const uint8_t*>(m_zoneRecord, ZoneRecord_StreamLayers)
                              : nullptr;
    return list != nullptr ? ReadZoneField<uint32_t>(list, 0) : 0;
}

const uint8_t* ObjectZoneSharedData::GetStreamLayerInfo(uint32_t layer) const {
    if (layer >= GetStreamLayerCount()) {
        return nullptr;
    }
    const uint8_t* list = ReadZoneField<const uint8_t*>(m_zoneRecord, ZoneRecord_StreamLayers);
    return ReadZoneField<const uint8_t*>(list, 8) + uint64_t(layer) * StreamLayerEntry_Size;
}

std::string ObjectZoneSharedData::GetStreamLayerPath(uint32_t layer) const {
    const uint8_t* info = GetStreamLayerInfo(layer);
    const char* name = info != nullptr ? ReadZoneField<const char*>(info, 0) : nullptr;
    if (name == nullptr) {
        return std::string();
    }
    std::string path = GetDataRootPath();
    static const char folder[] = "StreamLayers\\";
    if (strncasecmp(name, folder, sizeof(folder) - 1) != 0) {
        path += folder;
    }
    path += name;
    if (strchr(name, '.') == nullptr) {
        path += ".drm";
    }
    return path;
}

bool ObjectZoneSharedData::LoadStreamLayer(uint32_t layer, IObjectZoneStreamLayerLoadCallback* callback) {
    if (layer >= m_layers.size()) {
        return false;
    }
    LayerSlot& slot = m_layers[layer];
    if (slot.entry != nullptr) {
        ResolveEntry::AddRef(&slot.entry);
        if (callback == nullptr) {
            return true;
        }
        if (ResolveEntry::IsResolved(slot.entry) || ResolveEntry::HasFailed(slot.entry)) {
            callback->OnStreamLayerLoaded(m_zoneId, this, layer);
        } else {
            slot.waiting.push_back(callback);
        }
        return true;
    }
    const std::string path = GetStreamLayerPath(layer);
    FileSystem* top = GetMultiFileSystem();
    // A missing layer file is answered here, before the archive would report it as fatal.
    if (path.empty() || top == nullptr || !top->FileExists(path.c_str())) {
        return false;
    }
    if (callback != nullptr) {
        slot.waiting.push_back(callback);
    }
    slot.entry = ResolveEntry::Request(path.c_str(), &ObjectZoneSharedData::OnLayerFileLoaded, this,
                                       reinterpret_cast<void*>(uintptr_t(layer)), nullptr, nullptr, nullptr,
                                       0, 3, false);
    if (slot.entry == nullptr) {
        slot.waiting.clear();
        return false;
    }
    ResolveEntry::SetStreamLayerPaths(&slot.entry, true);
    return true;
}

void ObjectZoneSharedData::OnLayerFileLoaded(void* primaryObject, void* context, void* argument,
                                             ResolveEntry* entry) {
    // The layer data are the file's primary section: they are checked against that section's block.
    const uint8_t* begin = nullptr;
    size_t size = 0;
    if (primaryObject != nullptr && entry != nullptr && entry->m_loadedSections != nullptr &&
        entry->m_primarySection >= 0 &&
        uint32_t(entry->m_primarySection) < entry->m_loadedSections->keys.GetCount()) {
        const uint32_t key = entry->m_loadedSections->keys[uint32_t(entry->m_primarySection)];
        if (ResolveSection* section = GetSectionType(TypedSectionType(key))) {
            begin = static_cast<const uint8_t*>(section->GetObject(TypedSectionObjectId(key)));
            size = section->GetSize(TypedSectionObjectId(key));
        }
    }
    auto* shared = static_cast<ObjectZoneSharedData*>(context);
    std::string error;
    if (primaryObject != nullptr &&
        !CheckStreamLayerData(static_cast<const uint8_t*>(primaryObject), begin, size, &error)) {
        ReportFatalError("Damaged stream layer of zone %u: %s", shared->m_zoneId, error.c_str());
        return;
    }
    shared->OnLayerLoaded(static_cast<const uint8_t*>(primaryObject),
                          uint32_t(reinterpret_cast<uintptr_t>(argument)));
}

void ObjectZoneSharedData::OnLayerLoaded(const uint8_t* layerData, uint32_t layer) {
    if (layer >= m_layers.size() || layerData == nullptr) {
        return;
    }
    LayerSlot& slot = m_layers[layer];
    slot.data = layerData;
    std::vector<IObjectZoneStreamLayerLoadCallback*> waiting;
    waiting.swap(slot.waiting);
    for (IObjectZoneStreamLayerLoadCallback* callback : waiting) {
        callback->OnStreamLayerLoaded(m_zoneId, this, layer);
    }
}

void ObjectZoneSharedData::ReleaseLayerResource(uint32_t layer, IObjectZoneStreamLayerLoadCallback* waiter) {
    if (layer >= m_layers.size()) {
        return;
    }
    LayerSlot& slot = m_layers[layer];
    if (waiter != nullptr) {
        auto it = std::find(slot.waiting.begin(), slot.waiting.end(), waiter);
        if (it != slot.waiting.end()) {
            slot.waiting.erase(it);
        }
    }
    if (slot.entry == nullptr) {
        return;
    }
    if (ResolveEntry::GetRefCount(slot.entry) <= 1) {
        slot.data = nullptr;
    }
    ResolveEntry::Release(&slot.entry);
}

const uint8_t* ObjectZoneSharedData::GetStreamLayerData(uint32_t layer) const {
    return layer < m_layers.size() ? m_layers[layer].data : nullptr;
}

SortedIDTable ObjectZoneSharedData::GetLayerComponentTable(int32_t layer) const {
    if (layer == -1) {
        if (m_zoneRecord == nullptr) {
            return SortedIDTable(nullptr, 0);
        }
        return SortedIDTable(ReadZoneField<const ZoneComponentList*>(m_zoneRecord, ZoneRecord_ComponentLists),
                             ReadZoneField<uint32_t>(m_zoneRecord, ZoneRecord_ComponentListCount));
    }
    if (layer < 0 || size_t(layer) >= m_layers.size()) {
        return SortedIDTable(nullptr, 0);
    }
    const LayerSlot& slot = m_layers[size_t(layer)];
    if (slot.data == nullptr ||
        !(ResolveEntry::IsResolved(slot.entry) || ResolveEntry::HasFailed(slot.entry))) {
        return SortedIDTable(nullptr, 0);
    }
    return SortedIDTable(ReadZoneField<const ZoneComponentList*>(slot.data, 16),
                         ReadZoneField<uint32_t>(slot.data, 8));
}

void ObjectZoneSharedData::ReleaseStreamLayerRefs() {
    for (LayerSlot& slot : m_layers) {
        if (slot.heldRefs <= 0) {
            continue;
        }
        if (slot.heldRefs >= ResolveEntry::GetRefCount(slot.entry)) {
            slot.data = nullptr;
        }
        for (; slot.heldRefs > 0; --slot.heldRefs) {
            ResolveEntry::Release(&slot.entry);
        }
    }
}

uint32_t ObjectZoneSharedData::GetLoadStateSize() const {
    return 4 + 4 * ((uint32_t(m_layers.size()) + 31) / 32);
}

uint32_t ObjectZoneSharedData::AcquireLoadState(uint32_t* words, uint32_t bytes) {
    const uint32_t size = GetLoadStateSize();
    if (words == nullptr || size >= bytes) {
        return 0;
    }
    ObjectZoneManager* manager = ObjectZoneManager::Get();
    const bool ready = manager->IsZoneLoaded(m_zoneId);
    memset(words, 0, size);
    words[0] = (m_zoneId & 0x3FFFFFFFu) | (ready ? 0x40000000u : 0) | (m_layers.empty() ? 0 : 0x80000000u);
    manager->LoadZone(m_zoneId, ready, nullptr, 3);
    bool heldLayer = false;
    for (uint32_t i = 0; i < m_layers.size(); ++i) {
        LayerSlot& slot = m_layers[i];
        if (slot.entry != nullptr &&
            (ResolveEntry::IsResolved(slot.entry) || ResolveEntry::HasFailed(slot.entry))) {
            words[1 + i / 32] |= 1u << (i % 32);
            ResolveEntry::AddRef(&slot.entry);
            ++slot.heldRefs;
            heldLayer = true;
        }
    }
    if (heldLayer) {
        manager->MarkHeldZoneData(m_zoneId);
    }
    return size;
}

uint32_t ObjectZoneSharedData::ReleaseLoadState(const uint32_t* words) {
    for (uint32_t i = 0; i < m_layers.size(); ++i) {
        LayerSlot& slot = m_layers[i];
        if ((words[1 + i / 32] & (1u << (i % 32))) == 0 || slot.entry == nullptr) {
            continue;
        }
        if (ResolveEntry::GetRefCount(slot.entry) <= 1) {
            slot.data = nullptr;
        }
        if (slot.heldRefs > 0) {
            --slot.heldRefs;
        }
        ResolveEntry::Release(&slot.entry);
    }
    return GetLoadStateSize();
}

// ---- ObjectZone ----

ObjectZone::~ObjectZone() = default;

const void* ObjectZone::ReadPointer(uint32_t offset) const {
    const uint8_t* record = m_shared != nullptr ? m_shared->GetZoneRecord() : nullptr;
    return record != nullptr ? ReadZoneField<const void*>(record, offset) : nullptr;
}

const void* ObjectZone::FindTypeData(uint32_t typeHash) const {
    const uint8_t* record = m_shared != nullptr ? m_shared->GetZoneRecord() : nullptr;
    if (record == nullptr) {
        return nullptr;
    }
    return FindTypeDataIn(ReadZoneField<const uint8_t*>(record, ZoneRecord_TypeData),
                          ReadZoneField<uint32_t>(record, ZoneRecord_TypeDataCount), typeHash);
}

const char* ObjectZone::GetName() const {
    const char* name = static_cast<const char*>(ReadPointer(ZoneRecord_Name));
    return name != nullptr ? name : "";
}

const char* ObjectZone::GetDebugLink() const {
    const char* name = ObjectZone::GetName();
    if (name[0] == '\0') {
        return name;
    }
    static char buffers[5][2048];
    static uint32_t next = 0;
    char* buffer = buffers[next];
    next = (next + 1) % 5;
    snprintf(buffer, sizeof(buffers[0]),
             "$<Link Caption=\"%s\" Category=\"rir\" DATID=\"zdb://zone:%s/PROPERTIES\"/>$", name, name);
    return buffer;
}

const ZoneComponentList* ObjectZone::FindComponentData(uint32_t typeHash) const {
    return m_shared != nullptr ? m_shared->GetComponentTable().FindEntry(typeHash) : nullptr;
}

int32_t ObjectZone::GetComponentCount(uint32_t typeHash) const {
    const uint8_t* record = m_shared != nullptr ? m_shared->GetZoneRecord() : nullptr;
    if (record == nullptr) {
        return 0;
    }
    const uint8_t* counts = ReadZoneField<const uint8_t*>(record, ZoneRecord_ComponentCounts);
    int64_t lo = 0;
    int64_t hi = int64_t(ReadZoneField<uint32_t>(record, ZoneRecord_ComponentCountCount)) - 1;
    while (counts != nullptr && lo <= hi) {
        const int64_t mid = (lo + hi) / 2;
        const uint32_t hash = ReadZoneField<uint32_t>(counts, uint64_t(mid) * 8);
        if (hash == typeHash) {
            return ReadZoneField<int32_t>(counts, uint64_t(mid) * 8 + 4);
        }
        if (hash < typeHash) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    return 0;
}

const void* ObjectZone::GetFXData() const {
    const void* data = FindTypeData(FxHash);
    return data != nullptr ? ReadZoneField<const void*>(static_cast<const uint8_t*>(data), 0) : nullptr;
}

bool ObjectZone::HasTag(uint32_t value) const {
    const uint8_t* record = m_shared != nullptr ? m_shared->GetZoneRecord() : nullptr;
    if (record == nullptr) {
        return false;
    }
    const uint32_t count = ReadZoneField<uint32_t>(record, ZoneRecord_TagCount);
    const uint8_t* tags = ReadZoneField<const uint8_t*>(record, ZoneRecord_Tags);
    for (uint32_t i = 0; tags != nullptr && i < count; ++i) {
        if (ReadZoneField<uint32_t>(tags, uint64_t(i) * 4) == value) {
            return true;
        }
    }
    return false;
}

const uint32_t* ObjectZone::GetObjectFlags(const ObjectZone* zone) {
    const uint8_t* objectData = zone != nullptr ? zone->GetObjectData() : nullptr;
    if (objectData == nullptr) {
        return &g_defaultObjectFlags;
    }
    return reinterpret_cast<const uint32_t*>(objectData + ObjectData_Flags);
}

const uint8_t* ObjectZone::GetObjectData() const {
    const uint8_t* record = m_shared != nullptr ? m_shared->GetZoneRecord() : nullptr;
    if (record == nullptr || m_shared->GetZoneType() != ObjectTypeHash) {
        return nullptr;
    }
    return ReadZoneField<const uint8_t*>(record, ZoneRecord_ObjectData);
}

// ---- the skeleton ----

const uint8_t* ObjectZone::GetSkeleton() const {
    return static_cast<const uint8_t*>(ReadPointer(ZoneRecord_Skeleton));
}

namespace {

// The bone hierarchy of a skeleton, or null.
const uint8_t* ZoneHierarchy(const uint8_t* skeleton) {
    return skeleton != nullptr ? ReadZoneField<const uint8_t*>(skeleton, ZoneSkeleton_Hierarchy) : nullptr;
}

// The one bone of a zone without a skeleton: at the origin, no parent.
struct DefaultBoneRecord {
    float translation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    int32_t parent = -1;
    uint8_t reserved[12] = {};
};
static_assert(sizeof(DefaultBoneRecord) == ZoneSkeleton_BoneRecordSize);
const DefaultBoneRecord g_defaultBone;

const ZoneIdMapItem* FindIdMapItem(const std::vector<ZoneIdMapItem>& map, uint16_t id) {
    auto at = std::lower_bound(map.begin(), map.end(), id,
                               [](const ZoneIdMapItem& a, uint16_t wanted) { return a.id < wanted; });
    return at != map.end() && at->id == id ? &*at : nullptr;
}

ObjectZone::ModelBoundsQuery g_modelBoundsQuery = nullptr;

} // namespace

const uint8_t* ObjectZone::GetSkeletonData() const {
    const uint8_t* hierarchy = ZoneHierarchy(GetSkeleton());
    const uint8_t* bones = hierarchy != nullptr ? ReadZoneField<const uint8_t*>(hierarchy, 8) : nullptr;
    return bones != nullptr ? bones : reinterpret_cast<const uint8_t*>(&g_defaultBone);
}

uint32_t ObjectZone::GetBoneCount() const {
    const uint8_t* hierarchy = ZoneHierarchy(GetSkeleton());
    return hierarchy != nullptr ? ReadZoneField<uint32_t>(hierarchy, 0) : 1;
}

uint32_t ObjectZone::GetBoneArrayCount() const {
    const uint8_t* skeleton = GetSkeleton();
    return skeleton != nullptr ? ReadZoneField<uint16_t>(skeleton, ZoneSkeleton_BoneArrayCount) : 1;
}

uint16_t ObjectZone::GetBoneID(uint16_t index) const {
    const uint8_t* skeleton = GetSkeleton();
    if (skeleton == nullptr || index >= ReadZoneField<uint16_t>(skeleton, ZoneSkeleton_BoneIdCount)) {
        return 0;
    }
    return ReadZoneField<uint16_t>(ReadZoneField<const uint8_t*>(skeleton, ZoneSkeleton_BoneIds),
                                   4 * uint64_t(index));
}

uint16_t ObjectZone::FindBoneIndexByID(uint16_t id) const {
    uint16_t index = 0;
    return TryFindBoneIndex(id, &index) ? index : 0;
}

bool ObjectZone::TryFindBoneIndex(uint16_t id, uint16_t* index) const {
    const ZoneIdMapItem* item = m_shared != nullptr ? FindIdMapItem(m_shared->GetBoneIdMap(), id) : nullptr;
    *index = item != nullptr ? item->index : 0xFFFF;
    return item != nullptr;
}

uint16_t ObjectZone::GetBlendShapeID(uint16_t index) const {
    const uint8_t* skeleton = GetSkeleton();
    const uint32_t count = skeleton != nullptr ? ReadZoneField<uint8_t>(skeleton, ZoneSkeleton_BlendShapeIdCount) : 0;
    if (count == 1 || index >= count) {
        return 0;
    }
    return ReadZoneField<uint16_t>(ReadZoneField<const uint8_t*>(skeleton, ZoneSkeleton_BlendShapeIds),
                                   4 * uint64_t(index));
}

uint16_t ObjectZone::FindBlendShapeIndexByID(uint16_t id) const {
    const ZoneIdMapItem* item =
        m_shared != nullptr ? FindIdMapItem(m_shared->GetBlendShapeIdMap(), id) : nullptr;
    return item != nullptr ? item->index : 0xFFFF;
}

const uint8_t* ObjectZone::GetMirrorRanges(uint32_t* count) const {
    const uint8_t* skeleton = GetSkeleton();
    if (count != nullptr) {
        *count = skeleton != nullptr ? ReadZoneField<uint16_t>(skeleton, ZoneSkeleton_MirrorCount) : 0;
    }
    return skeleton != nullptr ? ReadZoneField<const uint8_t*>(skeleton, ZoneSkeleton_Mirrors) : nullptr;
}

uint8_t ObjectZone::GetMirrorBone(uint8_t bone) const {
    uint32_t count = 0;
    const uint8_t* ranges = GetMirrorRanges(&count);
    for (uint32_t i = 0; ranges != nullptr && i < count; ++i) {
        const uint8_t* range = ranges + uint64_t(i) * ZoneSkeleton_MirrorRangeSize;
        const uint32_t a = ReadZoneField<uint16_t>(range, 0);
        const uint32_t b = ReadZoneField<uint16_t>(range, 2);
        const uint32_t length = ReadZoneField<uint16_t>(range, 4);
        if (a <= bone && bone < a + length) {
            return uint8_t(b + (bone - a));
        }
        if (b <= bone && bone < b + length) {
            return uint8_t(a + (bone - b));
        }
    }
    return bone;
}

bool ObjectZone::HasListedBoneID(uint16_t id) const {
    const uint8_t* skeleton = GetSkeleton();
    if (skeleton == nullptr) {
        return false;
    }
    const uint32_t count = ReadZoneField<uint8_t>(skeleton, ZoneSkeleton_ListedBoneIdCount);
    const uint8_t* ids = ReadZoneField<const uint8_t*>(skeleton, ZoneSkeleton_ListedBoneIds);
    for (uint32_t i = 0; ids != nullptr && i < count; ++i) {
        if (ReadZoneField<uint16_t>(ids, 2 * uint64_t(i)) == id) {
            return true;
        }
    }
    return false;
}

void ObjectZone::GetSkeletonU16List(const uint16_t** list, uint32_t* length) const {
    const uint8_t* skeleton = GetSkeleton();
    *list = skeleton != nullptr ? ReadZoneField<const uint16_t*>(skeleton, ZoneSkeleton_U16List) : nullptr;
    *length = skeleton != nullptr ? ReadZoneField<uint16_t>(skeleton, ZoneSkeleton_U16ListLength) : 0;
}

void ObjectZone::GetSkeletonByteTable(const uint8_t** table, uint32_t* count) const {
    const uint8_t* skeleton = GetSkeleton();
    *table = skeleton != nullptr ? ReadZoneField<const uint8_t*>(skeleton, ZoneSkeleton_ByteTable) : nullptr;
    *count = skeleton != nullptr ? ReadZoneField<uint8_t>(skeleton, ZoneSkeleton_ByteTableLength) : 0;
}

void ObjectZone::GetBoneData(const uint8_t** data, uint32_t* count) const {
    const uint8_t* skeleton = GetSkeleton();
    *data = skeleton != nullptr ? ReadZoneField<const uint8_t*>(skeleton, ZoneSkeleton_BoneData) : nullptr;
    *count = skeleton != nullptr ? ReadZoneField<uint16_t>(skeleton, ZoneSkeleton_BoneArrayCount) : 0;
}

void ObjectZone::GetBoneData2(const uint8_t** data, uint32_t* count) const {
    const uint8_t* skeleton = GetSkeleton();
    *data = skeleton != nullptr ? ReadZoneField<const uint8_t*>(skeleton, ZoneSkeleton_BoneData2) : nullptr;
    *count = skeleton != nullptr ? ReadZoneField<uint16_t>(skeleton, ZoneSkeleton_BoneArrayCount) : 0;
}

uint16_t ObjectZone::GetSkeletonSlot(uint8_t slot) const {
    const uint8_t* skeleton = GetSkeleton();
    return skeleton != nullptr ? ReadZoneField<uint16_t>(skeleton, ZoneSkeleton_Slots + 2 * uint32_t(slot)) : 0;
}

// ---- bounds ----

void ZoneBounds::Merge(const ZoneBounds& other) {
    for (int i = 0; i < 4; ++i) {
        min[i] = std::min(min[i], other.min[i]);
        max[i] = std::max(max[i], other.max[i]);
    }
}

void ObjectZone::SetModelBoundsQuery(ModelBoundsQuery query) {
    g_modelBoundsQuery = query;
}

void ObjectZone::GetBounds(ZoneBounds* box) const {
    std::vector<const ObjectZoneSharedData*> visited;
    CollectBounds(box, visited);
}

void ObjectZone::CollectBounds(ZoneBounds* box, std::vector<const ObjectZoneSharedData*>& visited) const {
    *box = ZoneBounds();
    const auto* drawable = static_cast<const uint8_t*>(FindTypeData(DrawableHash));
    if (drawable != nullptr && (drawable[0] & 0x3) != 0) {
        return;
    }
    // A zone that names itself, directly or through others, would recurse without end. A union takes each
    // box once, so a zone already visited in this walk adds nothing new and is skipped.
    visited.push_back(m_shared);
    ObjectZoneManager* manager = ObjectZoneManager::Get();
    const SortedIDTable table = m_shared != nullptr ? m_shared->GetComponentTable() : SortedIDTable(nullptr, 0);
    uint32_t count = 0;
    const uint8_t* records = table.Find(ObjectRefHash, &count);
    for (uint32_t i = 0; records != nullptr && i < count; ++i) {
        const uint8_t* descriptor = ReadZoneField<const uint8_t*>(
            records + uint64_t(i) * ZoneComponentRecord_Size, ZoneComponentRecord_Descriptor);
        const ObjectZone* referenced =
            descriptor != nullptr
                ? manager->FindLoadedZone(ReadZoneField<uint32_t>(descriptor, ObjectRefDescriptor_ZoneId))
                : nullptr;
        if (referenced == nullptr ||
            std::find(visited.begin(), visited.end(), referenced->m_shared) != visited.end()) {
            continue;
        }
        ZoneBounds part;
        referenced->CollectBounds(&part, visited);
        box->Merge(part);
    }
    records = table.Find(MeshRefHash, &count);
    for (uint32_t i = 0; records != nullptr && i < count; ++i) {
        const uint8_t* descriptor = ReadZoneField<const uint8_t*>(
            records + uint64_t(i) * ZoneComponentRecord_Size, ZoneComponentRecord_Descriptor);
        const int32_t model =
            descriptor != nullptr ? ReadZoneField<int32_t>(descriptor, MeshRefDescriptor_ModelId) : -1;
        ZoneBounds part;
        if (model != -1 && g_modelBoundsQuery != nullptr && g_modelBoundsQuery(model, &part)) {
            box->Merge(part);
        }
    }
}

// ---- ObjectZoneRef ----

ObjectZoneRef* ObjectZoneRef::Create(uint32_t zoneId) {
    ObjectZone* zone = ObjectZoneManager::Get()->FindLoadedZone(zoneId);
    return zone != nullptr ? new ObjectZoneRef(zone->GetSharedData(), nullptr, nullptr) : nullptr;
}

ObjectZoneRef* ObjectZoneRef::CreateForPlacement(const uint8_t* overrideRecord, const uint8_t* placement) {
    if (overrideRecord == nullptr) {
        return nullptr;
    }
    const uint32_t zoneId = ReadZoneField<uint32_t>(overrideRecord, PlacementOverride_ZoneId);
    ObjectZone* zone = ObjectZoneManager::Get()->FindLoadedZone(zoneId);
    return zone != nullptr ? new ObjectZoneRef(zone->GetSharedData(), overrideRecord, placement) : nullptr;
}

const void* ObjectZoneRef::FindTypeData(uint32_t typeHash) const {
    if (m_override != nullptr) {
        if (const void* data = FindTypeDataIn(
                ReadZoneField<const uint8_t*>(m_override, PlacementOverride_TypeData),
                ReadZoneField<uint32_t>(m_override, PlacementOverride_TypeDataCount), typeHash)) {
            return data;
        }
    }
    return ObjectZone::FindTypeData(typeHash);
}

const char* ObjectZoneRef::GetName() const {
    const char* name =
        m_override != nullptr ? ReadZoneField<const char*>(m_override, PlacementOverride_Name) : nullptr;
    return name != nullptr && name[0] != '\0' ? name : ObjectZone::GetName();
}

} // namespace qel
