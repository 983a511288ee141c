// Instance: one placed or spawned object of the world, living in a slot of the InstanceArray. Code keeps
// 64-bit handles (and unique IDs for what must survive saves and peers) and resolves them each time.
//
// The record holds its unique ID and handle, its two flag words, its component slots and the object zone
// that gives it its design data. stateFlags is read and set from job workers and is changed only with
// atomic read-modify-write operations (the lifecycle field by a compare-exchange loop that keeps the other
// bits); flags, the component slots and the rest of the record are main-thread data. Look-ups answer null
// for 0, out-of-range, stale or unknown values and never fail loudly.
//
// Component slots hold each component as a pointer to its own class (stored and read with that class:
// SetComponent<T>, GetComponent...<T>), so the accessors work on classes that are only declared. Every
// typed accessor below is one line over the three accessor forms:
//   by handle    the handle must be live and carry a serial that is not 0, then the slot is read;
//   validated    the instance's own handle must resolve to the instance, then the slot is read;
//   unchecked    the slot is read directly (null instance or a slot past the array's count: null).
// All of them answer null for an empty slot.
#pragma once

#include "engine/core/container/Array.h"
#include "engine/core/math/Matrix.h"
#include "engine/core/math/Quat.h"
#include "engine/core/math/Vector3.h"
#include "engine/instance/BoneRef.h"
#include "engine/instance/ComponentSlots.h"

#include <atomic>
#include <cstdint>

namespace qel {
class Component;
class Controller;
class ObjectZone;
class ObjectZoneRef;
class BallisticComponent;
} // namespace qel
class GameFlagComponent_ZYP;
class GameInstanceData;
class InstanceBirthParams;
class InstanceRemovalQueue;
struct InstanceResponseParams;
// Instance services.
struct InstanceAnimEventRecord;
class InstanceListener;
class NetInstance;
class CameraComponent;
namespace qel {
class SortedIDTable;
struct ZoneComponentList;
} // namespace qel

namespace qel {

// The world's kill height: object processing removes an instance whose position z is below it. The game
// sets it from its world settings; until then it is minus infinity, so that nothing falls below it.
void SetWorldKillHeight(float height);
float GetWorldKillHeight();

} // namespace qel

// Accessors by handle: (accessor, class).
#define ASH_COMPONENT_ACCESSORS_BY_HANDLE(X)                                                                 \
    X(GetBoneSpringsComponent, qel::BoneSpringsComponent)                                                    \
    X(GetCellGroupComponent, qel::CellGroupComponent)                                                        \
    X(GetCustomizationSpawnerComponent, CustomizationSpawnerComponent)                                       \
    X(GetDecalVolumeComponent, qel::DecalVolumeComponent)                                                    \
    X(GetFogVolumeComponent, qel::FogVolumeComponent)                                                        \
    X(GetLevelObjectiveComponent, LevelObjectiveComponent)                                                   \
    X(GetLiveSpawnerComponent, LiveSpawnerComponent)                                                         \
    X(GetLiveSpawnerRelayComponent, LiveSpawnerRelayComponent)                                               \
    X(GetPoseSpaceDeformerComponent, qel::PoseSpaceDeformerComponent)                                        \
    X(GetStreamLayerComponent, qel::StreamLayerComponent)                                                    \
    X(GetWetnessVolumeComponent, qel::WetnessVolumeComponent)                                                \
    X(GetAnimTargetComponent, AnimTargetComponent)                                                           \
    X(GetBendieComponentByHandle, qel::BendieComponent)                                                      \
    X(GetBoneParamStateComponent, BoneParamStateComponent)                                                   \
    X(GetBuffComponent, BuffComponent)                                                                       \
    X(GetBuildPointComponent, BuildPointComponent)                                                           \
    X(GetCheckpointComponent, CheckpointComponent)                                                           \
    X(GetCorpseComponentByHandle, CorpseComponent)                                                           \
    X(GetDamageComponent, qel::DamageComponent)                                                              \
    X(GetDestructibleComponentByHandle, qel::DestructibleComponent)                                          \
    X(GetDynamicMarkupComponent, DynamicMarkupComponent)                                                     \
    X(GetDynamicSpawnerComponentV2, DynamicSpawnerComponentV2)                                               \
    X(GetDynamicTreeComponent, DynamicTreeComponent)                                                         \
    X(GetFluidContainerComponent, FluidContainerComponent)                                                   \
    X(GetFluidVolumeComponent, qel::FluidVolumeComponent)                                                    \
    X(GetIKComponent, qel::IKComponent)                                                                      \
    X(GetLootComponent, LootComponent)                                                                       \
    X(GetMarkupComponent, qel::MarkupComponent)                                                              \
    X(GetMaterialSwapComponent, MaterialSwapComponent)                                                       \
    X(GetMeleeMoveComponent, MeleeMoveComponent)                                                             \
    X(GetMovesetProfileComponent, MovesetProfileComponent)                                                   \
    X(GetMultiplayer3DTextComponent, Multiplayer3DTextComponent)                                             \
    X(GetNamedValueComponent, qel::NamedValueComponent)                                                      \
    X(GetNetSyncComponent, NetSyncComponent)                                                                 \
    X(GetObstacleComponent, ObstacleComponent)                                                               \
    X(GetOutfitsComponent, OutfitsComponent)                                                                 \
    X(GetPointOfInterestsComponent, PointOfInterestsComponent)                                               \
    X(GetPortableComponent, PortableComponent)                                                               \
    X(GetProgressionStateComponent, qel::ProgressionStateComponent)                                          \
    X(GetProjectileComponentByHandle, ProjectileComponent)                                                   \
    X(GetReflectionComponent, ReflectionComponent)                                                           \
    X(GetRippleComponent, RippleComponent)                                                                   \
    X(GetScriptComponent, ScriptComponent)                                                                   \
    X(GetShatterableComponent, qel::ShatterableComponent)                                                    \
    X(GetSoftBodyComponent, qel::SoftBodyComponent)                                                          \
    X(GetSquadControllerComponent, SquadControllerComponent)                                                 \
    X(GetStairHelperComponent, StairHelperComponent)                                                         \
    X(GetStreamComponentByHandle, qel::StreamComponent)                                                      \
    X(GetStreamStateComponent, qel::StreamStateComponent)                                                    \
    X(GetTriggerComponent, TriggerComponent)                                                                 \
    X(GetP2PCommunicationComponent, P2PCommunicationComponent)                                               \
    X(GetP2PCommunicationMarkerComponent, P2PCommunicationMarkerComponent)                                   \
    X(GetRigidbodyComponentByHandle, qel::RigidbodyComponent)                                                \
    X(GetHealthComponent, qel::HealthComponent)                                                              \
    X(GetRageComponent, RageComponent)                                                                       \
    X(GetDynamicHairComponentByHandle, DynamicHairComponent)                                                 \
    X(GetClothComponent, qel::ClothComponent)

