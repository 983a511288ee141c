// What timeline instances and the effect-key timeline need of subsystems that the engine reaches only
// through their entries: the animation graph's timeline layers and animation table, the physics proxy and
// the multibody world, cloth and hair, the player, its inventory and markup detection, the interactable's
// users, the world streaming of actors that are not born yet, substitutes and the user interface's events. The owners connect the entries at start-up; an entry that is not connected is skipped
// (a query answers false, 0, null or "missing"), so a cinematic never fails because a neighbour is absent.
// Tests install recording fakes. Main thread only.
#pragma once

#include "engine/core/math/Matrix.h"
#include "engine/core/math/Vector3.h"

#include <cstdint>

class Instance;

namespace qel {

// A timeline layer node of an instance's animation graph (two per graph, addressed by index 0 and 1, in a
// normal and an alternative set). Opaque to the timelines.
class AnimTimelineLayerNode;
class TimelinePlacement;

// Where an actor that is not born yet stands.
enum class TimelineActorPlacement : uint8_t {
    Missing, // no placement, or not an object placement with an animation: the actor is dropped
    Loading, // its stream unit is loading or its placement is still being read: the timeline waits
    Ready,   // it can be born from its placement
};

struct TimelineAnimationServices {
    // The instance has an animation component (an instance without one gets a substitute).
    bool (*hasAnimComponent)(Instance* instance) = nullptr;
    // A timeline layer node of the instance's graph (searched in the main graph, then its sub-graphs), with
    // the graph that holds it; null when the instance has no graph or no such node.
    AnimTimelineLayerNode* (*findLayer)(Instance* instance, uint32_t index, bool alternative, void** graph) =
        nullptr;
    bool (*isLayerActive)(AnimTimelineLayerNode* node) = nullptr;
    void (*bindAnimation)(AnimTimelineLayerNode* node, uint16_t animationId) = nullptr;
    void (*enableLayer)(AnimTimelineLayerNode* node, bool enabled) = nullptr;
    // Restarts the layer's state, blending in over the time given (0: at once).
    void (*restartLayer)(AnimTimelineLayerNode* node, float blendSeconds) = nullptr;
    void (*setLayerRoot)(AnimTimelineLayerNode* node, const Matrix& root) = nullptr;
    // Evaluates the layer's animation at a time in animation ticks (3000 a second).
    void (*evaluateLayer)(AnimTimelineLayerNode* node, float ticks) = nullptr;
    void (*setCameraCutFlags)(AnimTimelineLayerNode* node, uint8_t flags) = nullptr;
    void (*shiftLayerRoot)(AnimTimelineLayerNode* node, const float offset[3]) = nullptr;
    // The layer's animation stops being driven by the timeline (its place is kept).
    void (*stopLayer)(AnimTimelineLayerNode* node) = nullptr;

    // The animation table: resolves an animation reference record ({+2 u16 animation ID}, written in place;
    // 0xFFFF while the animation is not loaded), the length of an animation in 30 Hz frames, and counting
    // an animation up and down while a layer holds it.
    uint16_t (*resolveAnimation)(uint8_t* animationRef) = nullptr;
    float (*animationFrames)(uint16_t animationId) = nullptr;
    void (*addRefAnimation)(uint16_t animationId) = nullptr;
    void (*releaseAnimation)(uint16_t animationId) = nullptr;

