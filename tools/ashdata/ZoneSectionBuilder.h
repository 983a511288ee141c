// Builds the data of a zone section (section type 14) as the engine's zone section reads it: a pointer to
// the zone record, the record (id, name, kind, tags, object data, type data, component lists, component
// counts, skeleton with its tables, stream-layer list), the typed blocks (component lists, written sorted by kind hash as
// the engine's binary search needs) with their 112-byte entries, one 80-byte target per entry, markup
// points and the skeleton's bones and bone-id map. Type data keep the order they were added in. Every
// pointer is a local relocation, so the loader makes it point into the section's own storage. Offsets of
// the targets are known after Build. Not thread-safe; one builder per section.
//
// ZoneLayerBuilder writes the data of a zone layer's file the same way: its own component lists, which the
// zone's object gains while the layer is shown.
#pragma once

#include "tools/ashdata/SectionPayloadBuilder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ashdata {

// A condition of a zone layer: the layer is wanted while that unit's stream layer is (a unit ID equal to the
// game's wildcard applies to every unit). Conditions whose layers share a group are alternatives.
struct ZoneLayerCondition {
    uint16_t unitId = 0;
    int16_t layerId = 0;
};

class ZoneSectionBuilder {
public:
    static constexpr uint32_t TargetSize = 136; // the largest target, a "meshref" descriptor

    // kind: the zone's kind name ("object", "unit", ...), stored as its component-type name hash.
    ZoneSectionBuilder(uint32_t zoneId, const std::string& kind);

    void AddBone(float x, float y, float z, int32_t parent);
    void MapBoneId(uint16_t boneId, uint16_t boneIndex);
    // Further skeleton tables (any of them gives the zone a skeleton): a blend-shape-id entry (at most 255),
    // a mirror range {first bone of side A, of side B, count}, a listed bone id (at most 255), one of the
    // 256 u16 slots, the u16 list, the byte table (at most 255 bytes) and the two per-bone arrays with
    // their common length (first: the array at +0x78, second: the one at +0x70).
    void MapBlendShapeId(uint16_t id, uint16_t index);
    void AddMirrorRange(uint16_t sideA, uint16_t sideB, uint16_t count);
    void AddListedBoneId(uint16_t id);
    void SetSkeletonSlot(uint8_t slot, uint16_t value);
    void SetSkeletonU16List(const std::vector<uint16_t>& list) { m_u16List = list; }
    void SetSkeletonByteTable(const std::string& bytes) { m_byteTable = bytes.substr(0, 255); }
    void SetBoneArrays(uint16_t count, const std::string& first, const std::string& second);
    // Starts a block of the kind name; later entries go into it.
    void AddBlock(const std::string& kind);
    // An entry of the current block: its 4x4 transform (rows), the two values at +64 and +68, and the
    // target's first bytes (at most TargetSize). Markup points, when given, follow the target and the
    // target's point count (+16) and pointer (+24) name them. Answers the entry's number.
    uint32_t AddEntry(const float transform[16], uint32_t valueA, uint32_t valueB, const std::string& target,
                      const std::vector<float>& points = {});
    // The 64-bit ID of an entry (its placement key at +88; 0 unless set).
    void SetEntryKey(uint32_t entry, uint64_t key);
    // An "objectref" entry whose descriptor names the zone, under the placement key, at the transform
    // (identity when null); it goes into the current block when that is an "objectref" block, else into a
    // new one. Answers the entry's number.
    uint32_t AddObjectRef(uint32_t zoneId, uint64_t key, const float* transform = nullptr);

    // The zone's name (none by default).
    void SetName(const std::string& name) { m_name = name; }
    void AddTag(uint32_t tag) { m_tags.push_back(tag); }
    // Gives the zone object data (0x48 bytes) whose flags word at +0x3C is flags.
    void SetObjectFlags(uint32_t flags);
    // Gives the zone object data whose second flags word at +0x40 is flags.
    void SetObjectExtraFlags(uint32_t flags);
    // A type-data entry of the kind name whose data are the bytes (stored in the order added).
    void AddTypeData(const std::string& kind, const std::string& bytes);
    // A pointer inside the last type data added: the pointer at offset points at target (both offsets in
    // the type data's bytes), relocated with the section.
    void AddTypeDataPointer(uint32_t offset, uint32_t target);
    // A component-count entry (written sorted by kind hash).
    void AddComponentCount(const std::string& kind, int32_t count);
    // A stream layer of the zone, by file name, with the conditions under which it is wanted (none: always).
    void AddStreamLayer(const std::string& name, const std::vector<ZoneLayerCondition>& conditions = {}) {
        m_layers.push_back({name, conditions});
    }

