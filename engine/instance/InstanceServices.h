// The neighbouring services that the instance services call: hiding, the stream component, the physics
// pose, effects, sounds, lights, model values and the action-graph actor links. Each subsystem installs its
// functions at start-up; a function that is not installed is skipped (queries answer null, 0 or false), so
// an instance service never fails because a neighbour is absent. Tests install recording fakes.
#pragma once

#include "engine/core/math/Matrix.h"
#include "engine/core/math/Quat.h"
#include "engine/core/math/Vector3.h"

#include <cstdint>

class Instance;
class NetInstance;
class CameraComponent;
namespace qel {
class SortedIDTable;
class StreamComponent;
class FXComponent;
struct HPrim;
} // namespace qel

// The parameter block that a response runs with: zeros, or a position with the position flag set.
struct InstanceResponseParams {
    static constexpr uint32_t Flag_Position = 0x10;
    uint8_t bytes[144] = {};
    uint32_t flags = 0;
    qel::Vector3 position;
};

// Which lights a light-control action addresses: a light group (1 to 20) or a light reference.
struct InstanceLightTarget {
    uint8_t kind = 0; // 0 light group, 1 light reference
    uint16_t group = 0;
    uint16_t reference[2] = {};
};

// An animation event that carries a response (the animation graph's event callback, code 4): the response
// type (0 sound action, 1 effect or script call, 2 action, 3 graphics command, 4 named action), its data,
// and the two values passed on to a sound action: where it plays (null: at its attach point) and whether
// the animation is mirrored.
struct InstanceAnimEventRecord {
    int32_t type = 0;
    const uint8_t* data = nullptr;
    const qel::Vector3* position = nullptr;
    uint8_t mirrored = 0;
};

// What a loaded stream layer of the object adds to the instance, in the order it is added and removed.
enum class InstanceLayerContent : uint32_t {
    DrawableModels, // the drawable component's layer models
    MeshInstances,  // the mesh-instance component (made when the layer has meshes and the instance none)
    Markup,
    CoverPoints,
    SpawnPoints,
    Lights,
    StreamStates,  // stream-state records
    PhysicsJoints, // physics joints and attachments
    Effects,
    Count
};

struct InstanceServiceHooks {
    // Hiding: the drawable component's hidden flag (hidden: set it and clear the visible flags; shown: clear
    // it and restore the display), the light component's lights, the collision component's enabling and
    // its flag 0x1.
    void (*setDrawableHidden)(Instance* instance, bool hidden) = nullptr;
    void (*switchLights)(Instance* instance, bool on) = nullptr;
    void (*setCollisionEnabled)(Instance* instance, bool enabled) = nullptr;
    bool (*isDrawableHidden)(const Instance* instance) = nullptr;
    bool (*isCollisionFlagSet)(const Instance* instance) = nullptr;

    // The stream component: its flags word, its creation (told the old unit), moving the instance to a unit,
    // and making a unit its current one (the old one its previous; replicated data marked changed).
    static constexpr uint32_t StreamFlag_UnitLocked = 0x8;
    uint32_t (*streamFlags)(const qel::StreamComponent* component) = nullptr;
    qel::StreamComponent* (*createStreamComponent)(Instance* instance, uint32_t oldUnit) = nullptr;
    void (*streamMoveInstance)(qel::StreamComponent* component, Instance* instance, uint32_t unit) = nullptr;
    void (*streamSetCurrentUnit)(qel::StreamComponent* component, uint32_t unit) = nullptr;

    // The animation component's physics pose.
    void (*startPhysicsPose)(Instance* instance, const void* poseData, float blend, bool option) = nullptr;
    void (*endPhysicsPose)(Instance* instance, const void* poseData, float blend) = nullptr;

    // Effects: the event-response list of the instance's effect data (null: no effect data or no list),
    // starting an effect on the instance and applying a graphics command.
    const uint8_t* (*eventResponseList)(const Instance* instance) = nullptr;
    void (*startEffect)(Instance* instance, const void* effect, const InstanceResponseParams& params) = nullptr;
    void (*applyGraphicsCommand)(Instance* instance, const void* command) = nullptr;

