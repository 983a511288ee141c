#include "engine/files/RavorFormat.h"

#include <bit>
#include <cstdio>
#include <cstring>

namespace qel {

namespace {

uint32_t RavorLoad32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint64_t RavorLoad64(const uint8_t* p) {
    return uint64_t(RavorLoad32(p)) | (uint64_t(RavorLoad32(p + 4)) << 32);
}
void RavorStore32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = uint8_t(v >> (8 * i));
    }
}
void RavorStore64(uint8_t* p, uint64_t v) {
    RavorStore32(p, uint32_t(v));
    RavorStore32(p + 4, uint32_t(v >> 32));
}

} // namespace

std::string RavorPartZeroName(const char* setName) {
    std::string name = setName;
    if (name.find(Ravor::PartExtension) == std::string::npos) {
        name += Ravor::PartExtension;
    }
    return name;
}

std::string RavorPartName(const char* setName, uint32_t part) {
    std::string name = setName;
    name.resize(name.size() >= 3 ? name.size() - 3 : 0);
    char suffix[32];
    snprintf(suffix, sizeof(suffix), "%03d.ravor", int(part));
    return name + suffix;
}

RavorHeader DecodeRavorHeader(const uint8_t* bytes) {
    RavorHeader header{};
    header.magic = RavorLoad32(bytes + offsetof(RavorHeader, magic));
    header.version = RavorLoad32(bytes + offsetof(RavorHeader, version));
    header.partCount = RavorLoad32(bytes + offsetof(RavorHeader, partCount));
    header.entryCount = RavorLoad32(bytes + offsetof(RavorHeader, entryCount));
    header.dlcNumber = RavorLoad32(bytes + offsetof(RavorHeader, dlcNumber));
    header.specNumber = RavorLoad32(bytes + offsetof(RavorHeader, specNumber));
    memcpy(header.rootName, bytes + offsetof(RavorHeader, rootName), Ravor::RootNameSize);
    header.rootName[Ravor::RootNameSize - 1] = '\0';
    return header;
}

void EncodeRavorHeader(const RavorHeader& header, uint8_t* bytes) {
    RavorStore32(bytes + offsetof(RavorHeader, magic), header.magic);
    RavorStore32(bytes + offsetof(RavorHeader, version), header.version);
    RavorStore32(bytes + offsetof(RavorHeader, partCount), header.partCount);
    RavorStore32(bytes + offsetof(RavorHeader, entryCount), header.entryCount);
    RavorStore32(bytes + offsetof(RavorHeader, dlcNumber), header.dlcNumber);
    RavorStore32(bytes + offsetof(RavorHeader, specNumber), header.specNumber);
    memcpy(bytes + offsetof(RavorHeader, rootName), header.rootName, Ravor::RootNameSize);
}

RavorEntry DecodeRavorEntry(const uint8_t* bytes) {
    RavorEntry entry{};
    entry.pathHash = RavorLoad64(bytes + offsetof(RavorEntry, pathHash));
    entry.specMask = RavorLoad64(bytes + offsetof(RavorEntry, specMask));
    entry.size = RavorLoad32(bytes + offsetof(RavorEntry, size));
    entry.reserved = RavorLoad32(bytes + offsetof(RavorEntry, reserved));
    entry.location = RavorLoad64(bytes + offsetof(RavorEntry, location));
    return entry;
}

void EncodeRavorEntry(const RavorEntry& entry, uint8_t* bytes) {
    RavorStore64(bytes + offsetof(RavorEntry, pathHash), entry.pathHash);
    RavorStore64(bytes + offsetof(RavorEntry, specMask), entry.specMask);
    RavorStore32(bytes + offsetof(RavorEntry, size), entry.size);
    RavorStore32(bytes + offsetof(RavorEntry, reserved), entry.reserved);
    RavorStore64(bytes + offsetof(RavorEntry, location), entry.location);
}

// The reader uses the entry table in place; that needs a little-endian machine.
static_assert(std::endian::native == std::endian::little);

} // namespace qel
