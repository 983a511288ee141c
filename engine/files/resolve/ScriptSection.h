// The object of section type 8: script types. Each script section becomes one ScriptType (made by the
// script manager with the section's size, reference counted by its own count) whose image block is the
// section's storage: the section's bytes are copied into it and relocated there (pointers inside the image,
// and references to other script sections' ScriptType objects through GetObject). Types are found by id
// through a weak handle, so that a type that is gone answers as absent. Resolving registers the type with
// the script manager (which checks its image and queues it for linking). The last release of a type runs
// its unload cascade; a type that goes hands its id back to this section.
//
// Main thread only. Lookups of absent ids, or of ids whose type is gone, answer null, 0 or -1. Writes beyond
// a type's image are cut to it.
#pragma once

#include "engine/core/container/HashMap.h"
#include "engine/core/container/WeakRef.h"
#include "engine/files/resolve/ResolveSection.h"

namespace qel {

class ScriptType;

class ScriptSection : public ResolveSection {
public:
    ~ScriptSection() override;

    int32_t Create(int32_t id, uint16_t tag, uint32_t size, bool* existed) override;
    void Release(int32_t id) override;
    void Discard(int32_t id) override;
    uint32_t WriteData(int32_t id, const uint8_t* source, uint32_t length, uint32_t offset) override;
    void DataComplete(int32_t id, const SectionDescriptor& descriptor) override;
    void Resolve(int32_t id, const SectionDescriptor& descriptor) override;
    void* GetObject(int32_t id) override;
    void* GetStorage(int32_t id) override;
    uint32_t GetSize(int32_t id) override;
    uint32_t GetRefCount(int32_t id) override;
    uint32_t GetRefCountIfPresent(int32_t id) override;
    int32_t FindId(int32_t id) override;

    // The script type of an id, or null when the handle no longer resolves.
    ScriptType* FindType(int32_t id);
    // The same, when the type (or a parent) carries the name symbol (0: any type); else null.
    ScriptType* FindNamedType(int32_t id, uint16_t nameSymbol);
    // Erases the id's entry, releasing its weak handle.
    void Forget(int32_t id);

private:
    static void OnTypeUnloaded(void* section, int32_t id, ScriptType* type);

    HashMap<uint32_t, WeakHandlePtr*> m_types;
};

} // namespace qel
