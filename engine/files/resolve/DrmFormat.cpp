#include "engine/files/resolve/DrmFormat.h"

#include "engine/files/SpecMasks.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace qel {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);

DrmHeader DecodeDrmHeader(const uint8_t* bytes) {
    DrmHeader header;
    memcpy(&header, bytes, Drm::HeaderSize);
    return header;
}

void EncodeDrmHeader(const DrmHeader& header, uint8_t* bytes) {
    memcpy(bytes, &header, Drm::HeaderSize);
}

uint64_t DrmHeaderRegionSize(const DrmHeader& header) {
    return uint64_t(Drm::HeaderSize) + uint64_t(Drm::BytesPerSection) * header.sectionCount +
           header.followUpBytes + header.prerequisiteBytes;
}

uint64_t DrmFollowUpOffset(const DrmHeader& header) {
    return Drm::HeaderSize + uint64_t(24) * header.sectionCount;
}

uint64_t DrmPrerequisiteOffset(const DrmHeader& header) {
    return DrmFollowUpOffset(header) + header.followUpBytes;
}

uint64_t DrmLocatorTableOffset(const DrmHeader& header) {
    return DrmPrerequisiteOffset(header) + header.prerequisiteBytes;
}

bool NextDrmNameEntry(const uint8_t* list, uint32_t size, uint32_t* position, DrmNameEntry* entry) {
    const uint32_t at = *position;
    if (at >= size || size - at <= Drm::NameEntryMaskSize) {
        return false;
    }
    const uint8_t* name = list + at + Drm::NameEntryMaskSize;
    const void* end = memchr(name, 0, size - at - Drm::NameEntryMaskSize);
    if (end == nullptr) {
        return false;
    }
    memcpy(&entry->mask, list + at, sizeof(entry->mask));
    entry->name = reinterpret_cast<const char*>(name);
    entry->length = uint32_t(static_cast<const uint8_t*>(end) - name);
    *position = at + Drm::NameEntryMaskSize + entry->length + 1;
    return true;
}

bool IsDrmNameListWhole(const uint8_t* list, uint32_t size) {
    uint32_t position = 0;
    DrmNameEntry entry;
    while (NextDrmNameEntry(list, size, &position, &entry)) {
    }
    return position == size;
}

bool DrmPrerequisiteApplies(uint64_t mask, uint64_t flags) {
    return SpecMaskSelector.IsAny(mask) || DrmSectionApplies(mask, flags);
}

uint64_t DrmFoldContentDependence(uint64_t dependence, uint64_t contentMask) {
    for (const SpecMaskField& field : {SpecMaskText, SpecMaskVoice, SpecMaskSelector}) {
        if (!field.IsAny(contentMask)) {
            dependence = field.Set(dependence, field.Value(dependence) | field.Value(contentMask));
        }
    }
    return dependence;
}

bool BuildDrmNamePath(const char* root, const char* name, bool streamLayer, char* out, uint32_t outSize) {
    static constexpr char streamFolder[] = "StreamLayers\\";
    const bool hasExtension = strchr(name, '.') != nullptr;
    const char* folder = "";
    if (streamLayer && strncasecmp(name, streamFolder, sizeof(streamFolder) - 1) != 0) {
        folder = streamFolder;
    }
    const int written = snprintf(out, outSize, "%s%s%s%s", root, folder, name, hasExtension ? "" : ".drm");
    if (written < 0 || uint32_t(written) >= outSize) {
        if (outSize > 0) {
            out[0] = '\0';
        }
        return false;
    }
    return true;
}

uint64_t ResolvePathHash(const char* path) {
    uint64_t h = 0;
    for (const char* p = path; *p != '\0'; ++p) {
        int8_t c = int8_t(*p);
        if (c >= 'A' && c <= 'Z') {
            c = int8_t(c + 32);
        }
        h ^= (h << 5) + (h >> 2) + uint64_t(int64_t(c));
    }
    return h;
}

} // namespace qel