    // Sounds. A play is an opaque handle, null when the post failed.
    void* (*soundGameObject)(const void* spec, Instance* instance) = nullptr;
    void (*placeGameObject)(void* gameObject, const qel::Vector3& position) = nullptr;
    void (*placeGameObjectAtAttach)(void* gameObject, Instance* instance, uint8_t attachMode, int16_t bone) = nullptr;
    void (*setSwitchFromTable)(void* gameObject, uint32_t tableIndex, uint32_t value) = nullptr;
    void* (*postEvent)(void* gameObject, uint32_t eventId, uint32_t flags) = nullptr;
    void* (*postGlobalEvent)(uint32_t eventId, uint32_t flags) = nullptr;
    void (*setSyncSound)(Instance* instance, void* play) = nullptr;
    // The bark component plays the line described at `line`; false when the instance has none.
    bool (*playBarkLine)(Instance* instance, const uint8_t* line) = nullptr;
    void (*setSwitch)(Instance* instance, uint32_t group, uint32_t state) = nullptr;
    void (*setRTPC)(void* gameObject, uint32_t parameter, float value) = nullptr;
    void (*setGlobalRTPC)(uint32_t parameter, float value) = nullptr;
    // The skeletal sound component's slot and list operations; false when the instance has none.
    bool (*hasSkeletalSound)(Instance* instance) = nullptr;
    void (*skeletalSlot)(Instance* instance, int32_t slot, uint8_t mode) = nullptr;
    void (*skeletalList)(Instance* instance, const uint8_t* block, uint8_t mode) = nullptr;

    // The per-instance value of the main model instance of the first drawable; false when the instance has
    // no drawable component, first drawable or model instance.
    bool (*setModelInstanceValue)(Instance* instance, float value) = nullptr;
    // The instance that the animation component links under (or binds to) the actor index; null without an
    // animation component or such an instance.
    Instance* (*actorInstance)(Instance* instance, int32_t actorIndex) = nullptr;

    // The light manager.
    void (*lightSwitch)(const InstanceLightTarget& target, uint8_t mode, float blendSeconds) = nullptr;
    void (*lightValue)(const InstanceLightTarget& target, uint32_t which, float value, float blendSeconds) = nullptr;
    // The three bytes of a light-control named action, for the light registered under the unique ID (false:
    // no such light or no render light).
    bool (*lightSetBytes)(uint64_t uniqueId, uint8_t a, uint8_t b, uint8_t c) = nullptr;
    // Whether the instance has a timeline placement component.
    bool (*hasTimelinePlacement)(const Instance* instance) = nullptr;
    // The timeline placement component: its state machine fires an output (hash, value type code, value).
    bool (*fireTimelineOutput)(Instance* instance, uint32_t outputHash, uint32_t typeCode, const uint8_t* value) = nullptr;
    // The timeline animation key: plays it on the placement's timeline instance at the start time.
    void (*playTimelineAnimation)(Instance* instance, const uint8_t* key, float startTime) = nullptr;

    // Animation events: the collision component's three switch values (false without a collision
    // component), the script-side action of an ID and a fixed script method of a script object.
    bool (*collisionSwitchValues)(const Instance* instance, uint32_t values[3]) = nullptr;
    void (*runScriptAction)(uint32_t actionId) = nullptr;
    void (*callScriptFixedMethod)(void* scriptObject, int16_t value) = nullptr;

    // Collision changes: the AI planner refreshes the instance's obstacles (instances with
    // IF_PLANNER_OBSTACLE), and the collision component hands its navigation shape to the navigation.
    void (*refreshPlannerObstacles)(Instance* instance) = nullptr;
    void (*handNavigationShape)(Instance* instance) = nullptr;