// Accessors by instance that validate the instance's own handle: (accessor, class).
#define ASH_COMPONENT_ACCESSORS_VALIDATED(X)                                                                 \
    X(GetRigidbodyComponent, qel::RigidbodyComponent)                                                        \
    X(GetObjectComponent, qel::ObjectComponent)                                                              \
    X(GetCollideComponent, qel::CollideComponent)                                                            \
    X(GetBendieComponent, qel::BendieComponent)                                                              \
    X(GetFlammableComponent, qel::FlammableComponent)                                                        \
    X(GetLightInstanceComponent, qel::LightInstanceComponent)                                                \
    X(GetProjectileComponent, ProjectileComponent)                                                           \
    X(GetWeaponComponent, WeaponComponent)                                                                   \
    X(GetDestructibleComponent, qel::DestructibleComponent)                                                  \
    X(GetMerchantComponent, MerchantComponent)                                                               \
    X(GetShapeComponent, qel::ShapeComponent)                                                                \
    X(GetCapabilitiesComponent, CapabilitiesComponent)                                                       \
    X(GetAnimComponent, qel::AnimComponentV2)                                                                \
    X(GetDynamicHairComponent, DynamicHairComponent)                                                         \
    X(GetCorpseComponent, CorpseComponent)

// Accessors by instance without validation: (accessor, class).
#define ASH_COMPONENT_ACCESSORS_UNCHECKED(X)                                                                 \
    X(GetAnimComponentUnchecked, qel::AnimComponentV2)                                                       \
    X(GetCollideComponentUnchecked, qel::CollideComponent)                                                   \
    X(GetDrawableComponent, qel::DrawableComponent)                                                          \
    X(GetFXComponent, qel::FXComponent)                                                                      \
    X(GetStreamComponent, qel::StreamComponent)

class Instance {
public:
    // stateFlags (atomic).
    static constexpr uint32_t ISF_RESIDENT = 0x1;
    static constexpr uint32_t ISF_SYNC_INIT = 0x2;
    static constexpr uint32_t ISF_AG_PLACEMENTS_BORN = 0x4;
    static constexpr uint32_t ISF_INIT_READY = 0x8;
    static constexpr uint32_t ISF_HOLD_RELEASED = 0x10;
    static constexpr uint32_t ISF_LIFECYCLE_MASK = 0xE0; // 3-bit lifecycle state, bits 5 to 7
    static constexpr uint32_t ISF_LIFECYCLE_SHIFT = 5;
    static constexpr uint32_t ISF_INITIALISED = 0x100;
    static constexpr uint32_t ISF_ROOT_QUEUED = 0x200;
    static constexpr uint32_t ISF_TRANSFORM_QUEUED = 0x400;
    static constexpr uint32_t ISF_PHYSICS_POSE = 0x800;
    static constexpr uint32_t ISF_ANCESTOR_PHYSICS_POSE = 0x1000;
    static constexpr uint32_t ISF_PHYSICS_POSE_OPTION = 0x2000;
    static constexpr uint32_t ISF_POSE_TRANSLATED = 0x4000;
    static constexpr uint32_t ISF_POSE_DIRTY = 0x8000;
    static constexpr uint32_t ISF_DEFER_DAMAGE = 0x10000;
    static constexpr uint32_t ISF_ANIM_QUEUED = 0x20000;
    static constexpr uint32_t ISF_KEEP_FOR_MESSAGES = 0x40000;
    static constexpr uint32_t ISF_REMOVAL_WAIT = 0x80000;

    // Lifecycle states (the field under ISF_LIFECYCLE_MASK).
    static constexpr uint32_t LIFECYCLE_BORN = 1;
    static constexpr uint32_t LIFECYCLE_WAITING_FOR_INIT = 2;
    static constexpr uint32_t LIFECYCLE_LIVE = 3;
    static constexpr uint32_t LIFECYCLE_DESTROYING = 4;

    // flags (main thread).
    static constexpr uint32_t IF_REMOVED = 0x1;
    static constexpr uint32_t IF_UPDATE_WHILE_PAUSED = 0x8;
    static constexpr uint32_t IF_BONES_REBUILT = 0x10;
    static constexpr uint32_t IF_PLAYER = 0x20;
    static constexpr uint32_t IF_OBJECT_FLAG_A = 0x40;
    static constexpr uint32_t IF_NPC = 0x80;
    static constexpr uint32_t IF_BIRTH_FLAG = 0x400;
    static constexpr uint32_t IF_NET_LOCAL = 0x800;
    static constexpr uint32_t IF_NET_REMOTE = 0x1000;
    static constexpr uint32_t IF_AUTHORITY = 0x2000;
    static constexpr uint32_t IF_MOVED = 0x4000;
    static constexpr uint32_t IF_PLAYER_TIME = 0x8000;
    static constexpr uint32_t IF_FORCE_ACTIVE = 0x10000;
    static constexpr uint32_t IF_REMOVING = 0x20000;
    static constexpr uint32_t IF_STRIPPED = 0x40000;
    static constexpr uint32_t IF_CORPSE = 0x80000;
    static constexpr uint32_t IF_WORLD_STATE = 0x200000;
    static constexpr uint32_t IF_CLASS_ONE = 0x400000;
    static constexpr uint32_t IF_OBJECT_FLAG_B = 0x800000;
    static constexpr uint32_t IF_COLLISION_PRIMS_OFF = 0x1000000;
    static constexpr uint32_t IF_COLLISION_DISABLED = 0x2000000;
    static constexpr uint32_t IF_PLANNER_OBSTACLE = 0x4000000;
    static constexpr uint32_t IF_UPDATE_CLASS_MASK = 0x78000000; // bits 27 to 30; 0 = not computed
    static constexpr uint32_t IF_NO_DISTANCE_ACTIVATION = 0x80000000;

    Instance() = default;
    // Frees the owned buffers (component slots, spawned and second arrays) and the user data component.
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // The instance of a live handle: not 0, slot below 20000 and the slot's current handle equal to it.
    static Instance* FromHandle(uint64_t handle);
    static Instance* ResolveHandle(uint64_t handle) { return FromHandle(handle); }
    // FromHandle on a stored handle (null pointer: null).
    static Instance* FromHandleRef(const uint64_t* handle) {
        return handle != nullptr ? FromHandle(*handle) : nullptr;
    }
    // The live instance with this unique ID, or null; found (when given) tells whether the ID is known.
    static Instance* FindByUniqueID(uint64_t uniqueID, bool* found = nullptr);
    // The handle stored for the unique ID (not tested for liveness), or 0.
    static uint64_t FindHandleByUniqueID(uint64_t uniqueID, bool* found = nullptr);
    // The live instance whose unique ID is this instance's link unique ID, or null.
    Instance* FindLinkedInstance() const { return FindByUniqueID(m_linkUniqueId); }

    // Listeners of births and removals, kept by the instance table (see InstanceArray).
    static bool HasBirthListener(uint64_t uniqueID);
    static bool HasRemovalListener(uint64_t uniqueID);
    static void NotifyBirthListeners(uint64_t uniqueID, Instance* instance);
    static void NotifyRemovalListeners(uint64_t uniqueID, Instance* instance);

    // Enters the unique ID in the unique-ID table for this instance's handle (birth); 0 is not entered.
    void SetUniqueID(uint64_t uniqueID);
    // Erases the unique ID from the table (destruction) and clears it.
    void ClearUniqueID();

    // Hands the message to the message function of the instance's object component (slot 9), with the
    // sender. Ignored while the instance is removed unless it keeps taking messages (ISF_KEEP_FOR_MESSAGES),
    // when its handle no longer resolves, or when it has no object component or no message function.
    void SendMessage(uint32_t message, void* data, Instance* sender = nullptr);

