// The relocation table of a section, defined once for the engine and the data builder, and its
// application. A table is the first part of a section's bytes in the unpacked stream (its byte size is
// bits 8-31 of the descriptor's typeWord): five 32-bit record counts, then the records of kinds 0 to 4 in
// that order. Applying it turns offsets and ids inside the section's storage into pointers.
//
// ApplyRelocations checks the whole table before it writes anything: counts that do not fit the table,
// a record that would write outside the section's storage, and a section type outside the table or
// without an object are refused with a fatal error (qel::ReportFatalError) and nothing is written.
// Main thread (it calls the section objects).
#pragma once

#include "engine/files/resolve/SectionDescriptor.h"

#include <cstddef>
#include <cstdint>

namespace qel {

constexpr uint32_t RelocationKindCount = 5;
constexpr uint32_t RelocationHeaderSize = 4 * RelocationKindCount;
// Kinds 2 and 4 address 32-bit words: (word & RelocationWordIndexMask) * 4; kind 4 takes the section type
// from word >> RelocationWordTypeShift.
constexpr uint32_t RelocationWordIndexMask = 0x1FFFFFFu;
constexpr uint32_t RelocationWordTypeShift = 25;

// Kind 0: the pointer storage + targetOffset is written at storage + offset.
struct RelocationLocal {
    uint32_t offset;
    uint32_t targetOffset;
};
// Kind 1: GetStorage(id) of sectionType, plus addend, is written at storage + offset.
struct RelocationSection {
    uint32_t offset;
    int32_t sectionType;
    uint32_t id;
    uint32_t addend;
};
// Kind 3: the 16-bit value L at storage + offset becomes the 32-bit word high << 16 | L (-1 when both 0).
struct RelocationHighWord {
    uint16_t sectionType;
    uint16_t high;
    uint32_t offset;
};
static_assert(sizeof(RelocationLocal) == 8 && offsetof(RelocationLocal, targetOffset) == 4);
static_assert(sizeof(RelocationSection) == 16 && offsetof(RelocationSection, sectionType) == 4);
static_assert(offsetof(RelocationSection, id) == 8 && offsetof(RelocationSection, addend) == 12);
static_assert(sizeof(RelocationHighWord) == 8 && offsetof(RelocationHighWord, high) == 2);
static_assert(offsetof(RelocationHighWord, offset) == 4);

// Record sizes of kinds 0 to 4 (kinds 2 and 4 are one 32-bit word).
constexpr uint32_t RelocationRecordSize[RelocationKindCount] = {
    sizeof(RelocationLocal), sizeof(RelocationSection), 4, sizeof(RelocationHighWord), 4};

// Bytes of a table with these counts (64-bit, so that hostile counts cannot wrap).
uint64_t RelocationTableSize(const uint32_t counts[RelocationKindCount]);
// Kind 2 and 4 word of a word index (and, for kind 4, a section type).
constexpr uint32_t MakeRelocationWord(uint32_t wordIndex, uint32_t sectionType = 0) {
    return (wordIndex & RelocationWordIndexMask) | (sectionType << RelocationWordTypeShift);
}

// Applies a table of SectionRelocationSize(descriptor.typeWord) bytes to the storage of the id in the
// descriptor's section type. Answers false (after the fatal report) when the table is refused.
bool ApplyRelocations(const uint8_t* table, const SectionDescriptor& descriptor, int32_t id);

} // namespace qel
