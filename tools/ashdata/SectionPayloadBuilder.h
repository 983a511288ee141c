// Builds the stored bytes of a section with the engine's own record definitions: the section's data and
// its relocation table (kinds 0 to 4), laid out as the loader reads them (table first, then data), and the
// descriptor's typeWord that announces the table's size. Not thread-safe; one builder per section.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ashdata {

class SectionPayloadBuilder {
public:
    explicit SectionPayloadBuilder(std::string data = std::string()) : m_data(std::move(data)) {}

    std::string& Data() { return m_data; }
    const std::string& Data() const { return m_data; }

    // Kind 0: the pointer data + targetOffset is written at offset.
    void AddLocalPointer(uint32_t offset, uint32_t targetOffset);
    // Kind 1: the storage of another section (type, id) plus addend is written at offset.
    void AddSectionPointer(uint32_t offset, int32_t sectionType, uint32_t id, uint32_t addend = 0);
    // Kind 2: the 32-bit word at wordIndex * 4 becomes -1 when it is 0.
    void AddMinusOneIfZero(uint32_t wordIndex);
    // Kind 3: the 16-bit value at offset gains the high half `high`.
    void AddHighHalf(uint32_t offset, uint16_t high, uint16_t sectionType = 0);
    // Kind 4: the 32-bit id at wordIndex * 4 becomes the pointer to that object of sectionType.
    void AddObjectPointer(uint32_t wordIndex, uint32_t sectionType);

    // The relocation table (empty when there are no records).
    std::string RelocationTable() const;
    // Table then data: the section's stored bytes when kept raw.
    std::string StoredBytes() const { return RelocationTable() + m_data; }
    uint32_t TypeWord(uint32_t resourceType = 0) const;

private:
    std::string m_data;
    std::vector<std::string> m_records[5];
};

// Builds a patch description: ranges fetched from a payload and inline blocks, placed into a section's
// storage.
class PatchDescriptionBuilder {
public:
    // The payload's location (part, DLC index, spec index; the read starts at offset 0) and length.
    PatchDescriptionBuilder(uint32_t part, uint32_t dlcIndex, uint32_t specIndex, uint32_t payloadLength);
    void AddRange(uint32_t payloadOffset, uint32_t length, uint32_t destination);
    void AddInline(std::string bytes, uint32_t destination);
    std::string Bytes() const;

private:
    uint32_t m_locationWord;
    uint32_t m_payloadLength;
    std::vector<uint32_t> m_ranges;
    std::vector<std::pair<std::string, uint32_t>> m_inline;
};

} // namespace ashdata