    // The per-frame object step of an instance whose object type is 3, with the game's flags word, its
    // second flags word and the game state: nothing while paused (game state 2, unless the object's design
    // flags have 0x4) or while the second flags word has 0x1000 (unless IF_UPDATE_WHILE_PAUSED), nothing
    // for a frozen object (OF_FROZEN); otherwise the object component's update function (when set) runs
    // with (instance, game flags, the type-name hash of "object", game state). Then, unless the pose is
    // driven by physics (ISF_PHYSICS_POSE): an instance below the world's kill height is killed, unless its
    // design flags have DesignFlag_NoKillHeight, it is a player (IF_PLAYER) or it hangs (through any number
    // of parents) below a player.
    static constexpr uint32_t GameFlags2_Paused = 0x1000;
    static constexpr int32_t GameState_Paused = 2;
    static constexpr uint32_t DesignFlag_NoKillHeight = 0x20000;
    void ProcessObject(uint32_t* gameFlags, uint32_t gameFlags2, int32_t gameState);

    // Transforms, activation, removal ------------------------------------------------------------------
    //
    // What the world update hands the per-frame passes (set once per frame, before the first of them).
    struct Viewer {
        qel::Vector3 position;
        int32_t kind = 0; // kind 1 is skipped for instances that are not networked
    };
    struct FrameInputs {
        uint32_t gameFlags = 0;  // bit 0x100000: the instance pass runs
        uint32_t gameFlags2 = 0; // bit 0x1000: paused
        int32_t gameState = 0;
        float stepSeconds = 1.0f / 30.0f;       // the frame's game-time step
        float playerStepSeconds = 1.0f / 30.0f; // the step of IF_PLAYER and IF_PLAYER_TIME instances
        qel::Vector3 viewerPosition;            // the world update's viewer (the per-frame pass)
        const Viewer* viewers = nullptr;        // the viewers of the frame (the activation sweep)
        uint32_t viewerCount = 0;
        int32_t renderFrame = 0;
    };
    static constexpr uint32_t GameFlags_InstancePass = 0x100000;
    static constexpr int32_t GameState_Seven = 7;
    static void SetFrameInputs(const FrameInputs& inputs);
    static const FrameInputs& GetFrameInputs();

    // Transforms. Setters compare first (x, y and z) and do nothing for an unchanged value; a change sets
    // IF_MOVED, queues the transform update and the root rebuild, and stores the value. Rotations are kept
    // as XYZ Euler angles.
    void SetPosition(const qel::Vector3& position);
    void SetRotation(const qel::Quat& rotation);
    void SetRotationFromMatrix(const qel::Matrix& matrix);
    void SetRotationFromAltEuler(const qel::Vector3& zyxAngles);
    void SetRotationEuler(const qel::Vector3& angles);
    void SetTransform(const qel::Matrix& matrix);
    // Attached: the attachment offset takes the position (made relative to the parent's unless
    // alreadyLocal); unattached: SetPosition.
    void SetPositionInParent(const qel::Vector3& position, bool alreadyLocal);
    void SetRotationInParent(const qel::Quat& rotation, bool alreadyLocal);
    // Moves the instance and resets the motion history (previous values) of it and its attached children.
    void TeleportTo(const qel::Vector3& position);

    // Appends to the transform-update list (12000) once per instance; refused at capacity (the queued flag
    // stays clear, so a later change queues it again).
    void QueueTransformUpdate();
    // Appends the hierarchy root to the root list (20000) once, or to the deferred-root ring while roots are
    // deferred. Job workers may call both.
    void QueueRootTransformBuild();
    static void DeferRootQueueing();
    // Snapshots and empties the root list, requeues the deferred roots and starts the rebuild of every kept
    // root on the instance job chain.
    static void ProcessRootList();
    // Waits for the rebuild, then applies the deferred collision updates.
    static void FinishTransformJobs();
    // Copies current to previous values of every queued instance and empties the list.
    static void ProcessTransformUpdateList();
    static void UpdateAllRootTransforms();
    void RemoveFromRootList();
    // The animation system's state: while set, root queueing takes the root-list lock shared.
    static void SetAnimationJobsActive(bool active);
    static bool AreTransformJobsRunning();
    static uint32_t GetTransformUpdateCount();
    static uint32_t GetRootListCount();
    static uint32_t GetTransformPass();

    void UpdateTransforms(bool recurse);
    bool TransformChanged() const;
    void BuildBoneMatrices();
    void UpdateFromPose();
    void BuildInitialBoneMatrices();
    void UpdateChildrenFromPose(bool skipAnimated);

    // An attachment point: the bone it hangs on and its transform relative to that bone.
    struct AttachPoint {
        int32_t bone = 0;
        qel::Matrix local;
    };
    // The source of attachment points (design data and points added at run time): (instance, by id?, id or
    // index, out) -> found. Without a source no point resolves.
    using AttachPointSource = bool (*)(const Instance* instance, bool byId, int32_t value, AttachPoint* out);
    static void SetAttachPointSource(AttachPointSource source);
    // Collision updates of instances with collision data (the collision service).
    static void SetCollisionUpdate(void (*update)(Instance* instance));

    bool GetBoneTransform(uint8_t kind, int16_t value, qel::Matrix* out, bool previous) const;
    bool GetAttachMatrixById(int32_t id, qel::Matrix* out, bool previous = false) const;
    bool GetAttachMatrix(int32_t index, qel::Matrix* out, bool previous = false) const;
    void GetWorldMatrix(qel::Matrix* out) const;
    void GetRotationQuat(qel::Quat* out) const;
    void GetNormalizedRotation(qel::Vector3* out) const;
    qel::Vector3 GetFacingVector() const;
    qel::Vector3 GetSideVector() const;
    qel::Vector3 GetUpVector() const;
    qel::Matrix* GetBoneMatrices() const;
    void GetVelocity(qel::Vector3* out) const;
    void TranslateBonePose(const qel::Vector3& offset);
    void TransformBones(const qel::Matrix& matrix, bool recurse);
    int32_t FindClosestBone(const qel::Vector3& point) const;
    qel::Vector3 WorldToLocal(const qel::Vector3& point) const;
    Instance* FindHierarchyRoot();
    Instance* FindPlayerAncestor();
    bool IsPlayerOrAttachedToPlayer();
    void DirtyAnimatedAncestor();
    static void GetParentRootMatrix(const Instance* instance, qel::Matrix* out);
    static bool ShareHierarchyRoot(Instance* a, Instance* b);

