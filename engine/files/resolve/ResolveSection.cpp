#include "engine/files/resolve/ResolveSection.h"

namespace qel {

namespace {
ResolveSection* g_sectionTypeTable[SectionTypeCount] = {};
} // namespace

ResolveSection::~ResolveSection() = default;

int32_t ResolveSection::Create(int32_t, uint16_t, uint32_t, bool*) {
    return -1;
}

int32_t ResolveSection::CreateTyped(int32_t id, uint32_t, uint16_t tag, uint32_t size, bool* existed) {
    return Create(id, tag, size, existed);
}

int32_t ResolveSection::CreateFromDescriptor(const SectionReference&, int32_t id, uint32_t resourceType,
                                             uint16_t tag, uint32_t size, bool* existed) {
    return CreateTyped(id, resourceType, tag, size, existed);
}

int32_t ResolveSection::Recreate(int32_t, uint16_t, uint32_t, bool* refused) {
    *refused = true;
    return -1;
}

void ResolveSection::Reallocate(int32_t, const SectionDescriptor&) {}

void ResolveSection::Release(int32_t) {}

void ResolveSection::ReleaseSection(const SectionReference&, int32_t id) {
    Release(id);
}

int32_t ResolveSection::ReleaseForReuse(const SectionReference& reference, int32_t id) {
    ReleaseSection(reference, id);
    return -1;
}

void ResolveSection::Discard(int32_t id) {
    Release(id);
}

void ResolveSection::DiscardSection(const SectionReference&, int32_t id) {
    Discard(id);
}

void ResolveSection::Resolve(int32_t, const SectionDescriptor&) {}

void ResolveSection::Activate(int32_t) {}

bool ResolveSection::HoldsRenderResource(const SectionDescriptor&) {
    return false;
}

bool ResolveSection::HoldsSampledResource(const SectionDescriptor&) {
    return false;
}

void* ResolveSection::GetStorage(int32_t id) {
    return GetObject(id);
}

uint32_t ResolveSection::GetTag(int32_t) {
    return 0;
}

void ResolveSection::SetOwner(int32_t, void*) {}

bool ResolveSection::TryAddRef(int32_t) {
    return false;
}

bool RegisterSectionType(uint32_t sectionType, ResolveSection* section) {
    if (sectionType >= SectionTypeCount) {
        return false;
    }
    g_sectionTypeTable[sectionType] = section;
    return true;
}

ResolveSection* GetSectionType(uint32_t sectionType) {
    return sectionType < SectionTypeCount ? g_sectionTypeTable[sectionType] : nullptr;
}

} // namespace qel
