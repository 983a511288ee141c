// qel::DrawableComponent: everything an instance shows (component slot 8). At initialisation it turns the
// object's design data into two kinds of entries:
// - instance drawables, each with its own scene entity, for models that move, animate or need control (the
//   object's mesh references, its main model under key 1 and its secondary model under key 2, or 1 when
//   the main model made none);
// - static scene models, registered with the scene with their matrix baked in, for rigid boneless mesh
//   references of non-moving instances (and for the object's own models under the same rules; at most
//   two). Their model instances come from the shared model-instance cache unless the mesh reference asks
//   for one of its own.
//
// The component keeps what its drawables share: the draw state (last main-view frame, last drawn frame,
// two primitive-group masks, the component flag byte), the shared bone matrix set that render workers claim
// once per frame (AcquireSharedMatrixState) and the object's bone parameters. The scene entities of the
// drawables it made follow the unit's visibility: RegisterEntities when the unit shows, UnregisterEntities
// when it hides. On the Direct3D 12 back end drawables whose models are not resident yet are held hidden
// (IDF_WAITING_MODEL) until PollModelsReady finds them all ready.
//
// Component flag byte: 0x1 hidden, 0x2 effect-only (drawables treated as IDF_FX_ONLY), 0x4 gate of option
// A, 0x8 glow override, 0x10 gate of the visibility mask's bit 1, 0x20 the instance carries a water
// surface (drawn in the alternate mode), 0x40 from the "drawable" data, 0x80 render bit of every model
// instance. 0x1C after construction.
//
// Threads: everything runs on the game thread except AcquireSharedMatrixState, which render workers call
// at the same time; its matrix word is the only synchronisation (one compare-exchange claims the refresh,
// one exchange publishes the frame and releases the claim).
#pragma once

#include "engine/core/container/Array.h"
#include "engine/core/container/HashMap.h"
#include "engine/core/math/Vector3.h"
#include "engine/instance/Component.h"
#include "engine/instance/ComponentPool.h"

#include <atomic>
#include <cstdint>

class Instance;

namespace qel {

class CellGroup;
class CommonRenderModel;
class InstanceDrawable;
class LODHierarchyNode;
class MatrixState;
class Scene;
class SceneEntity;
struct SceneStaticModel;

// The object's "drawable" type data (16 bytes): a flag byte (bit 0 hides the object at initialisation,
// bit 1 makes it effect-only, bit 2 gives component flag 0x40, bit 5 switches the glow override on; bits 0
// and 1 also keep its models from becoming static models), the optional slot count (u16 at 2), the glow
// weight of the override (f32 at 4, the same model-instance value that instance actions read) and, only
// in data with slots, the optional slots (pointer at 8): 16 bytes each, slot flags (u32 at 0; bit 0 makes
// a drawable put in the slot the first drawable, bit 1 the primary one) and the slot ID (i32 at 12).
constexpr uint32_t DrawableData_Flags = 0;
constexpr uint32_t DrawableData_SlotCount = 2;
constexpr uint32_t DrawableData_GlowWeight = 4;
constexpr uint32_t DrawableData_Slots = 8;
constexpr uint32_t DrawableData_Size = 16;
constexpr uint32_t DrawableSlot_Flags = 0;
constexpr uint32_t DrawableSlot_Id = 12;
constexpr uint32_t DrawableSlot_Size = 16;

struct DrawableDrawState {
    static constexpr uint8_t Flag_Hidden = 0x01;
    static constexpr uint8_t Flag_FxOnly = 0x02;
    static constexpr uint8_t Flag_OptionAGate = 0x04;
    static constexpr uint8_t Flag_GlowOverride = 0x08;
    static constexpr uint8_t Flag_VisibilityGate = 0x10;
    static constexpr uint8_t Flag_Alternate = 0x20;
    static constexpr uint8_t Flag_DataBit2 = 0x40;
    static constexpr uint8_t Flag_RenderBit = 0x80;
    static constexpr uint8_t ConstructedFlags = Flag_OptionAGate | Flag_GlowOverride | Flag_VisibilityGate;

