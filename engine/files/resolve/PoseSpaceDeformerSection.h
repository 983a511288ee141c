// The object of section type 4: pose-space deformer data, one block of the section's size per id from the
// section-data allocator, reference counted, freed at the last release. The data are read by the
// animation and model code; this class only keeps them.
//
// Main thread only. Writes to ids that are not present are ignored; writes beyond a block are cut to it.
#pragma once

#include "engine/core/container/HashMap.h"
#include "engine/files/resolve/ResolveSection.h"

#include <cstdint>

namespace qel {

class PoseSpaceDeformerSection : public ResolveSection {
public:
    struct Entry {
        uint32_t count;
        uint32_t size;
        uint8_t* data;
    };

    ~PoseSpaceDeformerSection() override;

    int32_t Create(int32_t id, uint16_t tag, uint32_t size, bool* existed) override;
    void Release(int32_t id) override;
    uint32_t WriteData(int32_t id, const uint8_t* source, uint32_t length, uint32_t offset) override;
    void DataComplete(int32_t id, const SectionDescriptor& descriptor) override;
    void* GetObject(int32_t id) override;
    uint32_t GetSize(int32_t id) override;
    uint32_t GetRefCount(int32_t id) override;
    uint32_t GetRefCountIfPresent(int32_t id) override;
    int32_t FindId(int32_t id) override;

private:
    Entry* Find(int32_t id) const;

    HashMap<uint32_t, Entry> m_entries;
};

} // namespace qel
