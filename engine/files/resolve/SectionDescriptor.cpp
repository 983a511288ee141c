#include "engine/files/resolve/SectionDescriptor.h"

#include <cstring>

namespace qel {

// The records are plain little-endian data on a little-endian machine: a byte copy is the decoding.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);

SectionDescriptor DecodeSectionDescriptor(const uint8_t* bytes) {
    SectionDescriptor descriptor;
    memcpy(&descriptor, bytes, SectionDescriptorSize);
    return descriptor;
}

void EncodeSectionDescriptor(const SectionDescriptor& descriptor, uint8_t* bytes) {
    memcpy(bytes, &descriptor, SectionDescriptorSize);
}

SectionLocator DecodeSectionLocator(const uint8_t* bytes) {
    SectionLocator locator;
    memcpy(&locator, bytes, SectionLocatorSize);
    return locator;
}

void EncodeSectionLocator(const SectionLocator& locator, uint8_t* bytes) {
    memcpy(bytes, &locator, SectionLocatorSize);
}

} // namespace qel
