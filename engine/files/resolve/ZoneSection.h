// The object of section type 14: zones. Each zone section is one block of the section's size from the
// default heap allocator whose first pointer (relocated) leads to the zone record. Resolving fixes up the
// collision, marker, markup and cell blocks of the record against its skeleton and, for zones of kind
// "object" or "unit", activates the zone through the object subsystem; the last release deactivates it,
// deletes the collision shapes the zone built and frees the block.
//
// Layouts read here (offsets in bytes, pointers are 64-bit and relocated):
//   zone record: +0x10 kind (component-type name hash), +0x38 u32 block count, +0x40 blocks of 16 bytes
//     {u32 kind, u32 entry count, pointer to entries}, +0x78 skeleton pointer (null for none);
//   entry (112 bytes): 4x4 float transform at +0 (translation in the row at +48), u32 values at +64 and +68,
//     target pointer at +96;
//   skeleton: +0x00 pointer to {u32 bone count, pointer at +8 to bones of 32 bytes: float x, y, z, w
//     position, i32 parent index at +16}, +0x28 u16 bone-id count, +0x30 pointer to {u16 id, u16 index};
//   collision target: +0 u32 flag, +4 float scaled by 0.000001 unless the flag is set, +8 pointer back to
//     the entry, +16 i32 bone id (becomes the bone index), +20 u32 geometry kind (collisiongeom), +32 float4
//     position, +48 float4 orientation (quaternion; Euler angles x, y, z for markers), +64 float4 dimensions
//     (box half extents, capsule radius and length, sphere radius and its square);
//   markup target: +0 and +4 the two values copied from the entry's +64 and +68, +8 byte bone index,
//     +16 u32 point count, +24 pointer to points of 16 bytes (float x, y, z, w);
//   cell target: +0 u32 written from the entry's +68.
// Every structure the fix-ups read or write must lie inside the zone's own block; anything else is left
// alone, so broken data never write outside the section.
//
// Main thread only. The object and collision subsystems install the hooks at start-up; unset hooks are
// skipped (no activation, no collision shapes).
#pragma once

#include "engine/core/container/Array.h"
#include "engine/core/container/HashMap.h"
#include "engine/files/resolve/ResolveSection.h"

namespace qel {

struct ZoneSectionHooks {
    void (*activateObjectZone)(const uint8_t* zoneRecord) = nullptr;
    void (*deactivateObjectZone)(uint32_t zoneId) = nullptr;
    // A collision shape for a "collisiongeom" target, or null; destroyed through destroyCollisionShape.
    void* (*buildCollisionShape)(const void* description) = nullptr;
    void (*destroyCollisionShape)(void* shape) = nullptr;
};

class ZoneSection : public ResolveSection {
public:
    static constexpr uint32_t EntrySize = 112;
    static constexpr uint32_t BoneSize = 32;
    static constexpr uint16_t State_Created = 1;
    static constexpr uint16_t State_Resolved = 2;

    struct Zone {
        int32_t id;
        uint32_t count;
        int32_t mappedId;
        uint16_t tag;
        uint16_t state;
        uint32_t size;
        uint8_t* data;
        bool activated;
        uint32_t activatedZoneId;
        Array<void*> ownedObjects;
        Array<void*> secondList;
    };

    ~ZoneSection() override;

    static void SetHooks(const ZoneSectionHooks& hooks);
    static const ZoneSectionHooks& GetHooks();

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

    // 0 when the zone has no record, 1 while it is created but not resolved, 2 otherwise.
    uint32_t GetZoneState(int32_t zoneId);
    // The collision shapes the zone built (for the collision code and tests).
    const Array<void*>* GetOwnedObjects(int32_t zoneId);

private:
    Zone* Find(int32_t id) const;
    void Destroy(Zone* zone);

    HashMap<uint32_t, Zone*> m_zones;
};

} // namespace qel
