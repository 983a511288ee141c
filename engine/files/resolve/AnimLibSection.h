// The object of section type 15: animation libraries. Each library is one block of the section's size from
// the default heap allocator, reference counted by id. Resolving a library fixes its animation references
// against the animation store and registers it with the animation system; its last release unregisters it.
//
// Library layout read here: +0 u32 number of animation references, +8 pointer (relocated) to that many
// {u16 animation id, u16 index} pairs. References that do not lie inside the library's own data are left
// alone (a broken library never writes outside its block).
//
// Main thread only. The animation system installs its two hooks at start-up; unset hooks are skipped.
#pragma once

#include "engine/core/container/HashMap.h"
#include "engine/files/resolve/ResolveSection.h"

namespace qel {

struct AnimLibSectionHooks {
    void (*registerAnimLib)(uint32_t libraryId, void* library) = nullptr;
    void (*unregisterAnimLib)(uint32_t libraryId) = nullptr;
};

class AnimLibSection : public ResolveSection {
public:
    static constexpr uint32_t Library_RefCount = 0;
    static constexpr uint32_t Library_Refs = 8;

    struct Entry {
        uint8_t* data;
        uint32_t size;
        uint32_t count;
        uint16_t tag;
        bool registered;
    };

    ~AnimLibSection() override;

    static void SetHooks(const AnimLibSectionHooks& hooks);

    int32_t Create(int32_t id, uint16_t tag, uint32_t size, bool* existed) override;
    void Release(int32_t id) override;
    uint32_t WriteData(int32_t id, const uint8_t* source, uint32_t length, uint32_t offset) override;
    void DataComplete(int32_t id, const SectionDescriptor& descriptor) override;
    void Resolve(int32_t id, const SectionDescriptor& descriptor) override;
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
