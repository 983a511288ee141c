#include "tools/ashdata/SectionPayloadBuilder.h"

#include "engine/files/RavorFormat.h"
#include "engine/files/resolve/RelocationTable.h"
#include "engine/files/resolve/SectionDescriptor.h"
#include "engine/files/resolve/SectionPatcher.h"

#include <cstring>

namespace ashdata {

namespace {

template <typename T> std::string SectionRecordBytes(const T& record) {
    std::string bytes(sizeof(T), '\0');
    memcpy(bytes.data(), &record, sizeof(T));
    return bytes;
}

void AppendWord(std::string& out, uint32_t word) {
    out += SectionRecordBytes(word);
}

} // namespace

void SectionPayloadBuilder::AddLocalPointer(uint32_t offset, uint32_t targetOffset) {
    m_records[0].push_back(SectionRecordBytes(qel::RelocationLocal{offset, targetOffset}));
}

void SectionPayloadBuilder::AddSectionPointer(uint32_t offset, int32_t sectionType, uint32_t id,
                                              uint32_t addend) {
    m_records[1].push_back(SectionRecordBytes(qel::RelocationSection{offset, sectionType, id, addend}));
}

void SectionPayloadBuilder::AddMinusOneIfZero(uint32_t wordIndex) {
    m_records[2].push_back(SectionRecordBytes(qel::MakeRelocationWord(wordIndex)));
}

void SectionPayloadBuilder::AddHighHalf(uint32_t offset, uint16_t high, uint16_t sectionType) {
    m_records[3].push_back(SectionRecordBytes(qel::RelocationHighWord{sectionType, high, offset}));
}

void SectionPayloadBuilder::AddObjectPointer(uint32_t wordIndex, uint32_t sectionType) {
    m_records[4].push_back(SectionRecordBytes(qel::MakeRelocationWord(wordIndex, sectionType)));
}

std::string SectionPayloadBuilder::RelocationTable() const {
    bool any = false;
    std::string table;
    for (const auto& records : m_records) {
        any = any || !records.empty();
        AppendWord(table, uint32_t(records.size()));
    }
    if (!any) {
        return std::string();
    }
    for (const auto& records : m_records) {
        for (const std::string& record : records) {
            table += record;
        }
    }
    return table;
}

uint32_t SectionPayloadBuilder::TypeWord(uint32_t resourceType) const {
    return qel::MakeSectionTypeWord(resourceType, uint32_t(RelocationTable().size()));
}

PatchDescriptionBuilder::PatchDescriptionBuilder(uint32_t part, uint32_t dlcIndex, uint32_t specIndex,
                                                 uint32_t payloadLength)
    : m_locationWord(uint32_t(qel::MakeRavorLocation(part, dlcIndex, specIndex, 0))),
      m_payloadLength(payloadLength) {}

void PatchDescriptionBuilder::AddRange(uint32_t payloadOffset, uint32_t length, uint32_t destination) {
    m_ranges.insert(m_ranges.end(), {payloadOffset, length, destination});
}

void PatchDescriptionBuilder::AddInline(std::string bytes, uint32_t destination) {
    m_inline.emplace_back(std::move(bytes), destination);
}

std::string PatchDescriptionBuilder::Bytes() const {
    std::string body;
    AppendWord(body, 0); // unused word
    AppendWord(body, m_locationWord);
    AppendWord(body, m_payloadLength);
    AppendWord(body, uint32_t(m_ranges.size() / qel::PatchRangeWords));
    AppendWord(body, uint32_t(m_inline.size()));
    for (uint32_t word : m_ranges) {
        AppendWord(body, word);
    }
    for (const auto& block : m_inline) {
        AppendWord(body, uint32_t(block.first.size()));
        AppendWord(body, block.second);
    }
    for (const auto& block : m_inline) {
        body += block.first;
    }
    std::string bytes;
    AppendWord(bytes, uint32_t(body.size() + 4));
    return bytes + body;
}

} // namespace ashdata
