// The animation store: a 16-bit reference count and a data block per animation id (below 48,000), the
// blocks allocated from the resolve system's section-data allocator. The engine's animation sections reach
// it through qel::IAnimStore; InstallAnimStore makes this store the one they use (start-up).
//
// Main thread only. Ids out of range answer -1 / 0 / false and change nothing; a block that cannot be
// allocated makes Create answer -1.
#pragma once

#include "engine/files/resolve/IAnimStore.h"

#include <cstdint>

class AnimStore : public qel::IAnimStore {
public:
    AnimStore();
    ~AnimStore() override;
    AnimStore(const AnimStore&) = delete;
    AnimStore& operator=(const AnimStore&) = delete;

    int32_t Create(int32_t id, uint32_t size) override;
    void Release(int32_t id) override;
    int32_t FindId(int32_t id) override;
    uint16_t GetCount(int32_t id) override;
    bool TryAddRef(int32_t id) override;
    void* GetBlock(int32_t id) override;
    void ResolveAnimRefs(qel::AnimRef* refs, uint32_t count) override;
    // Sets every count to 0 and frees every block.
    void Clear();

private:
    uint16_t* m_counts;
    void** m_blocks;
};

// The game's animation store, installed for the engine's animation sections.
AnimStore& InstallAnimStore();
