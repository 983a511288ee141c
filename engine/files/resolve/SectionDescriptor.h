// The section records of a resource file, defined once for the engine's loader and the data builder: the
// 24-byte section descriptor (what a section is) and the 24-byte section locator (where its stored bytes
// lie in the archives), with their byte offsets checked at compile time, and the typed section id.
//
// All integers are little-endian. Decode functions read exactly the record size from the bytes given and
// encode functions write exactly that many. Pure functions, no state, callable from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qel {

constexpr uint32_t SectionDescriptorSize = 24;
constexpr uint32_t SectionLocatorSize = 24;
// Number of section types; a section type of this value or more is broken data.
constexpr uint32_t SectionTypeCount = 16;
// Number of resource types (7 bits).
constexpr uint32_t ResourceTypeCount = 128;

// Section types that the loader treats specially.
constexpr uint32_t SectionType_Empty = 1;
constexpr uint32_t SectionType_Script = 8;
constexpr uint32_t SectionType_PoseSpaceDeformer = 4;
constexpr uint32_t SectionType_RIRData = 7;
constexpr uint32_t SectionType_Zone = 14;
constexpr uint32_t SectionType_Animation = 2;
constexpr uint32_t SectionType_RenderResource = 5;
constexpr uint32_t SectionType_SoundBank = 6;
constexpr uint32_t SectionType_ShaderLib = 9;
constexpr uint32_t SectionType_Material = 10;
constexpr uint32_t SectionType_Object = 11;
constexpr uint32_t SectionType_InstanceRenderResource = 12;
constexpr uint32_t SectionType_AnimLib = 15;

// sectionFlags bits.
constexpr uint8_t SectionFlag_NotLoaded = 0x01; // the resource parse's own mark
constexpr uint8_t SectionFlag_Patch = 0x02;     // the stored bytes are a patch description
constexpr uint8_t SectionFlag_Valid = 0x08;     // separates load batches; the location record's valid byte
constexpr uint8_t SectionFlag_RecordMask = 0x0F;

struct SectionDescriptor {
    uint32_t dataSize;
    uint8_t sectionType;
    uint8_t sectionFlags;
    uint16_t tag;
    // Bits 1-7: resource type; bits 8-31: byte size of the relocation table.
    uint32_t typeWord;
    uint32_t id;
    uint64_t contentMask;
};
static_assert(sizeof(SectionDescriptor) == SectionDescriptorSize);
static_assert(offsetof(SectionDescriptor, dataSize) == 0 && offsetof(SectionDescriptor, sectionType) == 4);
static_assert(offsetof(SectionDescriptor, sectionFlags) == 5 && offsetof(SectionDescriptor, tag) == 6);
static_assert(offsetof(SectionDescriptor, typeWord) == 8 && offsetof(SectionDescriptor, id) == 12);
static_assert(offsetof(SectionDescriptor, contentMask) == 16);

struct SectionLocator {
    // The typed section id.
    uint32_t key;
    uint32_t opaque;
    // Ravor location word: part bits 0-15, DLC index 16-23, spec index 24-31, byte offset 32-63.
    uint64_t location;
    uint32_t storedSize;
    // Position of the section (relocation table, then data) in the unpacked stream of its part.
    uint32_t unpackedOffset;
};
static_assert(sizeof(SectionLocator) == SectionLocatorSize);
static_assert(offsetof(SectionLocator, key) == 0 && offsetof(SectionLocator, opaque) == 4);
static_assert(offsetof(SectionLocator, location) == 8 && offsetof(SectionLocator, storedSize) == 16);
static_assert(offsetof(SectionLocator, unpackedOffset) == 20);

// A descriptor followed in memory by its locator, as the section operations receive them.
struct SectionDescriptorAndLocator {
    SectionDescriptor descriptor;
    SectionLocator locator;
};
static_assert(offsetof(SectionDescriptorAndLocator, locator) == SectionDescriptorSize);

constexpr uint32_t SectionResourceType(uint32_t typeWord) {
    return (typeWord >> 1) & 0x7Fu;
}
constexpr uint32_t SectionRelocationSize(uint32_t typeWord) {
    return typeWord >> 8;
}
constexpr uint32_t MakeSectionTypeWord(uint32_t resourceType, uint32_t relocationSize) {
    return ((resourceType & 0x7Fu) << 1) | (relocationSize << 8);
}

// Typed section id: section type in bits 24-31, id in bits 0-23. The word 0 names the empty section.
constexpr uint32_t MakeTypedSectionId(uint32_t sectionType, uint32_t id) {
    return (sectionType << 24) | (id & 0xFFFFFFu);
}
constexpr uint32_t TypedSectionType(uint32_t typedId) {
    return typedId == 0 ? SectionType_Empty : typedId >> 24;
}
// The id handed to a section object: an id field of 0 means no id (-1).
constexpr int32_t SectionObjectId(uint32_t id) {
    return (id & 0xFFFFFFu) == 0 ? -1 : int32_t(id & 0xFFFFFFu);
}
constexpr int32_t TypedSectionObjectId(uint32_t typedId) {
    return SectionObjectId(typedId);
}

SectionDescriptor DecodeSectionDescriptor(const uint8_t* bytes);
void EncodeSectionDescriptor(const SectionDescriptor& descriptor, uint8_t* bytes);
SectionLocator DecodeSectionLocator(const uint8_t* bytes);
void EncodeSectionLocator(const SectionLocator& locator, uint8_t* bytes);

} // namespace qel
