#include "tools/ashdata/ZoneSectionBuilder.h"

#include "engine/object/HashTypeName.h"
#include "engine/object/ObjectZone.h"

#include <algorithm>
#include <cstring>

namespace ashdata {

namespace {

constexpr uint32_t ZoneBuilderRecordOffset = 16;
constexpr uint32_t ZoneBuilderRecordSize = 0xB0;
constexpr uint32_t ZoneBuilderEntrySize = 112;
constexpr uint32_t ZoneBuilderBoneSize = 32;
constexpr uint32_t ZoneBuilderSkeletonSize = 0x280;
constexpr uint32_t ZoneBuilderObjectDataSize = 0x48;
constexpr uint32_t ZoneBuilderLayerDataSize = 24;

template <class T> void PutZoneBytes(std::string& data, uint32_t offset, const T& value) {
    memcpy(data.data() + offset, &value, sizeof(T));
}

uint32_t ZoneBuilderAlign(uint32_t offset) {
    return (offset + 15u) & ~15u;
}

} // namespace

ZoneSectionBuilder::ZoneSectionBuilder(uint32_t zoneId, const std::string& kind)
    : m_zoneId(zoneId), m_kind(qel::HashTypeName(kind.c_str())) {}

void ZoneSectionBuilder::SetObjectFlags(uint32_t flags) {
    m_hasObjectData = true;
    m_objectFlags = flags;
}

void ZoneSectionBuilder::SetObjectExtraFlags(uint32_t flags) {
    m_hasObjectData = true;
    m_objectExtraFlags = flags;
}

void ZoneSectionBuilder::MapBlendShapeId(uint16_t id, uint16_t index) {
    if (m_blendShapeIds.size() < 2 * 255) {
        m_blendShapeIds.insert(m_blendShapeIds.end(), {id, index});
    }
}

void ZoneSectionBuilder::AddMirrorRange(uint16_t sideA, uint16_t sideB, uint16_t count) {
    m_mirrors.insert(m_mirrors.end(), {sideA, sideB, count});
}

void ZoneSectionBuilder::AddListedBoneId(uint16_t id) {
    if (m_listedBoneIds.size() < 255) {
        m_listedBoneIds.push_back(id);
    }
}

void ZoneSectionBuilder::SetSkeletonSlot(uint8_t slot, uint16_t value) {
    m_slots.emplace_back(slot, value);
}

void ZoneSectionBuilder::SetBoneArrays(uint16_t count, const std::string& first, const std::string& second) {
    m_boneArrayCount = count;
    m_boneArrays[0] = first;
    m_boneArrays[1] = second;
}

void ZoneSectionBuilder::AddTypeData(const std::string& kind, const std::string& bytes) {
    m_typeData.emplace_back(qel::HashTypeName(kind.c_str()), bytes);
}

void ZoneSectionBuilder::AddTypeDataPointer(uint32_t offset, uint32_t target) {
    if (!m_typeData.empty()) {
        m_typeDataPointers.push_back({m_typeData.size() - 1, offset, target});
    }
}

void ZoneSectionBuilder::AddComponentCount(const std::string& kind, int32_t count) {
    m_counts.emplace_back(qel::HashTypeName(kind.c_str()), count);
}

void ZoneSectionBuilder::Point(SectionPayloadBuilder& payload, uint32_t offset, uint32_t target) {
    payload.AddLocalPointer(offset, target);
    m_pointers.emplace_back(offset, target);
}

void ZoneSectionBuilder::RelocateInto(uint8_t* storage) const {
    memcpy(storage, m_built.data(), m_built.size());
    for (const auto& [offset, target] : m_pointers) {
        const uint8_t* pointer = storage + target;
        memcpy(storage + offset, &pointer, sizeof(pointer));
    }
}

void ZoneSectionBuilder::AddBone(float x, float y, float z, int32_t parent) {
    m_bones.insert(m_bones.end(), {x, y, z, 1.0f});
    m_parents.push_back(parent);
}

void ZoneSectionBuilder::MapBoneId(uint16_t boneId, uint16_t boneIndex) {
    m_boneIds.push_back(boneId);
    m_boneIds.push_back(boneIndex);
}

void ZoneSectionBuilder::AddBlock(const std::string& kind) {
    m_blocks.push_back({qel::HashTypeName(kind.c_str()), {}});
}

uint32_t ZoneSectionBuilder::AddEntry(const float transform[16], uint32_t valueA, uint32_t valueB,
                                      const std::string& target, const std::vector<float>& points) {
    if (m_blocks.empty()) {
        AddBlock("objectref");
    }
    Entry entry;
    memcpy(entry.transform, transform, sizeof(entry.transform));
    entry.valueA = valueA;
    entry.valueB = valueB;
    entry.target = target.substr(0, TargetSize);
    entry.points = points;
    m_blocks.back().entries.push_back(entry);
    uint32_t count = 0;
    for (const Block& block : m_blocks) {
        count += uint32_t(block.entries.size());
    }
    return count - 1;
}

void ZoneSectionBuilder::SetEntryKey(uint32_t entry, uint64_t key) {
    for (Block& block : m_blocks) {
        if (entry < block.entries.size()) {
            block.entries[entry].key = key;
            return;
        }
        entry -= uint32_t(block.entries.size());
    }
}

uint32_t ZoneSectionBuilder::AddObjectRef(uint32_t zoneId, uint64_t key, const float* transform) {
    static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    if (m_blocks.empty() || m_blocks.back().kind != qel::HashTypeName("objectref")) {
        AddBlock("objectref");
    }
    std::string descriptor(qel::ObjectRefDescriptor_Size, '\0');
    memcpy(descriptor.data() + qel::ObjectRefDescriptor_ZoneId, &zoneId, sizeof(zoneId));
    const uint32_t entry = AddEntry(transform != nullptr ? transform : identity, 0, 0, descriptor);
    SetEntryKey(entry, key);
    return entry;
}

uint32_t ZoneSectionBuilder::LayOutBlocks(uint32_t blocks) {
    m_targetOffsets.clear();
    m_entryOffsets.clear();
    m_pointOffsets.clear();
    m_blockEntries.clear();
    uint32_t cursor = ZoneBuilderAlign(blocks + 16 * uint32_t(m_blocks.size()));
    for (const Block& block : m_blocks) {
        m_blockEntries.push_back(cursor);
        for (size_t i = 0; i < block.entries.size(); ++i) {
            m_entryOffsets.push_back(cursor);
            cursor += ZoneBuilderEntrySize;
        }
    }
    for (const Block& block : m_blocks) {
        for (const Entry& entry : block.entries) {
            m_targetOffsets.push_back(cursor);
            cursor += TargetSize;
            m_pointOffsets.push_back(entry.points.empty() ? 0 : cursor);
            cursor = ZoneBuilderAlign(cursor + 4 * uint32_t(entry.points.size()));
        }
    }
    return cursor;
}

void ZoneSectionBuilder::WriteBlocks(SectionPayloadBuilder& payload, uint32_t blocks) {
    std::string& data = payload.Data();
    // The block table's rows go in ascending kind-hash order; the entries keep their layout.
    std::vector<size_t> rows(m_blocks.size());
    for (size_t b = 0; b < rows.size(); ++b) {
        rows[b] = b;
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [&](size_t a, size_t b) { return m_blocks[a].kind < m_blocks[b].kind; });
    std::vector<uint32_t> rowOf(m_blocks.size());
    for (size_t r = 0; r < rows.size(); ++r) {
        rowOf[rows[r]] = uint32_t(r);
    }
    uint32_t entryNumber = 0;
    for (size_t b = 0; b < m_blocks.size(); ++b) {
        const Block& block = m_blocks[b];
        const uint32_t at = blocks + 16 * rowOf[b];
        PutZoneBytes(data, at, block.kind);
        PutZoneBytes(data, at + 4, uint32_t(block.entries.size()));
        Point(payload, at + 8, m_blockEntries[b]);
        for (const Entry& entry : block.entries) {
            const uint32_t e = m_entryOffsets[entryNumber];
            const uint32_t t = m_targetOffsets[entryNumber];
            memcpy(data.data() + e, entry.transform, sizeof(entry.transform));
            PutZoneBytes(data, e + 64, entry.valueA);
            PutZoneBytes(data, e + 68, entry.valueB);
            PutZoneBytes(data, e + 88, entry.key);
            Point(payload, e + 96, t);
            memcpy(data.data() + t, entry.target.data(), entry.target.size());
            if (!entry.points.empty()) {
                const uint32_t p = m_pointOffsets[entryNumber];
                memcpy(data.data() + p, entry.points.data(), 4 * entry.points.size());
                PutZoneBytes(data, t + 16, uint32_t(entry.points.size() / 4));
                Point(payload, t + 24, p);
            }
            ++entryNumber;
        }
    }
}

SectionPayloadBuilder ZoneSectionBuilder::BuildLayerData() {
    // Layout: the layer data, block table, entries, targets (+ points).
    const uint32_t blocks = ZoneBuilderAlign(ZoneBuilderLayerDataSize);
    const uint32_t end = LayOutBlocks(blocks);
    m_pointers.clear();
    SectionPayloadBuilder payload(std::string(end, '\0'));
    PutZoneBytes(payload.Data(), qel::StreamLayerData_ComponentListCount, uint32_t(m_blocks.size()));
    if (!m_blocks.empty()) {
        Point(payload, qel::StreamLayerData_ComponentLists, blocks);
    }
    WriteBlocks(payload, blocks);
    m_built = payload.Data();
    return payload;
}

SectionPayloadBuilder ZoneSectionBuilder::Build() {
    // Layout: pointer to the record, record, block table, entries, targets (+ points), skeleton.
    const uint32_t record = ZoneBuilderRecordOffset;
    const uint32_t blocks = ZoneBuilderAlign(record + ZoneBuilderRecordSize);
    uint32_t cursor = LayOutBlocks(blocks);
    const bool hasSkeleton = !m_parents.empty() || !m_boneIds.empty() || !m_blendShapeIds.empty() ||
                             !m_mirrors.empty() || !m_listedBoneIds.empty() || !m_slots.empty() ||
                             !m_u16List.empty() || !m_byteTable.empty() || m_boneArrayCount != 0;
    const uint32_t skeleton = cursor;
    const uint32_t hierarchy = ZoneBuilderAlign(skeleton + ZoneBuilderSkeletonSize);
    const uint32_t bones = hierarchy + 16;
    const uint32_t boneIds = ZoneBuilderAlign(bones + ZoneBuilderBoneSize * uint32_t(m_parents.size()));
    // The further skeleton tables: {skeleton offset of the pointer, bytes}.
    const std::vector<std::pair<uint32_t, std::string>> skeletonTables = {
        {0x40, std::string(reinterpret_cast<const char*>(m_blendShapeIds.data()), 2 * m_blendShapeIds.size())},
        {0x10, std::string(reinterpret_cast<const char*>(m_mirrors.data()), 2 * m_mirrors.size())},
        {0x60, std::string(reinterpret_cast<const char*>(m_listedBoneIds.data()), 2 * m_listedBoneIds.size())},
        {0x20, std::string(reinterpret_cast<const char*>(m_u16List.data()), 2 * m_u16List.size())},
        {0x50, m_byteTable},
        {0x78, m_boneArrays[0]},
        {0x70, m_boneArrays[1]},
    };
    std::vector<uint32_t> skeletonTablesAt;
    if (hasSkeleton) {
        cursor = ZoneBuilderAlign(boneIds + 2 * uint32_t(m_boneIds.size()));
        for (const auto& table : skeletonTables) {
            skeletonTablesAt.push_back(cursor);
            cursor = ZoneBuilderAlign(cursor + uint32_t(table.second.size()));
        }
    }

    // Name, tags, object data, type data, component counts and the stream-layer list follow.
    const uint32_t nameAt = cursor;
    cursor = ZoneBuilderAlign(cursor + (m_name.empty() ? 0 : uint32_t(m_name.size()) + 1));
    const uint32_t tagsAt = cursor;
    cursor = ZoneBuilderAlign(cursor + 4 * uint32_t(m_tags.size()));
    const uint32_t objectAt = cursor;
    cursor += m_hasObjectData ? ZoneBuilderObjectDataSize : 0;
    const uint32_t typeTableAt = cursor;
    cursor = ZoneBuilderAlign(cursor + 16 * uint32_t(m_typeData.size()));
    std::vector<uint32_t> typeDataAt;
    for (const auto& entry : m_typeData) {
        typeDataAt.push_back(cursor);
        cursor = ZoneBuilderAlign(cursor + uint32_t(entry.second.size()));
    }
    const uint32_t countsAt = cursor;
    cursor = ZoneBuilderAlign(cursor + 8 * uint32_t(m_counts.size()));
    const uint32_t layerListAt = cursor;
    const uint32_t layerEntriesAt = cursor + 16;
    std::vector<uint32_t> layerNamesAt;
    std::vector<uint32_t> layerConditionsAt;
    if (!m_layers.empty()) {
        cursor = ZoneBuilderAlign(layerEntriesAt + qel::StreamLayerEntry_Size * uint32_t(m_layers.size()));
        for (const StreamLayer& layer : m_layers) {
            layerNamesAt.push_back(cursor);
            cursor = ZoneBuilderAlign(cursor + uint32_t(layer.name.size()) + 1);
            layerConditionsAt.push_back(cursor);
            cursor = ZoneBuilderAlign(cursor + 4 * uint32_t(layer.conditions.size()));
        }
    }

    m_pointers.clear();
    SectionPayloadBuilder payload(std::string(cursor, '\0'));
    std::string& data = payload.Data();
    Point(payload, 0, record);
    PutZoneBytes(data, record + 0x00, m_zoneId);
    PutZoneBytes(data, record + 0x10, m_kind);
    if (!m_name.empty()) {
        memcpy(data.data() + nameAt, m_name.c_str(), m_name.size() + 1);
        Point(payload, record + 0x08, nameAt);
    }
    PutZoneBytes(data, record + 0x14, uint32_t(m_tags.size()));
    if (!m_tags.empty()) {
        memcpy(data.data() + tagsAt, m_tags.data(), 4 * m_tags.size());
        Point(payload, record + 0x18, tagsAt);
    }
    if (m_hasObjectData) {
        PutZoneBytes(data, objectAt + 0x3C, m_objectFlags);
        PutZoneBytes(data, objectAt + 0x40, m_objectExtraFlags);
        Point(payload, record + 0x20, objectAt);
    }
    PutZoneBytes(data, record + 0x28, uint32_t(m_typeData.size()));
    if (!m_typeData.empty()) {
        Point(payload, record + 0x30, typeTableAt);
    }
    for (size_t i = 0; i < m_typeData.size(); ++i) {
        PutZoneBytes(data, typeTableAt + 16 * uint32_t(i), m_typeData[i].first);
        memcpy(data.data() + typeDataAt[i], m_typeData[i].second.data(), m_typeData[i].second.size());
        Point(payload, typeTableAt + 16 * uint32_t(i) + 8, typeDataAt[i]);
    }
    for (const TypeDataPointer& pointer : m_typeDataPointers) {
        Point(payload, typeDataAt[pointer.typeData] + pointer.offset, typeDataAt[pointer.typeData] + pointer.target);
    }
    std::vector<std::pair<uint32_t, int32_t>> counts = m_counts;
    std::stable_sort(counts.begin(), counts.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    PutZoneBytes(data, record + 0x48, uint32_t(counts.size()));
    if (!counts.empty()) {
        Point(payload, record + 0x50, countsAt);
    }
    for (size_t i = 0; i < counts.size(); ++i) {
        PutZoneBytes(data, countsAt + 8 * uint32_t(i), counts[i].first);
        PutZoneBytes(data, countsAt + 8 * uint32_t(i) + 4, counts[i].second);
    }
    if (!m_layers.empty()) {
        Point(payload, record + 0xA0, layerListAt);
        PutZoneBytes(data, layerListAt, uint32_t(m_layers.size()));
        Point(payload, layerListAt + 8, layerEntriesAt);
        for (size_t i = 0; i < m_layers.size(); ++i) {
            const StreamLayer& layer = m_layers[i];
            const uint32_t entry = layerEntriesAt + qel::StreamLayerEntry_Size * uint32_t(i);
            memcpy(data.data() + layerNamesAt[i], layer.name.c_str(), layer.name.size() + 1);
            Point(payload, entry, layerNamesAt[i]);
            if (layer.conditions.empty()) {
                continue;
            }
            PutZoneBytes(data, entry + qel::StreamLayerEntry_ConditionCount,
                         uint32_t(layer.conditions.size()));
            Point(payload, entry + qel::StreamLayerEntry_Conditions, layerConditionsAt[i]);
            for (size_t c = 0; c < layer.conditions.size(); ++c) {
                PutZoneBytes(data, layerConditionsAt[i] + 4 * uint32_t(c), layer.conditions[c].unitId);
                PutZoneBytes(data, layerConditionsAt[i] + 4 * uint32_t(c) + 2, layer.conditions[c].layerId);
            }
        }
    }
    PutZoneBytes(data, record + 0x38, uint32_t(m_blocks.size()));
    if (!m_blocks.empty()) {
        Point(payload, record + 0x40, blocks);
    }
    if (hasSkeleton) {
        Point(payload, record + 0x78, skeleton);
        Point(payload, skeleton + 0x00, hierarchy);
        PutZoneBytes(data, hierarchy, uint32_t(m_parents.size()));
        Point(payload, hierarchy + 8, bones);
        for (size_t i = 0; i < m_parents.size(); ++i) {
            const uint32_t bone = bones + ZoneBuilderBoneSize * uint32_t(i);
            memcpy(data.data() + bone, &m_bones[4 * i], 16);
            PutZoneBytes(data, bone + 16, m_parents[i]);
        }
        PutZoneBytes(data, skeleton + 0x28, uint16_t(m_boneIds.size() / 2));
        Point(payload, skeleton + 0x30, boneIds);
        if (!m_boneIds.empty()) {
            memcpy(data.data() + boneIds, m_boneIds.data(), 2 * m_boneIds.size());
        }
        PutZoneBytes(data, skeleton + 0x08, m_boneArrayCount);
        PutZoneBytes(data, skeleton + 0x0A, uint16_t(m_mirrors.size() / 3));
        PutZoneBytes(data, skeleton + 0x18, uint16_t(m_u16List.size()));
        data[skeleton + 0x38] = char(m_blendShapeIds.size() / 2);
        data[skeleton + 0x48] = char(m_byteTable.size());
        data[skeleton + 0x58] = char(m_listedBoneIds.size());
        for (size_t i = 0; i < skeletonTables.size(); ++i) {
            const std::string& bytes = skeletonTables[i].second;
            if (!bytes.empty()) {
                memcpy(data.data() + skeletonTablesAt[i], bytes.data(), bytes.size());
                Point(payload, skeleton + skeletonTables[i].first, skeletonTablesAt[i]);
            }
        }
        for (const auto& [slot, value] : m_slots) {
            PutZoneBytes(data, skeleton + 0x80 + 2 * uint32_t(slot), value);
        }
    }
    WriteBlocks(payload, blocks);
    m_built = data;
    return payload;
}

} // namespace ashdata
