// InstanceBirthParams: what a new instance is born from (which object, action graph or timeline, in which
// stream unit, where, under which unique ID, from which source instance or placement record), and birth
// itself: InstanceBirthParams::Birth for objects, InstanceBirthParams::BirthPlacementInstance for
// action-graph and timeline placements. Birth takes a slot of the instance table, fills the record, gives
// the instance its handle, unique ID and core components and either initialises it at once or leaves it
// waiting for initialisation.
//
// Rules:
// - Birth answers null without touching the table, the zone manager or the source when the stream unit is
//   queued for unloading, when no positive unit is known, or when the table is full.
// - Unique IDs are derived with Instance::Combine from the source's unique ID and the placement key (or
//   from the unit and the zone-item GID), so every peer and every reload derives the same one.
// - A source handle that is no longer live counts as no source.
// - ObjectInstanceBirthParams owns its saved-state block (copied deeply by Clone, freed by the destructor).
//   A block is checked against the bytes it was given before it is kept: a block whose size, message or
//   state lengths run past its end is refused with a message through the fatal path and not kept.
// - The services of neighbouring subsystems that birth and initialisation call (stream units, the
//   placement queue, co-op, world state, action graphs, timelines, physics, scripts) are reached through
//   InstanceBirthServices; a service that is not connected is skipped (queries answer false or 0).
// Main thread (and the placement queue's processing, which runs there too).
#pragma once

#include "engine/core/math/Matrix.h"
#include "engine/core/math/Vector3.h"

#include <cstddef>
#include <cstdint>

class Instance;
class InstanceBirthParams;

namespace qel {
class ObjectZone;
class ObjectZoneRef;
} // namespace qel

// The saved-state block of a saved or replicated instance (little-endian memory image).
namespace InstanceSavedState {
constexpr uint32_t Header = 0x00;        // bits 8 to 31: size of the block in 32-bit words
constexpr uint32_t Unit = 0x08;          // stream unit of the instance
constexpr uint32_t MessageLength = 0x10; // bytes of the message payload
constexpr uint32_t StateLength = 0x14;   // bytes of the instance-state stream
constexpr uint32_t UniqueId = 0x18;
constexpr uint32_t Presence = 0x20; // bit 1 position present, bit 2 rotation present
constexpr uint32_t Vectors = 0x24;  // position (3 floats) when present, then rotation (3 floats) when present
constexpr uint8_t PositionPresent = 0x2;
constexpr uint8_t RotationPresent = 0x4;
// The message that delivers the block's payload to the restored instance.
constexpr uint32_t RestoreMessage = 0x8dba43b4;
// The data block of that message: the payload bytes.
struct Payload {
    const uint8_t* data;
    uint32_t size;
};
} // namespace InstanceSavedState

// Fields of the design data that birth reads beside the zone record's own.
namespace InstanceDesignData {
// Object data (the zone record's 0x44-byte block).
constexpr uint32_t ObjectScale = 0x00;          // f32 scale factor
constexpr uint32_t ObjectActivationNear = 0x04; // i32 stay-active distance (0 with the next: no pair)
constexpr uint32_t ObjectActivationFar = 0x08;  // i32 become-active distance
constexpr uint32_t ObjectClass = 0x0C;          // i32 update class, 0 none
// Placement override record.
constexpr uint32_t OverrideFlags = 0x24;          // bit 0 object flag B, bit 1 persistence given, bit 2
                                                  // persistent, bit 3 object-component flag 0x40
constexpr uint32_t OverrideActivationNear = 0x28; // i32 (0 with the next: no pair)
constexpr uint32_t OverrideActivationFar = 0x2C;
constexpr uint32_t OverrideClass = 0x30; // i32 update class, 0 none
constexpr uint32_t OverrideResident = 0x34; // byte
constexpr uint32_t OverrideReplicate = 0x35; // byte
// Placement records (112-byte component records): the zone-item GID, the placement key and the override
// record (or, in "timeline" and "actiongraphs" lists, the placement's data).
constexpr uint32_t PlacementGid = 64;
constexpr uint32_t PlacementKey = 88;
constexpr uint32_t PlacementDescriptor = 96;
} // namespace InstanceDesignData

