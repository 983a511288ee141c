// The "dynamichair" type data of an object (design data, used in place; offsets from its start):
//   +0x04 u32 zone ID of the hair object (0: none)
//   +0x08 the hair object's attachment: i16 point on the owner at +0x08 and i16 point on the hair object
//         at +0x0A, each a bone index when 0 or more and the attachment point with id -value when negative
//   +0x0C u32, +0x10 u32: two words handed to the hair drawable
//   +0x14 u16 style count, +0x18 pointer to the styles (32 bytes each; byte +0x18 marks a style the
//         component may start with)
//   +0x20 u16 variant count, +0x28 pointer to the variants (88 bytes each; byte +0x50 marks a variant the
//         component may start with)
// Styles are the hair simulation's profiles, variants its render profiles. The zone ID and the attachment
// (+0x04 to +0x0B) form a hair object reference, the form SetHairObject takes.
//
// CheckDynamicHairData is the gate between a zone section and these readers: the zone-record check refuses
// a record whose "dynamichair" data or tables leave its section, so the readers need no bounds of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace qel {

namespace DynamicHairData {
constexpr uint32_t ZoneId = 0x04;
constexpr uint32_t Reference = 0x04;
constexpr uint32_t OwnerPoint = 0x08;
constexpr uint32_t HairPoint = 0x0A;
constexpr uint32_t DrawableWord0 = 0x0C;
constexpr uint32_t DrawableWord1 = 0x10;
constexpr uint32_t StyleCount = 0x14;
constexpr uint32_t Styles = 0x18;
constexpr uint32_t VariantCount = 0x20;
constexpr uint32_t Variants = 0x28;
constexpr uint32_t Size = 0x30;
constexpr uint32_t StyleSize = 32;
constexpr uint32_t StyleStartMark = 0x18;
constexpr uint32_t VariantSize = 88;
constexpr uint32_t VariantStartMark = 0x50;
// A hair object reference: {u32 zone ID, i16 point on the owner, i16 point on the hair object}.
constexpr uint32_t ReferenceZoneId = 0;
constexpr uint32_t ReferenceOwnerPoint = 4;
constexpr uint32_t ReferenceHairPoint = 6;
constexpr uint32_t ReferenceSize = 8;

template <class T> T Read(const uint8_t* data, uint32_t offset) {
    T value;
    memcpy(&value, data + offset, sizeof(T));
    return value;
}
inline uint32_t GetStyleCount(const uint8_t* data) { return Read<uint16_t>(data, StyleCount); }
inline uint32_t GetVariantCount(const uint8_t* data) { return Read<uint16_t>(data, VariantCount); }
// The entry at index, or null past the count.
inline const uint8_t* GetStyle(const uint8_t* data, uint32_t index) {
    return index < GetStyleCount(data) ? Read<const uint8_t*>(data, Styles) + uint64_t(index) * StyleSize : nullptr;
}
inline const uint8_t* GetVariant(const uint8_t* data, uint32_t index) {
    return index < GetVariantCount(data) ? Read<const uint8_t*>(data, Variants) + uint64_t(index) * VariantSize
                                         : nullptr;
}
} // namespace DynamicHairData

// Whether the "dynamichair" data and their style and variant tables lie inside [sectionBegin, sectionBegin +
// sectionSize), tables 8-byte aligned. On refusal, *error says what is wrong.
bool CheckDynamicHairData(const uint8_t* data, const uint8_t* sectionBegin, size_t sectionSize, std::string* error);

} // namespace qel