    // Activation. States: 0 inactive, 1 dormant, 2 active.
    static constexpr uint32_t ActivationListCapacity = 14999;
    static constexpr uint32_t ActivationSweepWindow = 3000;
    static constexpr uint32_t PostUpdateListCapacity = 128;
    static constexpr uint32_t EventActivated = 0x22484ef1;
    static constexpr uint32_t EventDeactivated = 0xe3252958;
    bool CountsAsActive() const;
    void Activate(bool notify);
    void SetDormant(bool notify);
    void Deactivate(bool notify);
    void ActivateNow();
    void ActivateTree();
    void ApplyActivationChange(int32_t from, int32_t to);
    void RegisterForActivation();
    void UnregisterFromActivation();
    void RefreshActivationDistances();
    void RefreshActivationFlags();
    static void ShiftActivationList(const qel::Vector3& offset);
    static void SweepActivationList();
    static uint32_t GetActivationListCount();
    // The state bits (low 4) of the instance's activation-list entry, or -1 outside the list.
    int32_t GetActivationEntryState() const;
    // Moves the instance's activation-list entry (the position the sweep tests).
    void SetActivationEntryPosition(const qel::Vector3& position);
    // The drawing's stamps of the render frame into the activation-list entry: the drawn frame, and with
    // visible the visible frame too (nothing outside the list). Called on render worker threads.
    void StampActivationEntryFrames(int32_t frame, bool visible) const;
    // The game's keep-active callback: true keeps the instance inactive (request 0).
    static void SetKeepActiveCallback(bool (*callback)(Instance* instance));
    void UpdateActivationRequest();
    static void UpdateAll();
    static void RunPostUpdateList();
    static void RunLateList();
    static uint32_t GetPostUpdateListCount();
    static uint32_t GetLateListCount();
    // The pass's share of the transform lists: the root list restarts, the deferred collision updates run.
    static void ResetRootListForPass();
    static void DrainDeferredCollision();

    // Removal. Queues: main (Kill), object (KillObject), and the private immediate queue.
    void Kill(bool clearObjectKeep = false);
    void KillAndNotify(bool clearObjectKeep);
    void KillToObjectQueue(bool notifyWorldState);
    void KillObject();
    void KillImmediately();
    // Starts removal (the first time: out of the look-up tables and the activation list, dependants
    // queued) and appends the handle unless it was already appended to a queue of this pass or a later one.
    // With clearObjectKeep the object component's keep flag is cleared in every case.
    void QueueRemoval(bool clearObjectKeep, bool notifyWorldState, InstanceRemovalQueue& queue);
    void AddRemovalDependant(uint64_t uniqueID);
    static void ProcessRemovalQueues(bool useBudget, bool clearKeepFlags);
    // The removal budget in microseconds (2000, 10000 while a full-screen movie plays).
    static void SetRemovalBudget(int32_t microseconds);
    static int32_t GetRemovalBudget();
    // Destruction, in a fixed order; only the queue processing calls it.
    void Destroy();

    // The neighbour services that removal and destruction tell, in the order destruction calls them.
    // Each is a function of the instance, installed by its subsystem; a step without one is skipped.
#define ASH_INSTANCE_REMOVAL_STEPS(X)                                                                        \
    X(StreamUnitInstanceGoing)   /* removal: the stream unit loses one of its instances */                   \
    X(WorldStateRemoved)         /* removal: the world-state service (notifyWorldState, live instances) */  \
    X(WorldManagerRemove)        /* removal: handle and unique ID leave the world manager's tables */        \
    X(StreamLayerRemoving)       /* removal: the stream-layer component is told */                           \
    X(StreamUnitDestroyed)       /* destruction: the stream unit is told */                                  \
    X(PlacementChildren)         /* destruction: placement children and action-graph placements */           \
    X(DetachEffects)             /* destruction: effects */                                                  \
    X(DeadChildren)              /* destruction: the linked instance records the unique ID */                \
    X(PreDestruction)            /* destruction: pre-destruction hooks, stream layers, game notifier */      \
    X(ActionGraphRelease)        /* destruction, initialised instances only */                               \
    X(ForgetInstance)            /* destruction: registries forget the instance; destroyed event */          \
    X(StreamForget)              /* destruction: stream, world state, collision */                           \
    X(ComponentsBeforeObject)    /* components from the interactable to the animation component */           \
    X(ObjectEndOfLife)           /* the object component's end of life, initialised instances only */        \
    X(ComponentsBeforeUniqueID)  /* the collision scene, the planner obstacles */                            \
    X(PaperdollComponent)                                                                                    \
    X(ComponentsBeforeTransform) /* from the physics attach component to the collide component */            \
    X(ComponentsAfterTransform)  /* from the rigid body component to the hair component */                   \
    X(ComponentsAfterObject)     /* from the checkpoint component to the script component */                 \
    X(ComponentsLast)            /* the stream-layer and cell-group components */                            \
    X(OwnedRecords)              /* the ballistic and game-flag records */                                   \
    X(NetworkInstance)           /* the network instance */
    enum class RemovalStep : uint32_t {
#define ASH_REMOVAL_STEP_ENUM(name) name,
        ASH_INSTANCE_REMOVAL_STEPS(ASH_REMOVAL_STEP_ENUM)
#undef ASH_REMOVAL_STEP_ENUM
        Count
    };
    // Replaces the step's functions by this one (null: none).
    static void SetRemovalStep(RemovalStep step, void (*function)(Instance* instance));
    // Appends a function to the step; a step runs its functions in the order they were added, each once.
    // More than RemovalStepCapacity functions on one step is a start-up fault (fatal path, false).
    static constexpr uint32_t RemovalStepCapacity = 8;
    static bool AddRemovalStep(RemovalStep step, void (*function)(Instance* instance));
    // Releases the object zone reference after the slot is freed (the zone manager).
    static void SetZoneRelease(void (*release)(qel::ObjectZoneRef* reference));
    // Told when both removal queues are empty after a pass (the zone manager).
    static void SetRemovalsCompleteCallback(void (*callback)());
    // Connects destruction to the object library (start-up): its pooled components are destroyed at their
    // steps, the object reference is deleted and its zone released, and the zone manager is told when the
    // removal queues are empty.
    static void InstallObjectLibraryHooks();
    // Removal step: children, the parent link, spawned instances and registered dependants.
    void QueueDependants(bool clearObjectKeep, bool notifyWorldState, InstanceRemovalQueue& queue);
    // (end of transforms, activation, removal)

    // Birth and initialisation ------------------------------------------------------------------------
    //
    // Zone-item GIDs: counter 0 serves this peer alone, counter 1 a range the session host granted; both
    // start at 0x30000000. NextZoneItemGID answers the selected counter and advances it.
    static constexpr uint32_t FirstZoneItemGID = 0x30000000;
    static void UseNetGIDRange(uint32_t start, uint32_t end);
    static void UseLocalGIDRange();
    static uint32_t NextZoneItemGID();
    // Tests and level resets: both counters back to their start, counter 0 selected.
    static void ResetZoneItemGIDs();

    // Birth steps (see InstanceBirthParams::Birth).
    void LinkToSource(const InstanceBirthParams& params, int32_t unitId);
    void InitCoreComponents(qel::ObjectZoneRef* objectRef, int32_t ownUnitId, const qel::Vector3& position,
                            const qel::Vector3& rotation, const InstanceBirthParams& params);
    void SetupPhysics(const qel::Vector3& scale, const InstanceBirthParams& params);
    void CreatePlacementChildren(const qel::ObjectZone* objectData, const qel::Vector3& scale, int32_t unitId,
                                 int32_t ownUnitId);
    // The same over a list of "objectref" records (null: none).
    void CreatePlacementChildren(const qel::ZoneComponentList* list, const qel::Vector3& scale, int32_t unitId,
                                 int32_t ownUnitId);
    void BirthTimelinePlacements();
    void BirthActionGraphPlacements();
    // A child finished birth (or an unborn child was destroyed): one hold less; the last one starts the
    // initialisation that was waiting for it.
    void ReleaseInitHold();
    // The cached update class, 1 to 3 (bits 27 to 30 of flags).
    uint32_t GetUpdateClass();
    // position and prevPosition; rotation and prevRotation with each angle wrapped into [0, 2 pi).
    void SetBirthTransform(const qel::Vector3& position, const qel::Vector3& rotation);