// The neighbour services of birth and initialisation; each is connected by its subsystem at start-up.
struct InstanceBirthServices {
    // World streaming.
    bool (*isUnitQueuedForUnload)(int32_t unit) = nullptr;
    bool (*getUnitOrigin)(int32_t unit, qel::Vector3* origin) = nullptr;
    void (*addInstanceWithoutPlacement)(int32_t unit, uint64_t handle) = nullptr;
    bool (*isRegisteredWithStreamLayers)(const Instance* instance) = nullptr;
    // Files the instance under the unit (its stream component's current unit, made when missing).
    void (*moveToStreamUnit)(Instance* instance, int32_t unit) = nullptr;
    void (*createStreamLayerComponent)(Instance* instance) = nullptr;
    // The placement filter and queue: the record is taken (true) or refused (false).
    bool (*queuePlacementChild)(Instance* source, const uint8_t* record, int32_t unit, int32_t ownUnit,
                                const qel::Vector3& scale, bool initialiseAtOnce) = nullptr;
    void (*queuePlacementBirth)(const InstanceBirthParams& params) = nullptr;
    void (*announceActionGraphPlacements)(Instance* source, uint32_t count) = nullptr;
    void (*actionGraphPlacementBorn)(Instance* source) = nullptr;
    void (*registerPlacements)(Instance* instance) = nullptr;
    void (*streamLayersLive)(Instance* instance) = nullptr;
    void (*registerStreamLayers)(Instance* instance) = nullptr;
    // Co-op: a session whose network manager is not in its state 2.
    bool (*isCoopSessionActive)() = nullptr;
    void (*createNetInstance)(Instance* instance, uint8_t options) = nullptr;
    // World state.
    bool (*isDestroyedForGood)(uint64_t uniqueId) = nullptr;
    void (*deadChildSkipped)(Instance* parent, uint64_t childUniqueId) = nullptr;
    void (*registerWorldState)(Instance* instance) = nullptr;
    void (*uniqueIdRestored)(uint64_t uniqueId) = nullptr;
    // The game notifier.
    void (*instanceBirthStarting)(Instance* instance) = nullptr;
    void (*instanceBorn)(Instance* instance, const InstanceBirthParams& params) = nullptr;
    // Physics and collision: the birth-time set-up (collision data, rigid body, attach, dead-children and
    // cell-group components) and the collision re-enable of a restored instance.
    void (*setupPhysics)(Instance* instance, const qel::Vector3& scale, const InstanceBirthParams& params) =
        nullptr;
    void (*reenableCollision)(Instance* instance) = nullptr;
    // Action graphs, timelines, scripts, the player.
    void (*registerActionGraphs)(Instance* instance, uint64_t uniqueId) = nullptr;
    void (*uniqueIdLive)(uint64_t uniqueId) = nullptr;
    void (*createActionGraphInstance)(Instance* instance, const void* graph, uint8_t flags) = nullptr;
    void (*createTimelinePlacement)(Instance* instance, const void* timelineData) = nullptr;
    void (*createScriptComponent)(Instance* instance, void* scriptObject) = nullptr;
    void (*retainScriptObject)(void* scriptObject) = nullptr;
    void (*releaseScriptObject)(void* scriptObject) = nullptr;
    void (*setupPlayer)(Instance* instance, const void* playerData) = nullptr;
    // Runs a dependent birth record of the instance-state stream (world state); answers the bytes it read,
    // 0 when it cannot.
    uint32_t (*readDependentBirth)(Instance* instance, const uint8_t* data, uint32_t size) = nullptr;
};
void SetInstanceBirthServices(const InstanceBirthServices& services);
const InstanceBirthServices& GetInstanceBirthServices();

class InstanceBirthParams {
public:
    enum Kind : uint32_t {
        KIND_ACTION_GRAPH = 1,
        KIND_OBJECT = 2,
        KIND_TIMELINE = 3,
    };
    static constexpr uint8_t BF_COPIED = 0x1;
    static constexpr uint8_t BF_NO_HOLD = 0x2;
    static constexpr uint8_t BF_NO_HOLD_2 = 0x4;
    static constexpr uint8_t BF_UNIQUE_ID = 0x8;
    static constexpr uint8_t BF_POSITION = 0x10;
    static constexpr uint8_t BF_ROTATION = 0x20;
    static constexpr uint8_t BF_SCALE = 0x40;
    static constexpr uint8_t BF_MATRIX = 0x80;
    static constexpr uint8_t EF_ROOT_MATRIX = 0x1;

    virtual ~InstanceBirthParams() = default;
    // A heap copy of the same kind.
    virtual InstanceBirthParams* Clone() const = 0;

    // Object birth (kind 2); null for other kinds and for the refusals of the header.
    Instance* Birth();
    // Birth of an action-graph (kind 1) or timeline (kind 3) placement instance; null for kind 2.
    Instance* BirthPlacementInstance();

    // The initial transform: saved state (unless ignored), the position and rotation flags, the matrix,
    // the live source, else zero; position and rotation separately.
    void GetTransform(qel::Vector3* position, qel::Vector3* rotation, bool ignoreSavedState) const;
    // Combine (the live source's unique ID or 0, the placement key) with a placement record, else
    // Combine (unitId, gid).
    void ComputeUniqueID(uint64_t* out, int32_t unitId, uint32_t gid) const;
    // The saved-state block's unique ID for an object birth with a block, else ComputeUniqueID.
    void GetUniqueID(uint64_t* out, int32_t unitId, uint32_t gid) const;
    void GetUniqueID(uint64_t* out) const { GetUniqueID(out, ownUnitId, gid); }
    // gid, or the next zone-item GID when it is 0.
    uint32_t GetGID() const;

