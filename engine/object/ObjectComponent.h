// qel::ObjectComponent: the one object component of every instance, in its fixed component slot 9. It
// carries the instance's object-type behaviour (a copy of the seven words of its type's handler record: init,
// destroy, update, type value, post-update, query, message) and the persistent object flags word that game
// code reads and writes and that is saved with the instance.
//
// Rules:
// - BindObjectType takes the seven words from the object list: a type with a handler record overwrites all
//   seven, an unknown type keeps the previous words; the type is stored in either case. SetHandlers sets
//   them directly, for behaviour that is not a registered type.
// - The save state is the 4-byte flags word. WriteSaveState on a stream without room for it does nothing
//   at all; in measure-only mode it only advances the position. ReadSaveState without 4 bytes left reads
//   nothing and answers the position the read would have needed.
// - The instance library reads the fields of this class (Instance::SendMessage, Instance::ProcessObject)
//   without linking the object library, so every virtual operation is defined here in the header.
// - The design flags are the object flags word of the instance's design data (Instance::GetDesignFlags):
//   their bit 0x2 keeps the instance out of the activation list (OF_NOT_ACTIVATED).
// - Components live in their pool (GetPool) and are made and removed through Create and Remove; the
//   deleting destructor (DestroyWithFlags) never frees pool memory.
// Main thread only.
#pragma once

#include "engine/instance/Component.h"
#include "engine/instance/ComponentPool.h"
#include "engine/object/ObjectList.h"

#include <cstdint>
#include <cstring>

namespace qel {

// A save stream as the components' save and load operations share it. A measure-only stream has no
// storage: writers only count the bytes they would write.
struct SaveStream {
    uint64_t position = 0;
    uint64_t size = 0;
    uint8_t* cursor = nullptr;
    bool measureOnly = false;
};

class ObjectComponent : public Component, public PooledComponent<ObjectComponent> {
public:
    // Object flags.
    static constexpr uint32_t OF_CREATED = 0x0001;    // set when made at birth
    static constexpr uint32_t OF_KEEP_ALIVE = 0x0004; // cleared when the object is killed
    static constexpr uint32_t OF_DESTROYED = 0x0010;  // destruction has begun
    static constexpr uint32_t OF_WORLD_STATE_REMOVAL = 0x0020;
    static constexpr uint32_t OF_NO_WORLD_STATE_REMOVAL = 0x0040; // keeps MarkDead from setting 0x0020
    static constexpr uint32_t OF_NOT_ACTIVATED = 0x0200; // copy of design flag 0x2: no activation list
    static constexpr uint32_t OF_WORLD_STATE_TRACKED = 0x0400;
    static constexpr uint32_t OF_INITIALISED = 0x0800;
    static constexpr uint32_t OF_POST_UPDATE_ALWAYS = 0x1000;
    static constexpr uint32_t OF_FROZEN = 0x2000; // no update, no object processing, no transform update
    static constexpr uint32_t OF_LATE = 0x8000;   // the late function runs

    // The message that hides (data not null) or shows (null) an instance, and sets or clears OF_FROZEN.
    static constexpr uint32_t Message_HideShow = 0x3EC04619;
    // The design flag that OF_NOT_ACTIVATED copies.
    static constexpr uint32_t DesignFlag_NotActivated = 0x2;

    ObjectComponent() = default;
    // The type goes back to 0 before the base is destroyed.
    ~ObjectComponent() override { m_objectType = 0; }

    // Writes the flags word (see the header's rules).
    virtual void WriteSaveState(SaveStream* stream) const {
        if (!stream->measureOnly) {
            if (stream->position + 4 > stream->size) {
                return;
            }
            std::memcpy(stream->cursor, &m_objectFlags, 4);
            stream->cursor += 4;
        }
        stream->position += 4;
    }
    // Reads the flags word back; answers the stream position reached (or needed, when short).
    virtual uint64_t ReadSaveState(SaveStream* stream) {
        if (stream->position + 4 > stream->size) {
            return stream->position + 4;
        }
        std::memcpy(&m_objectFlags, stream->cursor, 4);
        stream->cursor += 4;
        stream->position += 4;
        return stream->position;
    }

    // Made in the instance's slot 9 from the pool, every field zero, owned by the handle's instance; null
    // for a handle whose serial is 0. Remove (inherited) takes it off the instance in a table slot.
    static ObjectComponent* Create(uint64_t handle);

    // Copies the seven words of the type's handler record when the object list has one; stores the type in
    // any case.
    void BindObjectType(int32_t type);

    // Initialisation with the game's flags word: the object list's first global hook, the init function,
    // the second global hook (each when set, with (instance, game flags)); then OF_NOT_ACTIVATED when the
    // design flags have DesignFlag_NotActivated, and OF_INITIALISED. True.
    bool Init(uint32_t* gameFlags);
    // End of life of an initialised instance: the destroy function, then the object list's third global
    // hook (each when set, with (instance, game flags)). True.
    bool OnDestroy(uint32_t* gameFlags);
    // Clears OF_NOT_ACTIVATED when the design flags lack DesignFlag_NotActivated.
    void RefreshFlagFromObjectData();
    // Marks the instance for world-state tracking: OF_WORLD_STATE_TRACKED, then (with an owning instance)
    // Instance::MarkWorldState on it. It attaches, detaches and walks nothing else.
    void MarkHierarchyChanged();

    // Sets OF_WORLD_STATE_REMOVAL unless OF_NO_WORLD_STATE_REMOVAL is set.
    void MarkDead() {
        if ((m_objectFlags & OF_NO_WORLD_STATE_REMOVAL) == 0) {
            m_objectFlags |= OF_WORLD_STATE_REMOVAL;
        }
    }

    const ObjectTypeHandlers& GetHandlers() const { return m_handlers; }
    void SetHandlers(const ObjectTypeHandlers& handlers) { m_handlers = handlers; }
    int32_t GetObjectType() const { return m_objectType; }
    uint32_t GetObjectFlags() const { return m_objectFlags; }
    void SetObjectFlags(uint32_t flags) { m_objectFlags = flags; }
    void AddObjectFlags(uint32_t bits) { m_objectFlags |= bits; }
    void ClearObjectFlags(uint32_t bits) { m_objectFlags &= ~bits; }
    ObjectInstanceFunction GetLateFunction() const { return m_late; }
    void SetLateFunction(ObjectInstanceFunction function) { m_late = function; }

private:
    ObjectTypeHandlers m_handlers;
    int32_t m_objectType = 0;
    uint32_t m_objectFlags = 0;
    ObjectInstanceFunction m_late = nullptr;
};

} // namespace qel
