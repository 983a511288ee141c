#include "tools/ashdata/ZoneSectionBuilder.h"

#include "engine/object/HashTypeName.h"

#include <cstring>

namespace ashdata {

namespace {

constexpr uint32_t ZoneBuilderRecordOffset = 16;
constexpr uint32_t ZoneBuilderRecordSize = 0xB0;
constexpr uint32_t ZoneBuilderEntrySize = 112;
constexpr uint32_t ZoneBuilderBoneSize = 32;
constexpr uint32_t ZoneBuilderSkeletonSize = 0x88;

template <class T> void PutZoneBytes(std::string& data, uint32_t offset, const T& value) {
    memcpy(data.data() + offset, &value, sizeof(T));
}

uint32_t ZoneBuilderAlign(uint32_t offset) {
    return (offset + 15u) & ~15u;
}

} // namespace

ZoneSectionBuilder::ZoneSectionBuilder(uint32_t zoneId, const std::string& kind)
    : m_zoneId(zoneId), m_kind(qel::HashTypeName(kind.c_str())) {}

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

SectionPayloadBuilder ZoneSectionBuilder::Build() {
    m_targetOffsets.clear();
    m_entryOffsets.clear();
    m_pointOffsets.clear();
    // Layout: pointer to the record, record, block table, entries, targets (+ points), skeleton.
    const uint32_t record = ZoneBuilderRecordOffset;
    const uint32_t blocks = ZoneBuilderAlign(record + ZoneBuilderRecordSize);
    uint32_t cursor = ZoneBuilderAlign(blocks + 16 * uint32_t(m_blocks.size()));
    std::vector<uint32_t> blockEntries;
    for (const Block& block : m_blocks) {
        blockEntries.push_back(cursor);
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
    const bool hasSkeleton = !m_parents.empty() || !m_boneIds.empty();
    const uint32_t skeleton = cursor;
    const uint32_t hierarchy = ZoneBuilderAlign(skeleton + ZoneBuilderSkeletonSize);
    const uint32_t bones = hierarchy + 16;
    const uint32_t boneIds = ZoneBuilderAlign(bones + ZoneBuilderBoneSize * uint32_t(m_parents.size()));
    if (hasSkeleton) {
        cursor = ZoneBuilderAlign(boneIds + 2 * uint32_t(m_boneIds.size()));
    }

    SectionPayloadBuilder payload(std::string(cursor, '\0'));
    std::string& data = payload.Data();
    payload.AddLocalPointer(0, record);
    PutZoneBytes(data, record + 0x00, m_zoneId);
    PutZoneBytes(data, record + 0x10, m_kind);
    PutZoneBytes(data, record + 0x38, uint32_t(m_blocks.size()));
    if (!m_blocks.empty()) {
        payload.AddLocalPointer(record + 0x40, blocks);
    }
    if (hasSkeleton) {
        payload.AddLocalPointer(record + 0x78, skeleton);
        payload.AddLocalPointer(skeleton + 0x00, hierarchy);
        PutZoneBytes(data, hierarchy, uint32_t(m_parents.size()));
        payload.AddLocalPointer(hierarchy + 8, bones);
        for (size_t i = 0; i < m_parents.size(); ++i) {
            const uint32_t bone = bones + ZoneBuilderBoneSize * uint32_t(i);
            memcpy(data.data() + bone, &m_bones[4 * i], 16);
            PutZoneBytes(data, bone + 16, m_parents[i]);
        }
        PutZoneBytes(data, skeleton + 0x28, uint16_t(m_boneIds.size() / 2));
        payload.AddLocalPointer(skeleton + 0x30, boneIds);
        memcpy(data.data() + boneIds, m_boneIds.data(), 2 * m_boneIds.size());
    }
    uint32_t entryNumber = 0;
    for (size_t b = 0; b < m_blocks.size(); ++b) {
        const Block& block = m_blocks[b];
        const uint32_t at = blocks + 16 * uint32_t(b);
        PutZoneBytes(data, at, block.kind);
        PutZoneBytes(data, at + 4, uint32_t(block.entries.size()));
        payload.AddLocalPointer(at + 8, blockEntries[b]);
        for (const Entry& entry : block.entries) {
            const uint32_t e = m_entryOffsets[entryNumber];
            const uint32_t t = m_targetOffsets[entryNumber];
            memcpy(data.data() + e, entry.transform, sizeof(entry.transform));
            PutZoneBytes(data, e + 64, entry.valueA);
            PutZoneBytes(data, e + 68, entry.valueB);
            payload.AddLocalPointer(e + 96, t);
            memcpy(data.data() + t, entry.target.data(), entry.target.size());
            if (!entry.points.empty()) {
                const uint32_t p = m_pointOffsets[entryNumber];
                memcpy(data.data() + p, entry.points.data(), 4 * entry.points.size());
                PutZoneBytes(data, t + 16, uint32_t(entry.points.size() / 4));
                payload.AddLocalPointer(t + 24, p);
            }
            ++entryNumber;
        }
    }
    return payload;
}

} // namespace ashdata
