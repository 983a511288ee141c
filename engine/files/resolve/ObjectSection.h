// The object of section type 11: named data objects. Each object is a record of the object table (kept by
// the object subsystem) with data of the section's size from the default heap allocator, their leading 48
// bytes cleared. Resolving names and registers the object; activating hands its data to the object manager;
// the last release destroys the object (a resolved one is first taken back from the object manager).
//
// Main thread only. The object subsystem installs the hooks at start-up; without them nothing can be
// created and lookups find nothing. Writes beyond the data are cut to it.
#pragma once

#include "engine/files/resolve/ResolveSection.h"

namespace qel {

struct ObjectRecord;

struct ObjectSectionHooks {
    ObjectRecord* (*create)(uint32_t id) = nullptr;
    ObjectRecord* (*find)(uint32_t id) = nullptr;
    void (*remove)(uint32_t id) = nullptr;
    // Names the record from the object list and registers it (its named slot).
    void (*setUp)(ObjectRecord* record) = nullptr;
    // Clears the named slot that holds the record.
    void (*unregister)(ObjectRecord* record) = nullptr;
    void (*takeObjectData)(ObjectRecord* record) = nullptr;
    void (*releaseObjectData)(ObjectRecord* record) = nullptr;
};

class ObjectSection : public ResolveSection {
public:
    static constexpr uint16_t State_Created = 1;
    static constexpr uint16_t State_Resolved = 2;

    static void SetHooks(const ObjectSectionHooks& hooks);
    static const ObjectSectionHooks& GetHooks();

    int32_t Create(int32_t id, uint16_t tag, uint32_t size, bool* existed) override;
    void Release(int32_t id) override;
    uint32_t WriteData(int32_t id, const uint8_t* source, uint32_t length, uint32_t offset) override;
    void DataComplete(int32_t id, const SectionDescriptor& descriptor) override;
    void Resolve(int32_t id, const SectionDescriptor& descriptor) override;
    void Activate(int32_t id) override;
    void* GetObject(int32_t id) override;
    uint32_t GetSize(int32_t id) override;
    uint32_t GetRefCount(int32_t id) override;
    uint32_t GetRefCountIfPresent(int32_t id) override;
    int32_t FindId(int32_t id) override;
    void SetOwner(int32_t id, void* owner) override;

private:
    static ObjectRecord* Find(int32_t id);
};

} // namespace qel