    // The instance's graph: a named input, a restart, the interaction mode of its physics pose, and its IK
    // component reset (at take-over) and refreshed (at release).
    void (*setGraphInput)(Instance* instance, const char* name, bool value) = nullptr;
    void (*restartGraph)(Instance* instance) = nullptr;
    void (*setPoseInteractionMode)(Instance* instance, bool on) = nullptr;
    void (*resetIK)(Instance* instance) = nullptr;
    void (*refreshIK)(Instance* instance) = nullptr;
};

struct TimelineActorServices {
    // The physics proxy: present, collision on, collision switched with a reason bit (4 for timelines) and
    // refreshed.
    bool (*hasProxy)(Instance* instance) = nullptr;
    bool (*isCollisionOn)(Instance* instance) = nullptr;
    void (*switchCollision)(Instance* instance, bool on, uint32_t reason) = nullptr;
    void (*refreshProxy)(Instance* instance) = nullptr;
    // The multibody world: a body for the instance while it is controlled, and its destruction.
    void* (*createBody)(Instance* instance) = nullptr;
    void (*destroyBody)(void* body) = nullptr;
    // The rigid body's cinematic flag (0x40); clearing it puts the body back into the multibody world.
    void (*setRigidBodyCinematic)(Instance* instance, bool on) = nullptr;
    // The cloth distance of the instance's cloth component and the reset distance of its dynamic hair
    // (stored squared by them; -1 restores their defaults).
    void (*setClothDistance)(Instance* instance, float distance) = nullptr;
    void (*setHairResetDistance)(Instance* instance, float distance) = nullptr;
    // The inventory around a cinematic: before, after, and the inventory member's state restored.
    void (*inventoryPreCinematic)(Instance* instance) = nullptr;
    void (*inventoryPostCinematic)(Instance* instance) = nullptr;
    void (*restoreInventoryMember)(Instance* instance) = nullptr;
    // The object kind of the instance's object data (-1: no object data).
    int32_t (*objectKind)(Instance* instance) = nullptr;

    // Actors that are not born: where their placement stands, and their birth from it.
    TimelineActorPlacement (*actorPlacement)(uint64_t uniqueId) = nullptr;
    Instance* (*birthActor)(uint64_t uniqueId) = nullptr;
    // A substitute object born in the unit, with the unique-ID seed.
    Instance* (*birthSubstitute)(uint16_t objectId, uint32_t unitId, uint64_t seed) = nullptr;
    // Hides the instance and queues its removal.
    void (*hideAndRemove)(Instance* instance) = nullptr;
    // The instance of the n-th local player, or null.
    Instance* (*localPlayer)(uint32_t index) = nullptr;
    // The interactable of the timeline's instance (component index 18): the first user, over its interact
    // profiles, whose slot ID matches; 0 when none.
    uint64_t (*interactableUser)(Instance* timelineInstance, int32_t slotId) = nullptr;
    // The instance's effect component is started (once).
    void (*startFXComponent)(Instance* instance) = nullptr;
    // The length of the frame in milliseconds (actors animating on their own advance by it).
    uint32_t (*frameMs)() = nullptr;
    // A user-interface event ("uiplus_HUD_weapon_select_force_close").
    void (*sendUiEvent)(const char* name) = nullptr;
};

// The player as a timeline takes it over and gives it back. Every entry takes the player's instance.
struct TimelinePlayerServices {
    void (*releaseParentAttachment)(Instance* player) = nullptr;
    // Both passes over the controller's action table (every entry to state 40, then to 42).
    void (*resetActionTable)(Instance* player) = nullptr;
    void (*refreshCombatStatus)(Instance* player) = nullptr;
    void (*detachFromMarkup)(Instance* player) = nullptr;
    void (*forgetLastMarkup)(Instance* player) = nullptr;
    // The markup detection's target of a slot cleared (with its replicated target when reset is set).
    void (*clearMarkupTarget)(Instance* player, uint32_t slot, bool reset) = nullptr;
    void (*removeExtraGrappleAxe)(Instance* player) = nullptr;
    bool (*isAttachedToMarkup)(Instance* player) = nullptr;
    // The fourteen cinematic-mode named values held by the player's data, in their order (null: none).
    const char* (*cinematicModeValue)(Instance* player, uint32_t index) = nullptr;
    // The animation velocity of the last frame that the player keeps.
    bool (*lastAnimationVelocity)(Instance* player, Vector3& out) = nullptr;
    // The player's motion takes a vector (kind, space, vector, reason text).
    void (*injectVelocity)(Instance* player, int32_t kind, int32_t space, const Vector3& velocity,
                           const char* reason) = nullptr;
};

void SetTimelineAnimationServices(const TimelineAnimationServices& services);
const TimelineAnimationServices& GetTimelineAnimationServices();
void SetTimelineActorServices(const TimelineActorServices& services);
const TimelineActorServices& GetTimelineActorServices();
void SetTimelinePlayerServices(const TimelinePlayerServices& services);
const TimelinePlayerServices& GetTimelinePlayerServices();

} // namespace qel