    // Written by the render workers that draw the drawables (one atomic store each).
    std::atomic<int32_t> lastMainViewFrame{-1};
    std::atomic<int32_t> lastDrawnFrame{-1};
    // Bit i hides primitive group i + 1 of every drawable.
    uint64_t groupMasks[2] = {0, 0};
    uint8_t componentFlags = ConstructedFlags;
};

class DrawableComponent : public Component, public PooledComponent<DrawableComponent> {
public:
    // Keys of the object's own models' drawables; optional drawables take -2, -3, ...
    static constexpr int32_t MainModelKey = 1;
    static constexpr int32_t SecondaryModelKey = 2;
    static constexpr uint32_t MaxOwnStaticModels = 2;

    // The shared matrix word starts at the frame before the current render frame.
    DrawableComponent();
    explicit DrawableComponent(Instance* owner);
    // Frees the bone parameters; unregisters the entities its drawables still have and destroys the
    // drawables it made; removes its static models; releases the shared matrix set; leaves the waiting
    // list.
    ~DrawableComponent() override;

    // The pooled component of the instance, initialised (Init); null for an invalid handle.
    static DrawableComponent* Create(uint64_t handle);
    // The component of the instance in that table slot is destroyed (nothing without one).
    static void Remove(uint32_t instanceSlot);

    // Makes the drawables and static models of the instance's object.
    void Init(Instance* instance);
    void CreateDrawables();
    // One entry per 112-byte mesh reference of the list: a static model or a drawable (skipped when its
    // render model is absent or not loaded).
    void CreateMeshRefDrawables(const uint8_t* records, uint32_t count, int32_t updateClass);
    // Take out, and put back, the drawables and static models of a list of mesh references (a stream
    // layer's, say): removing destroys a drawable's entity with it and lets the primary drawable fall back to
    // the first; both do nothing while the component has optional slots, whose keys could collide.
    void RemoveMeshRefEntries(const uint8_t* records, uint32_t count, int32_t updateClass);
    void AddMeshRefEntries(const uint8_t* records, uint32_t count, int32_t updateClass);
    InstanceDrawable* CreateMeshRefDrawable(const uint8_t* meshRef, int32_t updateClass);
    bool CanUseStaticModel(const uint8_t* meshRef, const CommonRenderModel* model, int32_t updateClass) const;
    void AddStaticModel(const uint8_t* meshRef, CommonRenderModel* model);
    // Removes and re-adds every static model (after the instance moved).
    void RebuildStaticModels();

    // Takes a drawable over as one of its own (IDF_COMPONENT_OWNED) under its key, or under the next
    // optional key when that key is taken; false when it could not be stored.
    bool AddDrawable(InstanceDrawable* drawable);
    InstanceDrawable* FindDrawable(int32_t key) const;
    uint32_t GetDrawableCount() const { return uint32_t(m_drawables.GetCount()); }
    InstanceDrawable* GetPrimaryDrawable() const { return m_primaryDrawable; }
    InstanceDrawable* GetFirstDrawable() const { return m_firstDrawable; }
    // Static models made from mesh references (by key) and from the object's own models.
    SceneStaticModel* FindStaticModel(int32_t key) const;
    uint32_t GetStaticModelCount() const { return uint32_t(m_staticModels.GetCount()); }
    uint32_t GetOwnStaticModelCount() const { return m_ownStaticModelCount; }
    SceneStaticModel* GetOwnStaticModel(uint32_t index) const { return m_ownStaticModels[index]; }

    // Scene entities of the drawables the component made: RegisterEntity gives one drawable an entity
    // (switched off, named, flag 2, in the instance's cell group, its home cell from the owner chain's
    // placement records); RegisterEntities gives every owned drawable without one an entity;
    // UnregisterEntities destroys them again.
    void RegisterEntity(InstanceDrawable* drawable);
    void RegisterEntities();
    void UnregisterEntities();
    bool AreEntitiesRegistered() const { return m_entitiesRegistered; }
    // The scene the entities and static models go to, and the query of an instance's cell group.
    static void SetEntityScene(Scene* scene);
    static Scene* GetEntityScene();
    using CellGroupQuery = CellGroup* (*)(Instance* instance);
    static void SetCellGroupQuery(CellGroupQuery query);

    // True once every drawable's model is ready (the waiting drawables are then queued and shown); the
    // player's and, while a campsite menu is open, every instance's drawables count as ready.
    bool PollModelsReady();
    bool IsWaitingForModels() const { return m_waitingForModels; }
    // Once per frame on the Direct3D 12 back end: the waiting components whose models are all ready leave
    // the waiting list.
    static void PollWaitingComponents();
    static uint32_t GetWaitingComponentCount();
    // Whether a campsite menu is open (installed by the menu framework; none: closed).
    using MenuOpenQuery = bool (*)();
    static void SetCampsiteMenuQuery(MenuOpenQuery query);

