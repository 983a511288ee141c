// The section-type interface: one singleton object per section type creates, fills, resolves, looks up and
// releases every object of that type, keyed by the object's 24-bit id (-1 for none). The section loader
// reaches an object only through these operations, dispatched by one index into the section-type table.
//
// The table has 16 entries, filled once at start-up on the main thread and read without locks afterwards;
// its objects live until the process ends. A section class that needs a lock takes it inside its object.
// Types 0, 3 and 13 have no object; a type of 16 or more lies outside the table and is refused.
#pragma once

#include "engine/files/resolve/SectionDescriptor.h"

#include <cstdint>

namespace qel {

// A section reference: kind 1 when filled, 0 when empty. Creation passes the descriptor and the locator,
// the release operations the key.
struct SectionReference {
    uint32_t kind;
    uint32_t key;
    const SectionDescriptorAndLocator* section;
};

class ResolveSection {
public:
    virtual ~ResolveSection();

    // Creates the object of the id with `size` bytes of storage; an existing id gains one reference and sets
    // *existed. Answers the handle under which the object is known, -1 when it could not be created.
    virtual int32_t Create(int32_t id, uint16_t tag, uint32_t size, bool* existed);
    virtual int32_t CreateTyped(int32_t id, uint32_t resourceType, uint16_t tag, uint32_t size,
                                bool* existed);
    // The loader always enters here.
    virtual int32_t CreateFromDescriptor(const SectionReference& reference, int32_t id, uint32_t resourceType,
                                         uint16_t tag, uint32_t size, bool* existed);
    // Fresh storage for a live object whose data are read again; sets *refused when not supported.
    virtual int32_t Recreate(int32_t id, uint16_t tag, uint32_t size, bool* refused);
    virtual void Reallocate(int32_t id, const SectionDescriptor& descriptor);
    // Drops one reference; at zero destroys the object and frees its storage.
    virtual void Release(int32_t id);
    virtual void ReleaseSection(const SectionReference& reference, int32_t id);
    virtual int32_t ReleaseForReuse(const SectionReference& reference, int32_t id);
    // Copies `length` bytes of section data to `offset` in the storage; answers the bytes taken.
    virtual uint32_t WriteData(int32_t id, const uint8_t* source, uint32_t length, uint32_t offset) = 0;
    // All data and relocations of the section are in place.
    virtual void DataComplete(int32_t id, const SectionDescriptor& descriptor) = 0;
    // Drops a reference of an object whose load was abandoned.
    virtual void Discard(int32_t id);
    virtual void DiscardSection(const SectionReference& reference, int32_t id);
    // Turns loaded data into the live object once every section of the requesting file is loaded.
    virtual void Resolve(int32_t id, const SectionDescriptor& descriptor);
    virtual void Activate(int32_t id);
    // Descriptor predicates: the section holds a render-device resource / a sampled one (render resources).
    virtual bool HoldsRenderResource(const SectionDescriptor& descriptor);
    virtual bool HoldsSampledResource(const SectionDescriptor& descriptor);
    // The live object of the id, or null.
    virtual void* GetObject(int32_t id) = 0;
    // Base address of the id's storage; relocations are applied against it.
    virtual void* GetStorage(int32_t id);
    // Byte size of the id's storage; 0 when the class does not know it.
    virtual uint32_t GetSize(int32_t id) = 0;
    virtual uint32_t GetRefCount(int32_t id) = 0;
    virtual uint32_t GetRefCountIfPresent(int32_t id) = 0;
    virtual uint32_t GetTag(int32_t id);
    // The handle of the id when it exists, else -1.
    virtual int32_t FindId(int32_t id) = 0;
    virtual void SetOwner(int32_t id, void* owner);
    // When the id exists with a nonzero count: adds one reference and answers true.
    virtual bool TryAddRef(int32_t id);
};

// Stores a section object at its type's index (start-up only); false for a type outside the table.
bool RegisterSectionType(uint32_t sectionType, ResolveSection* section);
// The object of a section type, null when the type has none or lies outside the table.
ResolveSection* GetSectionType(uint32_t sectionType);

} // namespace qel
