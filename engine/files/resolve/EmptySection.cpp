#include "engine/files/resolve/EmptySection.h"

namespace qel {

int32_t EmptySection::Create(int32_t, uint16_t, uint32_t, bool* existed) {
    *existed = true;
    return 0;
}

uint32_t EmptySection::WriteData(int32_t, const uint8_t*, uint32_t length, uint32_t) {
    return length;
}

void EmptySection::DataComplete(int32_t, const SectionDescriptor&) {}

void* EmptySection::GetObject(int32_t) {
    return nullptr;
}

uint32_t EmptySection::GetSize(int32_t) {
    return 0;
}

uint32_t EmptySection::GetRefCount(int32_t) {
    return 1;
}

uint32_t EmptySection::GetRefCountIfPresent(int32_t) {
    return 1;
}

int32_t EmptySection::FindId(int32_t) {
    return -1;
}

} // namespace qel
