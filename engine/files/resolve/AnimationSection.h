// The object of section type 2: animations. It keeps nothing of its own: every animation is a block of the
// animation store (IAnimStore), counted and allocated there; this class forwards to it.
//
// Main thread only. Ids must be below 48,000: others are refused at creation with a fatal error. Without
// an installed store nothing can be created and lookups find nothing. Writes beyond a block are cut to it.
#pragma once

#include "engine/files/resolve/ResolveSection.h"

namespace qel {

class AnimationSection : public ResolveSection {
public:
    int32_t Create(int32_t id, uint16_t tag, uint32_t size, bool* existed) override;
    void Release(int32_t id) override;
    uint32_t WriteData(int32_t id, const uint8_t* source, uint32_t length, uint32_t offset) override;
    void DataComplete(int32_t id, const SectionDescriptor& descriptor) override;
    void* GetObject(int32_t id) override;
    uint32_t GetSize(int32_t id) override;
    uint32_t GetRefCount(int32_t id) override;
    uint32_t GetRefCountIfPresent(int32_t id) override;
    int32_t FindId(int32_t id) override;
    bool TryAddRef(int32_t id) override;
};

} // namespace qel
