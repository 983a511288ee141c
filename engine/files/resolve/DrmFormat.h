// The .drm resource-file format, defined once for the engine's parser and the data builder: the 40-byte
// header with its byte offsets checked at compile time, the header-region size, the name entries of the
// prerequisite and follow-up lists, the content tests against the current content flags, the path rules
// for listed names and the case-insensitive resource path hash.
//
// All integers are little-endian. Decode functions never read past the sizes given; sizes are computed in
// 64 bits so that hostile counts cannot wrap. Pure functions, no state, callable from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qel {

namespace Drm {
constexpr uint32_t Version = 23;
constexpr uint32_t HeaderSize = 40;
// Descriptor plus locator of one section.
constexpr uint32_t BytesPerSection = 48;
// Bytes before a name in a list entry (its spec mask), and the NUL after it.
constexpr uint32_t NameEntryMaskSize = 8;
constexpr uint32_t PathBufferSize = 512;
// Header flags bit 0: section payloads aligned to 16 bytes.
constexpr uint32_t Flag_Aligned16 = 0x1;
} // namespace Drm

struct DrmHeader {
    uint32_t version;
    uint32_t prerequisiteBytes;
    uint32_t followUpBytes;
    uint32_t paddingBytes;
    uint32_t reserved;
    uint32_t flags;
    uint32_t sectionCount;
    int32_t primarySection;
    uint8_t reserved2[8];
};
static_assert(sizeof(DrmHeader) == Drm::HeaderSize);
static_assert(offsetof(DrmHeader, version) == 0 && offsetof(DrmHeader, prerequisiteBytes) == 4);
static_assert(offsetof(DrmHeader, followUpBytes) == 8 && offsetof(DrmHeader, paddingBytes) == 12);
static_assert(offsetof(DrmHeader, flags) == 20 && offsetof(DrmHeader, sectionCount) == 24);
static_assert(offsetof(DrmHeader, primarySection) == 28 && offsetof(DrmHeader, reserved2) == 32);

DrmHeader DecodeDrmHeader(const uint8_t* bytes);
void EncodeDrmHeader(const DrmHeader& header, uint8_t* bytes);

// Header, section table, follow-up list, prerequisite list and locator table together.
uint64_t DrmHeaderRegionSize(const DrmHeader& header);
// Offsets of the parts of the header region.
constexpr uint64_t DrmSectionTableOffset() {
    return Drm::HeaderSize;
}
uint64_t DrmFollowUpOffset(const DrmHeader& header);
uint64_t DrmPrerequisiteOffset(const DrmHeader& header);
uint64_t DrmLocatorTableOffset(const DrmHeader& header);

// One name entry of a list: its mask and its NUL-terminated name inside the list.
struct DrmNameEntry {
    uint64_t mask;
    const char* name;
    uint32_t length;
};
// Reads the entry at *position of a list of `size` bytes and advances *position past it. False when the
// list ends there or the entry is broken (no room for the mask, or no NUL before the list's end).
bool NextDrmNameEntry(const uint8_t* list, uint32_t size, uint32_t* position, DrmNameEntry* entry);
// True when every entry of the list is whole.
bool IsDrmNameListWhole(const uint8_t* list, uint32_t size);

// A section applies under content flags F when (contentMask & F) == F.
constexpr bool DrmSectionApplies(uint64_t contentMask, uint64_t flags) {
    return (contentMask & flags) == flags;
}
// A prerequisite is requested when its selector is 0xFF or its mask passes the same test.
bool DrmPrerequisiteApplies(uint64_t mask, uint64_t flags);
// Folds one section's mask into a content dependence: each spec-mask field that is not all ones is or-ed
// in. `dependence` starts at 0 for the first section.
uint64_t DrmFoldContentDependence(uint64_t dependence, uint64_t contentMask);

// Builds the path of a listed name under the resolve root: "<root><name>.drm", or "<root><name>" when the
// name has a '.'. With streamLayer, the folder "StreamLayers\" goes between root and name unless the name
// already begins with it (any case). False when the path does not fit the buffer (out gets "").
bool BuildDrmNamePath(const char* root, const char* name, bool streamLayer, char* out, uint32_t outSize);

// The resource path hash: h ^= (h << 5) + (h >> 2) + c over the bytes, A-Z lowered, c sign-extended.
uint64_t ResolvePathHash(const char* path);

} // namespace qel
