// The object of section type 9: shader libraries, made empty by the render device with the section's size
// and handed the section bytes as they arrive. Reference counted by id.
//
// Main thread only. Without a render device nothing can be created. Relocations are applied against the
// library's bytes, never against the library object.
#pragma once

#include "engine/core/container/HashMap.h"
#include "engine/files/resolve/ResolveSection.h"

namespace qel {

class ShaderLib;

class ShaderLibSection : public ResolveSection {
public:
    struct Entry {
        ShaderLib* library;
        uint32_t count;
        uint32_t size;
    };

    int32_t Create(int32_t id, uint16_t tag, uint32_t size, bool* existed) override;
    void Release(int32_t id) override;
    uint32_t WriteData(int32_t id, const uint8_t* source, uint32_t length, uint32_t offset) override;
    void DataComplete(int32_t id, const SectionDescriptor& descriptor) override;
    void* GetObject(int32_t id) override;
    void* GetStorage(int32_t id) override;
    uint32_t GetSize(int32_t id) override;
    uint32_t GetRefCount(int32_t id) override;
    uint32_t GetRefCountIfPresent(int32_t id) override;
    int32_t FindId(int32_t id) override;
    bool TryAddRef(int32_t id) override;

private:
    Entry* Find(int32_t id) const;

    HashMap<uint32_t, Entry> m_entries;
};

} // namespace qel
