// The object of section type 9: shader libraries, made empty by the render device with the section's size
// and handed the section bytes as they arrive. Reference counted by id.
//
// Main thread only. Without a render device nothing can be created. Relocations are applied against the
// library's bytes, never against the library object.
#pragma once

#include "engine/files/resolve/CountedIdSection.h"

namespace qel {

class ShaderLib;

struct ShaderLibSectionEntry {
    ShaderLib* library;
    uint32_t count;
    uint32_t size;
};

class ShaderLibSection : public CountedIdSection<ShaderLibSectionEntry> {
public:
    using Entry = ShaderLibSectionEntry;

    int32_t Create(int32_t id, uint16_t tag, uint32_t size, bool* existed) override;
    void Release(int32_t id) override;
    uint32_t WriteData(int32_t id, const uint8_t* source, uint32_t length, uint32_t offset) override;
    void DataComplete(int32_t id, const SectionDescriptor& descriptor) override;
    void* GetObject(int32_t id) override;
    void* GetStorage(int32_t id) override;
};

} // namespace qel