    SectionPayloadBuilder Build();
    // After Build: the section data as the loader leaves them at storage (16-byte aligned, Build's size):
    // every local pointer points into storage.
    void RelocateInto(uint8_t* storage) const;
    uint32_t BuiltSize() const { return uint32_t(m_built.size()); }
    // After Build: offsets in the section data.
    uint32_t TargetOffset(uint32_t entry) const { return m_targetOffsets.at(entry); }
    uint32_t EntryOffset(uint32_t entry) const { return m_entryOffsets.at(entry); }
    uint32_t PointsOffset(uint32_t entry) const { return m_pointOffsets.at(entry); }

private:
    friend class ZoneLayerBuilder;
    struct Entry {
        float transform[16];
        uint32_t valueA;
        uint32_t valueB;
        std::string target;
        std::vector<float> points;
        uint64_t key = 0;
    };
    struct Block {
        uint32_t kind;
        std::vector<Entry> entries;
    };

    struct StreamLayer {
        std::string name;
        std::vector<ZoneLayerCondition> conditions;
    };

    void Point(SectionPayloadBuilder& payload, uint32_t offset, uint32_t target);
    // Places the entries (from the aligned end of the block table at blocks) and then their targets and
    // points; answers the end. Fills the entry, target and point offsets.
    uint32_t LayOutBlocks(uint32_t blocks);
    // Writes the block table at blocks (rows sorted by kind hash), the entries and their targets.
    void WriteBlocks(SectionPayloadBuilder& payload, uint32_t blocks);
    // The zone layer's data: {+8 component-list count, +16 component lists} and the blocks.
    SectionPayloadBuilder BuildLayerData();

    uint32_t m_zoneId;
    uint32_t m_kind;
    std::string m_name;
    std::vector<uint32_t> m_tags;
    bool m_hasObjectData = false;
    uint32_t m_objectFlags = 0;
    uint32_t m_objectExtraFlags = 0;
    std::vector<std::pair<uint32_t, std::string>> m_typeData;
    struct TypeDataPointer {
        size_t typeData;
        uint32_t offset;
        uint32_t target;
    };
    std::vector<TypeDataPointer> m_typeDataPointers;
    std::vector<std::pair<uint32_t, int32_t>> m_counts;
    std::vector<StreamLayer> m_layers;
    std::string m_built;
    std::vector<std::pair<uint32_t, uint32_t>> m_pointers;
    std::vector<Block> m_blocks;
    std::vector<float> m_bones;
    std::vector<int32_t> m_parents;
    std::vector<uint16_t> m_boneIds;
    std::vector<uint16_t> m_blendShapeIds;
    std::vector<uint16_t> m_mirrors;
    std::vector<uint16_t> m_listedBoneIds;
    std::vector<std::pair<uint8_t, uint16_t>> m_slots;
    std::vector<uint16_t> m_u16List;
    std::string m_byteTable;
    uint16_t m_boneArrayCount = 0;
    std::string m_boneArrays[2];
    std::vector<uint32_t> m_targetOffsets;
    std::vector<uint32_t> m_entryOffsets;
    std::vector<uint32_t> m_pointOffsets;
    std::vector<uint32_t> m_blockEntries;
};

// The data of a zone layer's file, its primary section: {+8 u32 component-list count, +16 component lists},
// the lists laid out as ZoneSectionBuilder lays out a zone's own. Not thread-safe; one builder per layer.
class ZoneLayerBuilder {
public:
    void AddBlock(const std::string& kind) { m_lists.AddBlock(kind); }
    uint32_t AddEntry(const float transform[16], uint32_t valueA, uint32_t valueB,
                      const std::string& target) {
        return m_lists.AddEntry(transform, valueA, valueB, target);
    }
    void SetEntryKey(uint32_t entry, uint64_t key) { m_lists.SetEntryKey(entry, key); }
    uint32_t AddObjectRef(uint32_t zoneId, uint64_t key, const float* transform = nullptr) {
        return m_lists.AddObjectRef(zoneId, key, transform);
    }

    SectionPayloadBuilder Build() { return m_lists.BuildLayerData(); }
    // After Build: the data as the loader leaves them at storage (16-byte aligned, BuiltSize() bytes).
    void RelocateInto(uint8_t* storage) const { m_lists.RelocateInto(storage); }
    uint32_t BuiltSize() const { return m_lists.BuiltSize(); }

private:
    ZoneSectionBuilder m_lists{0, "object"};
};

} // namespace ashdata