    void SetRootMatrix(const qel::Matrix& matrix);
    void SetUniqueID(uint64_t id);

    uint32_t GetKind() const { return kind; }
    // The live source instance, or null.
    Instance* GetSource() const;
    // The placement key of the placement record (0 without one).
    uint64_t GetPlacementKey() const;

    uint8_t netFlags = 0;
    uint64_t reserved0 = 0;
    const uint8_t* placementRecord = nullptr;
    const void* reserved1 = nullptr;
    uint32_t kind;
    uint64_t sourceHandle = 0;
    uint32_t gid = 0;
    int32_t unitId = -1;
    int32_t ownUnitId = -1;
    uint8_t birthFlags = 0;
    uint8_t extraFlags = 0;
    uint64_t uniqueId = 0;
    qel::Vector3 position;
    qel::Vector3 rotation;
    qel::Vector3 scale{1.0f, 1.0f, 1.0f, 0.0f};
    qel::Matrix transformMatrix;
    qel::Matrix rootMatrix;

protected:
    explicit InstanceBirthParams(uint32_t birthKind) : kind(birthKind) {}
    InstanceBirthParams(const InstanceBirthParams&) = default;
    InstanceBirthParams& operator=(const InstanceBirthParams&) = default;
};

class ObjectInstanceBirthParams : public InstanceBirthParams {
public:
    static constexpr uint8_t OBF_NET_OPTION = 0x1;
    static constexpr uint8_t OBF_BIRTH_FLAG = 0x2;
    static constexpr uint8_t OBF_NO_HOLD = 0x4;
    static constexpr uint8_t OBF_COPIED = 0x8;

    ObjectInstanceBirthParams(uint32_t objectId, int32_t unit);
    // objectId from the override record's zone ID.
    ObjectInstanceBirthParams(const uint8_t* overrideRecord, int32_t unit);
    ObjectInstanceBirthParams(const ObjectInstanceBirthParams& other);
    ObjectInstanceBirthParams& operator=(const ObjectInstanceBirthParams& other);
    ~ObjectInstanceBirthParams() override;
    InstanceBirthParams* Clone() const override { return new ObjectInstanceBirthParams(*this); }

    void SetPosition(const qel::Vector3& value);
    void SetRotation(const qel::Vector3& value);
    void SetScale(const qel::Vector3& value);
    void SetMatrix(const qel::Matrix& matrix);
    void SetPlacement(uint32_t placementGid, const uint8_t* record);
    // Frees the current block and keeps a copy of the given one (null: none). The block must lie in the
    // given bytes; one whose size or lengths run past them is refused through the fatal path (false).
    bool SetSavedState(const uint8_t* block, size_t bytes);
    const uint8_t* GetSavedState() const { return savedState; }
    size_t GetSavedStateSize() const { return savedStateSize; }
    // Keeps a new reference to the script object (the previous one released).
    void SetScriptObject(void* object);
    void* GetScriptObject() const { return scriptObject; }

    // Saved-state block fields (the block is known to be whole).
    int32_t GetSavedUnit() const;
    uint64_t GetSavedUniqueID() const;
    uint32_t GetSavedMessageLength() const;
    uint32_t GetSavedStateLength() const;
    const uint8_t* GetSavedMessage() const;
    const uint8_t* GetSavedStateStream() const;

    const uint8_t* overrideRecord = nullptr;
    uint32_t objectId = 0;
    uint8_t objectFlags = 0;
    uint32_t reserved2 = 0;
    uint32_t reserved3 = 0;
    qel::Vector3 reservedVector;

private:
    void CopyFrom(const ObjectInstanceBirthParams& other);
    void FreeOwned();

    uint8_t* savedState = nullptr;
    size_t savedStateSize = 0;
    void* scriptObject = nullptr;
};

class ActionGraphPlacementBirthParams : public InstanceBirthParams {
public:
    ActionGraphPlacementBirthParams() : InstanceBirthParams(KIND_ACTION_GRAPH) {}
    InstanceBirthParams* Clone() const override { return new ActionGraphPlacementBirthParams(*this); }

    // The placement's data (its first byte is the action-graph flag byte, its pointer at +8 the graph).
    const uint8_t* placementData = nullptr;
    const void* graph = nullptr;
};

class TimelineInstanceBirthParams : public InstanceBirthParams {
public:
    TimelineInstanceBirthParams() : InstanceBirthParams(KIND_TIMELINE) {}
    InstanceBirthParams* Clone() const override { return new TimelineInstanceBirthParams(*this); }
};