    // Initialisation: components from type data (fixed order), the object component, placements, saved
    // state, list components, live state, component hooks, network instance.
    void Init();
    void CreateTypeDataComponents();
    void CreateListComponents();
    void RunComponentInitHooks(InstanceBirthParams* params);
    void RestoreSavedState(InstanceBirthParams* params);
    void SetupAnimation();
    void CreateScriptComponent();

    // The instance-state stream of saves: has-rigid-body byte, flags word, parts byte, the parts' states,
    // dependent births. A read past the end leaves the rest unread.
    struct StateStream {
        uint8_t* data = nullptr; // null: measuring (writes only advance the position)
        uint32_t size = 0;
        uint32_t position = 0;
        bool Read(void* out, uint32_t bytes);
        void Write(const void* in, uint32_t bytes);
    };
    static constexpr uint8_t StatePart_Object = 0x1;
    static constexpr uint8_t StatePart_Collide = 0x2;
    static constexpr uint8_t StatePart_DynamicMarkup = 0x4;
    static constexpr uint8_t StatePart_Loot = 0x8;
    static constexpr uint8_t StatePart_SurvivalInstinct = 0x10;
    static constexpr uint8_t StatePart_Checkpoint = 0x20;
    static constexpr uint8_t StatePart_Hierarchy = 0x40;
    static constexpr uint8_t StatePart_Births = 0x80;
    void ReadState(StateStream& stream);
    void WriteState(StateStream& stream);
    // The state of a component in the stream, written and read by its own type: whether the instance has
    // one, its writer and its reader (false: the stream ended inside it). A type without handlers is
    // written as absent; a present state without a reader ends the reading (its length is unknown).
    enum StateComponent : uint32_t {
        State_RigidBody,
        State_Object,
        State_Collide,
        State_DynamicMarkup,
        State_Loot,
        State_SurvivalInstinct,
        State_Checkpoint,
        StateComponentCount
    };
    struct StateHandlers {
        bool (*has)(const Instance* instance) = nullptr;
        void (*write)(const Instance* instance, StateStream& stream) = nullptr;
        bool (*read)(Instance* instance, StateStream& stream) = nullptr;
    };
    static void SetStateHandlers(StateComponent component, const StateHandlers& handlers);

    // The component manager controllers' registries run for this instance's design entries.
    void RunAddFunctions(qel::ObjectZoneRef* ref);
    void RunRemoveFunctions();
    void RunLevel2Hooks();
    void RunLevel1Hooks();
    void RunLevel0Hooks();

    // The creation operation of a type-data component: (instance, type data) -> component or null. The
    // engine's own types are connected; the others are connected by their subsystems (null: none made).
    using TypeDataCreator = void* (*)(Instance* instance, const void* typeData);
    static void SetTypeDataCreator(uint32_t typeHash, TypeDataCreator creator);
    // The creation of a list component from its records: (instance, list) -> component or null.
    using ListCreator = void* (*)(Instance* instance, const void* list);
    static void SetListCreator(uint32_t typeHash, ListCreator creator);
    // The post-initialisation hook of a component class, by its position in the fixed hook order.
    using InitHook = void (*)(Instance* instance, InstanceBirthParams* params);
    static void SetComponentInitHook(uint32_t order, InitHook hook);
    static constexpr uint32_t ComponentInitHookCount = 17;
    // Tests: every creator, list creator and hook back to the engine's defaults.
    static void ResetInitRegistries();

    // True when an instance above this one in the attachment hierarchy (parent, grandparent, ...) is a
    // player (IF_PLAYER). Parent links that do not resolve end the walk; so does a cycle.
    bool IsAttachedBelowPlayer() const;

    // Frees every live slot of the instance table (its owned buffers freed, its handle cleared) and empties
    // the activation, post-update and late lists and the collision scene that name them; the table is empty
    // and unnamed afterwards (level unload).
    static void ClearTable();

    // The stream unit the instance belongs to: the unit its stream component carries (read through the
    // reader the stream code installs), else the instance's own 16-bit unit ID.
    static uint32_t GetStreamUnitId(const Instance* instance);
    static void SetStreamUnitReader(uint32_t (*reader)(const qel::StreamComponent* component));

    // Named values ------------------------------------------------------------------------------------
    // The instance's named value "team" as an integer (defined with the named-value component); 0 for null,
    // a handle that is no longer live, no named-value component or no such value.
    static int32_t GetTeam(const Instance* instance);
    // (end of named values)

    // Instance services: queries, hiding, the stream unit, the script object, the physics pose, event
    // responses and actions of the design data (see InstanceServices.h for the neighbours they call) ------
    //
    // The object component's query function with (instance, query ID); 0 without an object component or a
    // query function. QueryWithCaller sets the global caller value for the call and clears it afterwards.
    intptr_t Query(int32_t queryId);
    intptr_t QueryWithCaller(int32_t queryId, uint64_t caller);
    static uint64_t GetQueryCaller();
    // The hide message (data not null hides, null shows) is handled here and answers 0; any other message
    // is answered unchanged, for the object type's message function to handle.
    static constexpr uint32_t Message_Hide = 0x3ec04619;
    uint32_t HandleHideMessage(uint32_t message, void* data);
    // Hidden the way the hide message hides: drawable hidden, IF_COLLISION_DISABLED, collision flag 0x1.
    bool IsFullyHidden() const;
    // The object reference's name (its override name when set), "" without one.
    const char* GetObjectName() const;
    // The object zone ID equals objectId, or (with includeAliases) objectId is among the zone's tags.
    bool IsObjectType(uint32_t objectId, bool includeAliases) const;
    struct ObjectTypeTest {
        uint32_t objectId;
        bool includeAliases;
    };
    bool IsAnyObjectType(const ObjectTypeTest* tests, uint32_t count) const;
    // Files the instance under the unit. Unless forced, an instance without IF_AUTHORITY whose stream
    // component is unit-locked stays where it is.
    void SetStreamUnit(uint32_t unit, bool force);
    void MoveToStreamUnit(uint32_t unit, bool force);
    // The script object, made first (through the script component) when missing and not removed.
    void* GetScriptObject();
    bool HasScriptObject() const { return m_scriptObject != nullptr; }
    // The physics pose of a timeline instance taking control; children get ISF_ANCESTOR_PHYSICS_POSE.
    void StartPhysicsPose(const void* poseData, float blend, bool option);
    void EndPhysicsPose(const void* poseData, float blend);
    void SetAncestorPhysicsPose(bool on, bool option);
    // Event responses: 16-byte records ended by control word 0xFFFF (see Instance_Services.cpp).
    static constexpr uint32_t EventResponse_Ignored = 19;
    void PlayEventFX(uint32_t eventId, uint32_t group, const qel::Vector3* position, const uint8_t* list);
    bool PlayTimedResponses(const uint8_t* list, int32_t fromTime, int32_t toTime);
    void PlayEventResponse(const uint8_t* record, uint32_t type, const InstanceResponseParams& params);
    void PlaySoundAction(const uint8_t* action, const qel::Vector3* position, const uint32_t* switches,
                         bool mirrored);
    void PlayNamedAction(const uint8_t* data, const uint8_t* record);
    void PlayAction(const uint8_t* action);
    // The records of the list with group 0 and the event ID, each with a parameter block at the position.
    static void PlayEventResponsesAt(const uint8_t* list, Instance* instance, uint32_t eventId,
                                     const qel::Vector3& position);
    // The animation graph's event callback (see InstanceServices.h); only code 4 acts; answers 0.
    static constexpr int32_t AnimCallback_EventResponse = 4;
    static int32_t PlayAnimEventResponse(int32_t code, qel::Component* animComponent,
                                         const InstanceAnimEventRecord* record, intptr_t value);
    // Collision and physics (Instance_Physics.cpp): the instance in the collision scene, as a rigid body
    // when asked and its "physical" data allows, else as a static or kinematic body.
    void RegisterWithCollisionScene(bool asRigidBody);
    void RefreshCollisionRegistration();
    void RemoveFromPhysics();
    // Destruction's steps for the collision scene and the rigid-body component (start-up).
    static void InstallCollisionRemovalSteps();
    // The contributions of a loaded stream layer of the object (its table of component lists), and their
    // removal; the layer's object references become placement children (with the transform's scale, in the
    // instance's unit), and go again on unload: queued births are cancelled, live children queued for
    // removal, each removal announced to the notifier (when given) once it is done. Unloading answers the
    // number of removals it started.
    void OnStreamLayerLoaded(const qel::SortedIDTable& layer);
    uint32_t OnStreamLayerUnloaded(const qel::SortedIDTable& layer, InstanceListener* notifier);
    // Look-ups (Instance_Lookups.cpp).
    const char* GetPlacementName() const;
    NetInstance* GetNetInstance() const;
    CameraComponent* GetOrCreateCameraComponent();
    void SetCameraTeleported();
    bool WasCameraTeleported();
    // This instance follows other's activity: other not running deactivates it, other dormant makes it
    // dormant (with notification).
    void MatchActivation(const Instance* other);
    // A transform update now: the per-frame pass's lists and the root rebuild.
    void ForceUpdateRequest();
    // The per-frame pass's post-update list (object types with a post-update function, unless collision is
    // disabled and the object does not ask for it always) and late list (OF_LATE); each holds 128.
    void QueueForPostUpdateLists();
    qel::WwiseGameObjectComponent* GetSoundGameObject() const;
    qel::Vector3 GetBoundsHalfExtents() const;
    qel::Matrix GetBoundsMatrix() const;
    void ResetDynamicState(bool recurse);
    // (end of instance services)