    // The shared bone matrix set for the current render frame. *needsUpdate is true for the one caller
    // that won the frame's refresh: it fills the set and then calls PublishSharedMatrixState. Callers that
    // lose wait until the frame is published and get false.
    MatrixState* AcquireSharedMatrixState(bool* needsUpdate);
    void PublishSharedMatrixState();
    MatrixState* GetSharedMatrixState() const { return m_sharedMatrixState; }

    // ---- optional model slots (game thread) ----
    // One slot per entry of the "drawable" data's slot table. A model put in a slot becomes a drawable that
    // the component does not count as its own (its entity is made at once and kept while the unit hides),
    // stored under the next optional key (-2, -3, ... across all components). SetOptionalModel answers
    // false for an unknown slot ID and for an occupied slot without replace; ClearOptionalModel for an
    // unknown or empty slot. Clearing the slot of the first or primary drawable hands that role to the
    // drawable of the first non-empty bucket.
    void SetupOptionalSlots();
    bool SetOptionalModel(int32_t slotId, CommonRenderModel* model, bool replace);
    bool SetOptionalModelAt(uint32_t index, CommonRenderModel* model, bool replace);
    bool ClearOptionalModel(int32_t slotId);
    bool ClearOptionalModelAt(uint32_t index);
    uint32_t GetOptionalSlotCount() const { return m_optionalSlots.GetCount(); }
    InstanceDrawable* GetOptionalDrawable(uint32_t index) const {
        return index < m_optionalSlots.GetCount() ? m_optionalSlots[index].drawable : nullptr;
    }
    // The "drawable" data's flags and glow override, applied once after Init when the object has them.
    void ApplyDrawableData();
    // Connects the instance services' drawable hide and hidden query to the component.
    static void InstallInstanceServices();
    // The LOD node of an instance (installed by the world streaming; none: no LOD node).
    using LODNodeQuery = LODHierarchyNode* (*)(Instance* instance);
    static void SetLODNodeQuery(LODNodeQuery query);

    // ---- controls: each changes a flag or a value and queues the affected drawables for the next scene
    // update; static models change their visible bit in the scene's entry. ----
    // Hide: unless already hidden, every drawable is queued; the component's hidden flag is set and the
    // mesh-reference static models lose their visible bit (the object's own static models are left).
    // Show is the reverse.
    void Hide();
    void Show();
    bool IsHidden() const { return (m_drawState.componentFlags & DrawableDrawState::Flag_Hidden) != 0; }
    void SetVisibleFlags();
    void ClearVisibleFlags();
    // Hides or shows one entry: the drawable under the key (IDF_HIDDEN through the flag change rule), else
    // the static model under it; an absent key does nothing.
    void SetEntryVisible(int32_t key, bool visible);
    // Every drawable without IDF_DIRTY gets it and is queued; MarkAllChanged does the same with
    // IDF_MATRICES_DIRTY first.
    void QueueDrawablesUpdate();
    void MarkAllChanged();
    // Primitive groups hidden on every drawable at its next draw: bit 0 to 63 of the first mask (only
    // while the component has a first drawable), bit 0 to 31 (modulo 32) of the second.
    static void SetGroupHidden1(Instance* instance, uint32_t bit, bool show);
    static void ClearGroupMask1(Instance* instance);
    static void ClearGroupMask2(Instance* instance);
    void SetGroupHidden2(uint32_t bit, bool show);
    // Switches on every drawable (no queueing: they affect drawing only).
    void SetFxFade();
    void ClearFxFade();
    void SetOwnerInheritance(bool noA, bool noB);
    void SetGlowOverride(bool on, float weight);
    // After the instance's matrices were rewritten: every drawable without IDF_MATRIX_CHANGED gets it and
    // is queued; with rebuildStatic the static models are rebuilt too.
    void OnTransformChanged(bool rebuildStatic);

