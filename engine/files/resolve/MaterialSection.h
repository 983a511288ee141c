// The object of section type 10: materials. Each material is made empty by the render device with a data
// buffer of the section's size from the device's staging memory (alignment 4); resolving builds the
// material from the buffer, which the material then owns. Reference counted by id; the tag is kept.
//
// Main thread only. Without a render device, or when the device cannot make the material or its buffer,
// creation answers -1. Writes beyond the buffer (or after the material took it over) are dropped.
#pragma once

#include "engine/files/resolve/CountedIdSection.h"

namespace qel {

class Material;

struct MaterialSectionEntry {
    Material* material;
    uint8_t* buffer;
    uint32_t count;
    uint32_t size;
    uint16_t tag;
};

class MaterialSection : public CountedIdSection<MaterialSectionEntry> {
public:
    using Entry = MaterialSectionEntry;

    int32_t Create(int32_t id, uint16_t tag, uint32_t size, bool* existed) override;
    void Release(int32_t id) override;
    uint32_t WriteData(int32_t id, const uint8_t* source, uint32_t length, uint32_t offset) override;
    void DataComplete(int32_t id, const SectionDescriptor& descriptor) override;
    void Resolve(int32_t id, const SectionDescriptor& descriptor) override;
    void* GetObject(int32_t id) override;
    void* GetStorage(int32_t id) override;
    uint32_t GetTag(int32_t id) override;
};

} // namespace qel