    // ---- drawable: visibility and bounds (Instance_Drawable.cpp) ----
    // The three bytes of a hide-options record.
    struct HideOptions {
        uint8_t visible = 1;
        uint8_t collision = 1;
        uint8_t noFrozenFlag = 1; // set: the object component's flag 0x2000 is cleared, else set
    };
    // Shows or hides the drawable component (queued through its drawables), switches the lights, sets the
    // object component's flag 0x2000 and switches collision, as the options say.
    static void SetVisibility(Instance* instance, const HideOptions& options);
    // The drawable component's world box and LOD sphere; without a component the instance's position (and
    // a zero radius).
    void GetWorldBounds(qel::Vector3* min, qel::Vector3* max) const;
    void GetLODSphere(qel::Vector3* centre, float* radius) const;
    // ---- end of drawable ----

    // Dynamic hair (defined with DynamicHairComponent) ---------------------------------------------------
    // For the instance and every instance attached below it that has hair: the hair's enabled switch
    // (marked changed and told to its drawable), and the squared distance beyond which a move resets the
    // hair (radius squared for a radius above 0, else 25).
    static void SetHairEnabled(Instance* instance, bool enabled);
    static void SetHairWindRadius(Instance* instance, float radius);
    // (end of dynamic hair)

    // The unique-ID hashing step: the 64-bit FNV basis B and prime P, h taken as B when 0; the four bytes of
    // v's high half (lowest first), then, after the same 0 test, those of its low half, each as h = (h * P)
    // XOR byte. Every child unique ID of the engine is derived with it.
    static constexpr uint64_t Combine(uint64_t h, uint64_t v) {
        constexpr uint64_t basis = 0xcbf29ce484222325ull;
        constexpr uint64_t prime = 0x100000001b3ull;
        const uint32_t halves[2] = {uint32_t(v >> 32), uint32_t(v)};
        for (const uint32_t half : halves) {
            if (h == 0) {
                h = basis;
            }
            for (int shift = 0; shift < 32; shift += 8) {
                h = (h * prime) ^ ((half >> shift) & 0xFF);
            }
        }
        return h;
    }
    // Combine (the instance's unique ID, id) into out.
    static void CombineUniqueID(uint64_t* out, const Instance* instance, uint64_t id) {
        *out = Combine(instance->m_uniqueID, id);
    }

    // Installs the instance services of the event system: unique IDs, handles, messages, and the object flags
    // of the instance's object zone, read through the given function (qel::ObjectZone::GetObjectFlags in the
    // game; null: no flags).
    static void InstallEventTargetHooks(const uint32_t* (*objectZoneFlags)(const qel::ObjectZone* zone));
    // The object flags word of the instance's design data, read through the function installed above; 0
    // for null, without a function or without flags.
    static uint32_t GetDesignFlags(const Instance* instance);

    // ---- Relocation and moves (Instance_Relocate.cpp) --------------------------------------------------
    //
    // Moving an instance by an offset keeps its motion history when asked (movePrevious), and a teleport
    // moves it without marking it as moved. While the instance's moves are locked (its owner is walking
    // it), a move is appended to the deferred moves, one list under its own lock that any thread may
    // append to; the instance system applies them once per frame (ApplyDeferredMoves).
    static constexpr uint32_t Message_Relocated = 1532379653u; // data: the offset (qel::Vector3*)
    static void MoveBy(Instance* instance, const qel::Vector3& offset, bool movePrevious, bool teleport);
    // Moves to the position (offset from the current one, previous position along with keepHistory) and
    // refreshes the drawable placement, the physics body or proxy collider and the instance's own records;
    // keepHistory also stores the trigger reference point for this frame first.
    static void MoveTo(Instance* instance, const qel::Vector3& position, bool keepHistory);
    // The world moved under the instance (an instance with object data only): moved with its history,
    // told by message, the game notifier told, pose and attachment node shifted, its network state
    // refreshed.
    static void Relocate(Instance* instance, const qel::Vector3& offset);
    // Refreshes what a moved level instance carries (mesh and drawable components, physics body, lights,
    // trigger), then the same for every live instance it spawned.
    static void RelocateDependents(Instance* instance, const qel::Vector3& offset);
    // Applies the deferred moves in the order they were appended, and empties the list.
    static void ApplyDeferredMoves();
    static uint32_t GetDeferredMoveCount();
    // The move lock: counted, so that nested holders stay correct; safe from any thread.
    void LockMoves() { m_moveLocks.fetch_add(1, std::memory_order_acq_rel); }
    void UnlockMoves() { m_moveLocks.fetch_sub(1, std::memory_order_acq_rel); }
    bool AreMovesLocked() const { return m_moveLocks.load(std::memory_order_acquire) != 0; }
    // What the moves tell other subsystems; each is installed by its subsystem, and an entry that is not
    // installed is skipped (its system does not exist yet).
    struct MoveHooks {
        // The drawable's three stored positions (live instances with a drawable).
        void (*moveDrawables)(Instance* instance, const qel::Vector3& offset) = nullptr;
        // MoveTo: the trigger reference point of this frame; the drawable placement; the physics body
        // (false: the instance has none, its proxy collider is refreshed instead).
        void (*storeTriggerPoint)(Instance* instance) = nullptr;
        void (*refreshDrawablePlacement)(Instance* instance, bool keepHistory) = nullptr;
        bool (*shiftPhysicsBody)(Instance* instance, const qel::Vector3& offset) = nullptr;
        void (*refreshProxyCollider)(Instance* instance) = nullptr;
        // Relocate: the attachment node's stored point; the network component (remote in a session: mark
        // for update; else reset its interpolation and send its position).
        void (*shiftAttachmentNode)(Instance* instance, const qel::Vector3& offset) = nullptr;
        void (*relocateNetwork)(Instance* instance) = nullptr;
        // RelocateDependents: the mesh and drawable components of the active "meshref" lists, the physics
        // body's registration, every light of the instance, the trigger's moved flag.
        void (*refreshMeshComponents)(Instance* instance) = nullptr;
        void (*reregisterPhysics)(Instance* instance) = nullptr;
        void (*shiftLights)(Instance* instance, const qel::Vector3& offset) = nullptr;
        void (*markTriggerMoved)(Instance* instance) = nullptr;
    };
    static void SetMoveHooks(const MoveHooks& hooks);
    static const MoveHooks& GetMoveHooks();
    std::atomic<uint32_t> m_moveLocks{0};
    // ---- end of relocation and moves ------------------------------------------------------------------

