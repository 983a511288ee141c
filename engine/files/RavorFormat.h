// The ravor archive format, defined once for the engine's reader and the data builder: constants, the
// header and entry records with their byte offsets (checked at compile time), the location word and
// location record, the part-file naming rule and the 64-bit FNV-1a path hash.
//
// All integers are little-endian. Decode functions take raw bytes and never read past the sizes given;
// encode functions write exactly the record size. Pure functions, no state, callable from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qel {

namespace Ravor {
constexpr uint32_t Magic = 0x53464154u; // "TAFS"
constexpr uint32_t Version = 5;
constexpr uint32_t HeaderSize = 56;
constexpr uint32_t EntrySize = 32;
constexpr uint32_t RootNameSize = 32;
constexpr uint32_t MaxPathLength = 264;
constexpr uint32_t MaxParts = 0x10000; // the location word's part index has 16 bits
constexpr const char* PartExtension = ".ravor";
constexpr uint64_t HashOffsetBasis = 0xCBF29CE484222325ull;
constexpr uint64_t HashPrime = 0x100000001B3ull;
constexpr uint8_t LocationRecordMarker = '>';
constexpr uint32_t LocationRecordSize = 32;
} // namespace Ravor

// The header at offset 0 of part 0.
struct RavorHeader {
    uint32_t magic;
    uint32_t version;
    uint32_t partCount;
    uint32_t entryCount;
    uint32_t dlcNumber;
    uint32_t specNumber;
    char rootName[Ravor::RootNameSize];
};
static_assert(sizeof(RavorHeader) == Ravor::HeaderSize);
static_assert(offsetof(RavorHeader, magic) == 0 && offsetof(RavorHeader, version) == 4);
static_assert(offsetof(RavorHeader, partCount) == 8 && offsetof(RavorHeader, entryCount) == 12);
static_assert(offsetof(RavorHeader, dlcNumber) == 16 && offsetof(RavorHeader, specNumber) == 20);
static_assert(offsetof(RavorHeader, rootName) == 24);

// One entry of the table that follows the header, sorted by pathHash ascending.
struct RavorEntry {
    uint64_t pathHash;
    uint64_t specMask;
    uint32_t size;
    uint32_t reserved;
    uint64_t location;
};
static_assert(sizeof(RavorEntry) == Ravor::EntrySize);
static_assert(offsetof(RavorEntry, pathHash) == 0 && offsetof(RavorEntry, specMask) == 8);
static_assert(offsetof(RavorEntry, size) == 16 && offsetof(RavorEntry, reserved) == 20);
static_assert(offsetof(RavorEntry, location) == 24);
// The reader keeps the header and the entries in one block and uses the entries in place.
static_assert(Ravor::HeaderSize % alignof(RavorEntry) == 0);

// The record a caller may pass instead of a path when it already knows where a file lies. Recognised by
// its first byte '>' at an address divisible by 4.
struct RavorLocationRecord {
    uint8_t marker;
    uint8_t pad[3];
    uint32_t size;
    uint64_t location;
    uint64_t specMask;
    uint8_t valid;
    uint8_t pad2[7];
};
static_assert(sizeof(RavorLocationRecord) == Ravor::LocationRecordSize);
static_assert(offsetof(RavorLocationRecord, size) == 4 && offsetof(RavorLocationRecord, location) == 8);
static_assert(offsetof(RavorLocationRecord, specMask) == 16 && offsetof(RavorLocationRecord, valid) == 24);

// Location word: part index bits 0-15, DLC number 16-23, spec number 24-31, byte offset 32-63.
constexpr uint64_t MakeRavorLocation(uint32_t part, uint32_t dlcNumber, uint32_t specNumber,
                                     uint32_t offset) {
    return uint64_t(part & 0xFFFFu) | (uint64_t(dlcNumber & 0xFFu) << 16) |
           (uint64_t(specNumber & 0xFFu) << 24) | (uint64_t(offset) << 32);
}
constexpr uint32_t RavorLocationPart(uint64_t location) {
    return uint32_t(location & 0xFFFFu);
}
constexpr uint32_t RavorLocationDlc(uint64_t location) {
    return uint32_t((location >> 16) & 0xFFu);
}
constexpr uint32_t RavorLocationSpec(uint64_t location) {
    return uint32_t((location >> 24) & 0xFFu);
}
constexpr uint32_t RavorLocationOffset(uint64_t location) {
    return uint32_t(location >> 32);
}

// 64-bit FNV-1a over the path bytes with A-Z lowered (no other change).
constexpr uint64_t RavorPathHash(const char* path) {
    uint64_t hash = Ravor::HashOffsetBasis;
    for (; *path != '\0'; ++path) {
        uint8_t c = uint8_t(*path);
        if (c >= 'A' && c <= 'Z') {
            c = uint8_t(c - 'A' + 'a');
        }
        hash = (hash ^ c) * Ravor::HashPrime;
    }
    return hash;
}
static_assert(RavorPathHash("") == 0xCBF29CE484222325ull);
static_assert(RavorPathHash("a") == 0xAF63DC4C8601EC8Cull);
static_assert(RavorPathHash("A") == RavorPathHash("a"));

// True when the argument of a file-system operation is a location record rather than a path.
inline bool IsRavorLocationRecord(const void* pathOrRecord) {
    return (reinterpret_cast<uintptr_t>(pathOrRecord) & 3u) == 0 &&
           *static_cast<const uint8_t*>(pathOrRecord) == Ravor::LocationRecordMarker;
}

// The name of part 0: the set name with ".ravor" appended unless it already contains it.
std::string RavorPartZeroName(const char* setName);
// The name of part i >= 1: the set name with its last three characters replaced by "%03d.ravor".
std::string RavorPartName(const char* setName, uint32_t part);

// Decodes a header from at least HeaderSize bytes (rootName is forced to end in NUL).
RavorHeader DecodeRavorHeader(const uint8_t* bytes);
void EncodeRavorHeader(const RavorHeader& header, uint8_t* bytes);
RavorEntry DecodeRavorEntry(const uint8_t* bytes);
void EncodeRavorEntry(const RavorEntry& entry, uint8_t* bytes);

} // namespace qel