    // ---- queries ----
    // Drawn in a main view this render frame or the one before; a component without drawables asks its
    // instance's spawned children (once per frame) and keeps their answer.
    bool WasDrawnRecently();
    // Drawn in any pass this render frame; the same child rule.
    bool WasDrawnThisFrame();
    // The first drawable (bucket order) with that ID, or null.
    InstanceDrawable* FindDrawableById(uint64_t id) const;
    // The world box of the drawables' models placed by the instance's current root bone, grown from the
    // instance's position (both ends are the position without drawables). Without bone matrices the
    // instance's root matrix places them.
    void GetWorldBounds(Vector3* min, Vector3* max) const;
    // The sphere of the object's bounds placed by the instance's root matrix: the "object" data's radius
    // when positive, else the half extents' length, scaled by the matrix's largest axis when that is not
    // 1 (within 0.001 of its square).
    void GetLODSphere(Vector3* centre, float* radius) const;

    // ---- the object's bone parameters (one float4 per bone, at most 1023) ----
    // Made on first use: min(object bone count, 1023) zeroed entries.
    void EnsureBoneParams();
    // Range operations: count -1 reaches the last bone; the range is cut at the array's end; the component's
    // array and every drawable's own array take the same change.
    void AbsBoneParams(uint32_t mask, uint32_t first, int32_t count);
    void AddBoneParams(const Vector3& delta, const Vector3& limit, uint32_t mask, uint32_t first, int32_t count);
    void BlendBoneParams(const Vector3& value, uint32_t mask, uint32_t first, int32_t count, const float* weight);
    // Entry `bone`; entry 0 for a one-bone object or a bone outside the array; zero without the array or
    // bones.
    Vector3 GetBoneParam(uint32_t bone) const;
    // With average and more than one bone the mean of the entries, otherwise entry 0; zero without them.
    Vector3 GetBoneParamAverage(bool average) const;

    DrawableDrawState& GetDrawState() { return m_drawState; }
    LODHierarchyNode* GetLODNode() const { return m_lodNode; }
    uint32_t GetInitTime() const { return m_initTime; }

    // The object's bone parameters (one float4 per bone).
    void SetBoneParamCount(uint32_t count) { m_boneParams.Resize(count, Vector3{}); }
    uint32_t GetBoneParamCount() const { return m_boneParams.GetCount(); }
    Vector3* GetBoneParams() { return m_boneParams.GetData(); }
    const Vector3* GetBoneParams() const { return m_boneParams.GetData(); }

private:
    // Destroys the drawable's entity (when it has one) and the drawable.
    void DestroyDrawable(InstanceDrawable* drawable);
    void RemoveStaticModel(SceneStaticModel* model);
    void StoreDrawable(int32_t key, InstanceDrawable* drawable);
    void JoinWaitingList();
    void LeaveWaitingList();
    uint32_t ObjectBoneCount() const;
    // [first, end) of a bone-parameter range, count -1 meaning up to the last bone, cut at the array.
    uint32_t BoneRangeEnd(uint32_t first, int32_t count) const;
    bool WasDrawn(int32_t* checkFrame, bool recent);

    struct OptionalSlot {
        InstanceDrawable* drawable;
        int32_t id;
        uint32_t flags;
    };
    // Makes, names and places the scene entity of an optional drawable (switched on).
    void MakeOptionalEntity(InstanceDrawable* drawable);
    Array<OptionalSlot> m_optionalSlots;
    bool m_entitiesRegistered = false;
    bool m_waitingForModels = false;
    const uint8_t* m_objectData = nullptr;
    HashMap<uint32_t, InstanceDrawable*> m_drawables;
    HashMap<uint32_t, SceneStaticModel*> m_staticModels;
    SceneStaticModel* m_ownStaticModels[MaxOwnStaticModels] = {};
    uint32_t m_ownStaticModelCount = 0;
    LODHierarchyNode* m_lodNode = nullptr;
    InstanceDrawable* m_primaryDrawable = nullptr;
    InstanceDrawable* m_firstDrawable = nullptr;
    DrawableDrawState m_drawState;
    int32_t m_recentCheckFrame = -1;
    int32_t m_drawnCheckFrame = -1;
    uint32_t m_initTime = 0;
    // Low 32 bits: the frame of the last shared matrix refresh; bit 32: a refresh is in progress.
    std::atomic<uint64_t> m_matrixWord{0};
    MatrixState* m_sharedMatrixState = nullptr;
    Array<Vector3> m_boneParams;
};

} // namespace qel