    // A loaded stream layer's contributions (the layer's table of component lists) and their removal.
    static constexpr uint32_t LayerContentCount = uint32_t(InstanceLayerContent::Count);
    void (*addLayerContent[LayerContentCount])(Instance* instance, const qel::SortedIDTable& layer) = {};
    void (*removeLayerContent[LayerContentCount])(Instance* instance, const qel::SortedIDTable& layer) = {};
    // Cancels the queued birth of a placement child (false: none was queued).
    bool (*cancelPlacement)(uint64_t uniqueId) = nullptr;

    // Look-ups: a placement record's name (null or "" when it has none), the network instance registered
    // under a unique ID, and the camera manager's camera component of a handle (made when asked) with its
    // teleported flag.
    const char* (*placementName)(const void* placementRecord) = nullptr;
    NetInstance* (*findNetInstance)(uint64_t uniqueId) = nullptr;
    CameraComponent* (*cameraComponent)(uint64_t handle, bool create) = nullptr;
    void (*setCameraTeleported)(CameraComponent* camera) = nullptr;
    bool (*wasCameraTeleported)(const CameraComponent* camera) = nullptr;
    // The water volume component's half size and box; false without one.
    bool (*waterVolumeBounds)(const Instance* instance, qel::Vector3* halfExtents, qel::Matrix* box) = nullptr;
    // The non-player character's movement (NpcComponent::UpdateMovement).
    void (*refreshNpcMovement)(Instance* instance) = nullptr;
    // The dynamic state of the physics and animation helpers, in this order: the helper told to reset with
    // 0, the one given its flag 1, the simulation reset and the bone springs' reset. Each skips an instance
    // without its component.
    void (*resetHelperWithZero)(Instance* instance) = nullptr;
    void (*setHelperResetFlag)(Instance* instance) = nullptr;
    void (*resetSimulation)(Instance* instance) = nullptr;
    void (*resetBoneSprings)(Instance* instance) = nullptr;

    // ---- The instance utility functions (Instance_Utility.cpp) ----------------------------------------
    // The sense point of the instance's sensible component (its target point); false without one.
    bool (*senseTargetPoint)(const Instance* instance, qel::Vector3* out) = nullptr;
    // The bone index of the aim bone that a player instance's player object keeps; negative without one.
    int32_t (*playerAimBone)(const Instance* instance) = nullptr;
    // The effect manager makes the instance's effect component from the object's effect data (slot 4);
    // null when it cannot.
    qel::FXComponent* (*createEffectsComponent)(Instance* instance) = nullptr;
    // The collision component's switch-off: instance flag 0x2000000 set and its collision objects' flags
    // refreshed.
    void (*collisionSetFlagAndRefresh)(Instance* instance) = nullptr;
    // The collide mode of every collision primitive of the collision component (mode, two further values);
    // its answer is passed on.
    bool (*setCollideModes)(Instance* instance, int32_t mode, int32_t second, int32_t third) = nullptr;
    // The collide-mode byte of a collision primitive (0 for types that have none).
    int32_t (*primitiveCollideMode)(const qel::HPrim* primitive) = nullptr;
    // The body of the instance's rigid-body component: whether there is one, waking it, writing its linear
    // and angular velocity, and its velocity at a world point (false without a body).
    bool (*hasRigidBody)(const Instance* instance) = nullptr;
    void (*wakeRigidBody)(Instance* instance) = nullptr;
    void (*setRigidBodyLinearVelocity)(Instance* instance, const qel::Vector3& velocity) = nullptr;
    void (*setRigidBodyAngularVelocity)(Instance* instance, const qel::Vector3& velocity) = nullptr;
    bool (*rigidBodyVelocityAtPoint)(const Instance* instance, const qel::Vector3& point, qel::Vector3* out) = nullptr;
    void (*setRigidBodyOrientation)(Instance* instance, const qel::Quat& rotation) = nullptr;
    // The player component of the instance takes the facing of the instance's new rotation.
    void (*playerTakeFacing)(Instance* instance) = nullptr;
    // ---- end of the instance utility functions ---------------------------------------------------------
};
void SetInstanceServiceHooks(const InstanceServiceHooks& hooks);
const InstanceServiceHooks& GetInstanceServiceHooks();