    // ---- Utility functions (Instance_Utility.cpp) -------------------------------------------------------
    //
    // Free helpers that gameplay code uses on instances; they combine the instance's own operations, the
    // attachment hierarchy and the neighbours of InstanceServiceHooks and keep no state. A point given as an
    // integer is a bone index when 0 or more and the attachment point with id n when -n. A null instance,
    // or one whose handle no longer resolves, changes nothing (queries answer false, zero or null).
    //
    // The root bone is bone 1 when the model has a skeleton (two bones or more), else bone 0.
    static constexpr uint32_t Event_HideAndRemove = 0xBAE0AB13u;
    static constexpr float AimPointUpOffset = 0.2f;
    static constexpr int32_t PlayerCollisionClass = 10;
    // Where to aim at the instance: a player's position; otherwise the root bone's translation plus 0.2 of
    // that bone's up row.
    static void GetAimPoint(qel::Vector3* out, const Instance* instance);
    // A player's aim-bone translation, another instance's sensible-component target point; false without.
    static bool GetSensePoint(const Instance* instance, qel::Vector3* out);
    // The translation of the point (bone index or attachment point by id); false when it is not found.
    static bool GetBoneOrAttachTranslation(const Instance* instance, int32_t point, qel::Vector3* out);
    static void GetRootTranslation(qel::Vector3* out, const Instance* instance);
    // The rotation vector of bone a over the last frame (a == b), else the angular velocity of the segment
    // from bone b to bone a, per second of the instance's clock; zero without both bone arrays, for bones
    // outside the skeleton or b < 0.
    static void GetAngularVelocity(qel::Vector3* out, const Instance* instance, int32_t boneA, int32_t boneB);

    // Attaching the child at a point of the parent, teleported there when the point is found. The
    // reference kinds: 1 bone index, 2 bone id, 3 attachment point by index; kind 0 only with value 0
    // (parent bone 0, the child's attachment point -childPoint); kind 4 and the rest attach nothing.
    static void AttachToBoneRef(Instance* child, Instance* parent, qel::BoneRef parentRef, int32_t childPoint);
    static void AttachToBone(Instance* child, Instance* parent, int32_t parentPoint, int32_t childPoint);
    // Attaches keeping the child's place, at the parent's bone nearest the world point (0 without bones).
    static bool AttachToNearestBone(Instance* child, Instance* parent, const qel::Vector3& point);

    // SetRotationEuler, then the new facing handed to the player component of an object whose design flags
    // have DesignFlag_TakesFacing, and the new rotation to the body of its rigid body when it has one.
    static constexpr uint32_t DesignFlag_TakesFacing = 0x20000;
    void SetRotationAndFacing(const qel::Vector3& angles);

    // Births the object in the parent's stream unit at the parent point (the parent's position when that
    // is not found), places the new instance so that its child point lies on it, and attaches it there.
    // The two values go with the birth parameters. Null when the birth fails or the parent is gone.
    static Instance* SpawnAttached(Instance* parent, qel::BoneRef parentRef, uint32_t objectId,
                                   const qel::BoneRef* childRef, uint32_t value1, uint32_t value2);
    // The child point as an integer: 0 none, -n the attachment point by id n (kind 0), n a bone index.
    static Instance* SpawnAttachedAtBone(Instance* parent, qel::BoneRef parentRef, uint32_t objectId,
                                         int32_t childPoint, uint32_t value1, uint32_t value2);
    // Both points as integers: -n the attachment point by id n, otherwise a bone index; a child point of
    // 0 is none.
    static Instance* SpawnAttachedAtPoints(Instance* parent, int32_t parentPoint, uint32_t objectId,
                                           int32_t childPoint, uint32_t value1, uint32_t value2);

    // Turns the instance into a free rigid body moving as its root moved in the last frame: detached, out
    // of physics, registered as a rigid body, its body woken with the root's linear and angular velocity
    // (linear clipped to maxLinear when that is not negative, the angular one to maxAngular, or by the
    // linear clip's ratio when maxAngular is negative), then its collision primitives set to collide mode
    // 1; answers what that last step answers.
    static bool DropAsPhysicsObject(Instance* instance, float maxLinear, float maxAngular);
    // Tells the instance (event 0xBAE0AB13), hides its drawables, switches its collision off and queues it
    // on the object removal queue.
    static void HideAndRemove(Instance* instance);
    // Moves the bone pose of the instance, its children and their children (not deeper) by the offset.
    static void TranslatePoseTree(Instance* instance, const qel::Vector3& offset);

    // The fade of the instance's effects (its effect component, made when missing except where noted).
    static void SetEffectsFadeFlag(Instance* instance);
    static void ClearEffectsFadeFlag(Instance* instance);
    static void FadeOutEffects(Instance* instance, float seconds);
    static void FadeInEffects(Instance* instance, float seconds, bool option);
    // The component is made only for a value that is not 0.
    static void SetEffectsFade(Instance* instance, float value);
    // 0 without an effect component.
    static float GetEffectsFade(const Instance* instance);

    // 10 for a player, else the object type of its object component (0 without one).
    static int32_t GetCollisionClass(const Instance* instance);
    // The team is 4 to 20, or 22.
    static bool IsTeamInCombatRange(const Instance* instance);
    // ---- end of utility functions ---------------------------------------------------------------------

    // Sets IF_WORLD_STATE here and, recursively, on every live instance whose handle is in `spawned`.
    void MarkWorldState();

