// The animation store as the resolve system sees it: one reference-counted block per animation id (below
// 48,000), allocated from the section-data allocator. The store itself belongs to the game's AI subsystem,
// which installs it at start-up; while none is installed, animation sections cannot be created and
// animation references resolve to "absent".
//
// Main thread only.
#pragma once

#include <cstdint>

namespace qel {

struct AnimRef {
    uint16_t id;
    uint16_t index;
};

class IAnimStore {
public:
    static constexpr uint32_t MaxAnimationCount = 48000;

    virtual ~IAnimStore() = default;
    // id * 2 when the id was present (counted up), id * 2 + 1 when new (count 1, a block of `size` bytes);
    // -1 when the id is out of range or the block cannot be allocated.
    virtual int32_t Create(int32_t id, uint32_t size) = 0;
    // Counts down; frees the block at zero.
    virtual void Release(int32_t id) = 0;
    // The id when its count is not 0, else -1.
    virtual int32_t FindId(int32_t id) = 0;
    virtual uint16_t GetCount(int32_t id) = 0;
    // False when the count is 0, else counts up and answers true.
    virtual bool TryAddRef(int32_t id) = 0;
    // The id's block, or null.
    virtual void* GetBlock(int32_t id) = 0;
    // Writes each reference's index: the id when present, 0xFFFF when absent or 0.
    virtual void ResolveAnimRefs(AnimRef* refs, uint32_t count) = 0;
};

void SetAnimStore(IAnimStore* store);
IAnimStore* GetAnimStore();

} // namespace qel
