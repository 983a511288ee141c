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
#include "engine/core/math/Vector3.h"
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

    // Removal through the main removal queue (QueueRemoval (clearObjectKeep, false, main queue)).
    void Kill(bool clearObjectKeep = false);
    // Starts removal: the first time, IF_REMOVED and IF_REMOVING are set. The live instances in `spawned`
    // are queued with the same arguments, then the handle is appended to the queue (dropped when the ring
    // is full) and the queue's pass recorded; an instance already appended to a queue of this pass or a
    // later one is not appended again. With clearObjectKeep the object component's keep-alive flag is
    // cleared in every case. (Telling the stream unit, the world manager, the world-state service and the
    // attachment children arrives with those services.)
    void QueueRemoval(bool clearObjectKeep, bool notifyWorldState, InstanceRemovalQueue& queue);

    // True when an instance above this one in the attachment hierarchy (parent, grandparent, ...) is a
    // player (IF_PLAYER). Parent links that do not resolve end the walk; so does a cycle.
    bool IsAttachedBelowPlayer() const;

    // Frees every live slot of the instance table (its owned buffers freed, its handle cleared); the table
    // is empty and unnamed afterwards (level unload).
    static void ClearTable();

    // The stream unit the instance belongs to: the unit its stream component carries (read through the
    // reader the stream code installs), else the instance's own 16-bit unit ID.
    static uint32_t GetStreamUnitId(const Instance* instance);
    static void SetStreamUnitReader(uint32_t (*reader)(const qel::StreamComponent* component));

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