    // stateFlags, changed only by atomic read-modify-write operations.
    uint32_t GetStateFlags() const { return m_stateFlags.load(std::memory_order_acquire); }
    void SetStateFlags(uint32_t bits) { m_stateFlags.fetch_or(bits, std::memory_order_acq_rel); }
    void ClearStateFlags(uint32_t bits) { m_stateFlags.fetch_and(~bits, std::memory_order_acq_rel); }
    uint32_t GetLifecycleState() const {
        return (GetStateFlags() & ISF_LIFECYCLE_MASK) >> ISF_LIFECYCLE_SHIFT;
    }
    // Replaces the lifecycle field and keeps every other bit, also bits other threads set meanwhile.
    void SetLifecycleState(uint32_t state);

    // Component slots. ---------------------------------------------------------------------------------
    uint32_t GetComponentCount() const { return m_components.GetCount(); }
    // Stores the component at the index, growing the slot array to index + 1 entries (new ones null).
    template <class T> void SetComponent(T* component, uint32_t index) {
        if (GrowComponents(index)) {
            m_components[index] = static_cast<void*>(component);
        }
    }
    // The component that was at the index (null when none or past the count); the slot becomes null.
    template <class T> T* TakeComponent(uint32_t index) {
        if (index >= m_components.GetCount()) {
            return nullptr;
        }
        void* component = m_components[index];
        m_components[index] = nullptr;
        return static_cast<T*>(component);
    }
    // Grows the slot array when needed and sets the slot to null.
    void ClearComponentSlot(uint32_t index) {
        if (GrowComponents(index)) {
            m_components[index] = nullptr;
        }
    }

    // The three accessor forms, at a given index.
    template <class T> static T* GetComponentByHandle(uint64_t handle, uint32_t index) {
        if ((handle >> 32) == 0) {
            return nullptr; // serial 0 is never issued
        }
        return GetComponentUnchecked<T>(FromHandle(handle), index);
    }
    template <class T> static T* GetComponentValidated(const Instance* instance, uint32_t index) {
        if (instance == nullptr || FromHandle(instance->m_handle) != instance) {
            return nullptr;
        }
        return GetComponentUnchecked<T>(instance, index);
    }
    template <class T> static T* GetComponentUnchecked(const Instance* instance, uint32_t index) {
        if (instance == nullptr || index >= instance->m_components.GetCount()) {
            return nullptr;
        }
        return static_cast<T*>(instance->m_components[index]);
    }
    // The same at the class's own slot.
    template <class T> static T* GetComponentByHandle(uint64_t handle) {
        return GetComponentByHandle<T>(handle, qel::ComponentSlotOf<T>::Get());
    }
    template <class T> static T* GetComponentValidated(const Instance* instance) {
        return GetComponentValidated<T>(instance, qel::ComponentSlotOf<T>::Get());
    }
    template <class T> static T* GetComponentUnchecked(const Instance* instance) {
        return GetComponentUnchecked<T>(instance, qel::ComponentSlotOf<T>::Get());
    }

#define ASH_ACCESSOR_BY_HANDLE(name, type)                                                                   \
    static type* name(uint64_t handle) {                                                                     \
        return GetComponentByHandle<type>(handle);                                                           \
    }
#define ASH_ACCESSOR_VALIDATED(name, type)                                                                   \
    static type* name(const Instance* instance) {                                                            \
        return GetComponentValidated<type>(instance);                                                        \
    }
#define ASH_ACCESSOR_UNCHECKED(name, type)                                                                   \
    static type* name(const Instance* instance) {                                                            \
        return GetComponentUnchecked<type>(instance);                                                        \
    }
    ASH_COMPONENT_ACCESSORS_BY_HANDLE(ASH_ACCESSOR_BY_HANDLE)
    ASH_COMPONENT_ACCESSORS_VALIDATED(ASH_ACCESSOR_VALIDATED)
    ASH_COMPONENT_ACCESSORS_UNCHECKED(ASH_ACCESSOR_UNCHECKED)
#undef ASH_ACCESSOR_BY_HANDLE
#undef ASH_ACCESSOR_VALIDATED
#undef ASH_ACCESSOR_UNCHECKED

    // The drawable component of the instance a record keeps the handle of (by handle, serial 0 refused).
    static qel::DrawableComponent* GetDrawableComponentByHandleRef(const uint64_t* handle) {
        return handle != nullptr ? GetComponentByHandle<qel::DrawableComponent>(*handle) : nullptr;
    }
    // The controller held by the instance's controller component, after validating the instance's handle,
    // and only while that component's controller kind is 0 (an active controller); else null.
    static qel::Controller* GetActiveController(const Instance* instance);
    // The user data component, made (owned by this instance) when missing.
    qel::UserDataComponent* GetOrCreateUserDataComponent();

    // The NPC component, read without validating the handle; null unless the instance has IF_NPC.
    static NpcComponent* GetNpcComponent(const Instance* instance) {
        return instance != nullptr && (instance->m_flags & IF_NPC) != 0
                   ? GetComponentUnchecked<NpcComponent>(instance)
                   : nullptr;
    }

    uint64_t GetUniqueID() const {
        return m_uniqueID;
    }
    uint64_t GetHandle() const {
        return m_handle;
    }
    qel::ObjectZone* GetObjectZone() const {
        return m_objectZone;
    }
    void SetObjectZone(qel::ObjectZone* zone) {
        m_objectZone = zone;
    }

    // The record. --------------------------------------------------------------------------------------
    int32_t m_activationTarget = 2;
    int32_t m_activationRequest = 2;
    float m_activationDelay = -1.0f;
    int32_t m_activationState = 2; // 0 inactive, 1 dormant, 2 active
    qel::Vector3 m_position;
    qel::Vector3 m_prevPosition;
    qel::Vector3 m_rotation;
    qel::Vector3 m_prevRotation;
    void* m_scriptObject = nullptr;
    void* m_actionGraph = nullptr;
    uint64_t m_uniqueID = 0;
    uint64_t m_handle = 0;
    uint64_t m_linkUniqueId = 0;
    const void* m_placement = nullptr;
    qel::ObjectZoneRef* m_objectRef = nullptr;
    uint64_t m_ownerHandle = 0;
    qel::Array<uint64_t> m_spawned;
    qel::Array<uint64_t> m_secondArray;
    uint16_t m_streamUnitId = 0;
    uint16_t m_gridIndex = 0xFFFF;
    uint16_t m_activationIndex = 0xFFFF;
    uint8_t m_removalPass = 0;
    InstanceBirthParams* m_birthParams = nullptr;
    int32_t m_initHolds = 0;
    std::atomic<uint32_t> m_stateFlags{0};
    uint32_t m_flags = 0;
    qel::TransformComponent* m_transform = nullptr;
    qel::HierarchyComponent* m_hierarchy = nullptr;
    qel::BallisticComponent* m_ballistic = nullptr;
    qel::UserDataComponent* m_userData = nullptr;
    GameFlagComponent_ZYP* m_gameFlags = nullptr;
    GameInstanceData* m_gameData = nullptr;

private:
    friend class InstanceArray;

    // False when the array could not grow (the heap has reported the failure).
    bool GrowComponents(uint32_t index) {
        if (index >= m_components.GetCount()) {
            m_components.Resize(index + 1, nullptr);
        }
        return index < m_components.GetCount();
    }

    qel::Array<void*> m_components;
    qel::ObjectZone* m_objectZone = nullptr;
};
