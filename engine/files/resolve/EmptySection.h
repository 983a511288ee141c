// The object of section type 1: sections that carry no object. Creation always answers "existed" with
// handle 0, written data are taken and dropped, lookups find nothing. Stateless; any thread.
#pragma once

#include "engine/files/resolve/ResolveSection.h"

namespace qel {

class EmptySection : public ResolveSection {
public:
    int32_t Create(int32_t id, uint16_t tag, uint32_t size, bool* existed) override;
    uint32_t WriteData(int32_t id, const uint8_t* source, uint32_t length, uint32_t offset) override;
    void DataComplete(int32_t id, const SectionDescriptor& descriptor) override;
    void* GetObject(int32_t id) override;
    uint32_t GetSize(int32_t id) override;
    uint32_t GetRefCount(int32_t id) override;
    uint32_t GetRefCountIfPresent(int32_t id) override;
    int32_t FindId(int32_t id) override;
};

} // namespace qel
