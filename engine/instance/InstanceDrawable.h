// qel::InstanceDrawable: one model of an instance as the renderer sees it. It owns the model instance made
// from the render model (none for a drawable without a model), its own bone matrix set unless it draws with
// the component's shared one, optionally its own bone parameters, and is carried in the scene by one scene
// entity that its drawable component creates.
//
// Gameplay code never talks to the scene: it changes drawable flags through SetFlag (a real change marks the
// drawable dirty first) or marks the matrices dirty, and dirty drawables are appended to one global pending
// list. Once per frame the world walks that list under the drawable lock, hands each drawable's state to its
// scene entity, ends its update (EndUpdate) and rebuilds the list with the drawables whose matrices changed
// this frame, so that a matrix change reaches the scene in two frames running.
//
// Mesh references: 112-byte records of the object's "meshref" list {local matrix at 0, i32 key at 68, name at
// 80, local ID at 88, design data pointer at 96}. Their design data (MeshRefData_*; checked against their
// section when the zone loads) give the kind, the render model ID, LOD values, material overrides, the two
// flag bytes, the constants and glow records, the pass mask and the render group. An object's "mesh" type
// data, and those of its owners up the owner chain (at most 64), add material overrides and flag bytes
// (MeshBlock_*).
//
// Threads: the drawable lock guards the pending list and IDF_PENDING_LINKED; appending, unlinking at
// destruction and the world's walk hold it (the parallel walk only while it takes the list out and puts the
// drawables that stay queued back). The flag word is atomic: the game thread changes flags while the
// world's job workers may end the updates of other drawables. Bone parameters and the hair list are game
// thread data. Allocation failures leave the drawable without the array that could not be made.
#pragma once

#include "engine/core/container/Array.h"
#include "engine/core/math/Vector3.h"
#include "engine/object/ObjectZone.h"
#include "engine/render/RenderModel.h"

#include <atomic>
#include <cstdint>

class Instance;

namespace qel {

class DrawableComponent;
class ISceneEntity;
class LODHierarchyNode;
struct DrawableDrawState;

// Offsets in a mesh reference record and in its design data.
constexpr uint32_t MeshRefRecord_Key = 68;
constexpr uint32_t MeshRefRecord_Name = 80;
constexpr uint32_t MeshRefRecord_LocalId = 88;
constexpr uint32_t MeshRefRecord_DesignData = 96;
constexpr uint32_t MeshRefData_Name = MeshRefDescriptor_Name;
constexpr uint32_t MeshRefData_Kind = 8;
constexpr uint32_t MeshRefData_ModelId = MeshRefDescriptor_ModelId;
constexpr uint32_t MeshRefData_MeshDataId = MeshRefDescriptor_MeshDataId;
constexpr uint32_t MeshRefData_LodNodeBytes = 48;
constexpr uint32_t MeshRefData_Lod = 52; // four floats
constexpr uint32_t MeshRefData_OverrideCount = MeshRefDescriptor_OverrideCount;
constexpr uint32_t MeshRefData_Overrides = MeshRefDescriptor_Overrides;
constexpr uint32_t MeshRefData_Flags = 80;
constexpr uint32_t MeshRefData_Flags2 = 81;
constexpr uint32_t MeshRefData_Constants = MeshRefDescriptor_Constants;
constexpr uint32_t MeshRefData_Glow = MeshRefDescriptor_Glow;
constexpr uint32_t MeshRefData_Mask = 104;
constexpr uint32_t MeshRefData_CellId = 124;
constexpr uint32_t MeshRefData_RenderGroup = 128;
constexpr uint32_t MeshRefData_Size = MeshRefDescriptor_Size;
// A material override {i32 material ID, pad, replacement material pointer}, the constants record (four float4
// and a word), the glow record {byte on, pad, float strength}.
constexpr uint32_t MaterialOverride_Size = ZoneMaterialOverride_Size;
constexpr uint32_t MaterialOverride_Replacement = 8;
constexpr uint32_t MeshConstants_Size = MeshRefConstants_Size;
constexpr uint32_t MeshGlow_Size = MeshRefGlow_Size;
// An object's "mesh" type data (MeshBlock_*, ObjectZone.h) are collected up the owner chain at most this
// often.
constexpr uint32_t MeshBlockChainLimit = 64;
// Bytes of a placement override record read by the option conditions.
constexpr uint32_t DrawOverride_Skip = 16;
constexpr uint32_t DrawOverride_OptionA = 200;
constexpr uint32_t DrawOverride_OptionB1 = 201;
constexpr uint32_t DrawOverride_OptionB2 = 202;
constexpr uint32_t DrawOverride_OptionD = 203;
constexpr uint32_t DrawOverride_NoOptionA = 204;
constexpr uint32_t DrawOverride_RenderGroup = 220;
constexpr uint32_t DrawOverride_Size = 224;

// ---- drawing: what the drawing asks of its neighbours ----
// Offsets in the object's "object" type data that bounds read: the bounding radius (f32) and the margin
// (f32) by which boxes are widened.
constexpr uint32_t ObjectData_BoundingRadius = 0x1C;
constexpr uint32_t ObjectData_BoundsMargin = 0x20;
// The smallest half extent a drawable's box reports.
constexpr float DrawMinHalfExtent = 1.52587890625e-05f;

// The neighbours of the drawing, installed by their subsystems at start-up; a function that is not
// installed counts as absent (no vision manager, no fade, no owner, no broken box, no reflection plane).
struct InstanceDrawServices {
    // The survival-instinct vision manager: whether it exists, whether its vision mode is active, whether
    // the feature is on, and the three render passes it allocated (vision pass B, vision pass C, overlay).
    bool (*visionManagerExists)() = nullptr;
    bool (*visionModeActive)() = nullptr;
    bool (*visionFeatureOn)() = nullptr;
    int32_t visionPassB = 0;
    int32_t visionPassC = 0;
    int32_t overlayPass = 0;
    // The fade amount (0 to 1) of the instance's effect component.
    float (*fxFadeAmount)(const Instance* instance) = nullptr;
    // The owner of an instance that is an inventory item (null: not one, or no owner).
    Instance* (*inventoryOwner)(const Instance* instance) = nullptr;
    // The box of the instance's destructible component while it is broken (false: none or not broken).
    bool (*brokenBox)(const Instance* instance, Vector3* min, Vector3* max) = nullptr;
    // The game renderer's reflection plane of a scene entity: three float4 (false: none).
    bool (*reflectionPlane)(const ISceneEntity* entity, Vector3 plane[3]) = nullptr;
    // Global render options (0x200000: motion vectors are not written into the transform flags).
    uint32_t globalOptions = 0;
};
void SetInstanceDrawServices(const InstanceDrawServices& services);
const InstanceDrawServices& GetInstanceDrawServices();

class alignas(64) InstanceDrawable : public IDrawable {
public:
    static constexpr uint32_t IDF_HIDDEN = 0x1;
    static constexpr uint32_t IDF_FX_ONLY = 0x2;
    static constexpr uint32_t IDF_OPTION_A = 0x4;
    static constexpr uint32_t IDF_OPTION_B = 0x8;
    static constexpr uint32_t IDF_OPTION_C = 0x10;
    static constexpr uint32_t IDF_OPTION_D = 0x20;
    static constexpr uint32_t IDF_DATA_FLAG = 0x40;
    static constexpr uint32_t IDF_OPTION_E = 0x80;
    static constexpr uint32_t IDF_OPTION_F = 0x100;
    static constexpr uint32_t IDF_SHARED_MATRICES = 0x200;
    static constexpr uint32_t IDF_LOD_SCALE2 = 0x400;
    static constexpr uint32_t IDF_WAITING_MODEL = 0x800;
    static constexpr uint32_t IDF_MATRIX_CHANGED = 0x1000;
    static constexpr uint32_t IDF_MATRIX_CHANGED_PREV = 0x2000;
    static constexpr uint32_t IDF_MATRICES_DIRTY = 0x4000;
    static constexpr uint32_t IDF_DIRTY = 0x8000;
    static constexpr uint32_t IDF_NEW = 0x10000;
    static constexpr uint32_t IDF_PENDING_LINKED = 0x20000;
    static constexpr uint32_t IDF_OPTION_G = 0x40000;
    static constexpr uint32_t IDF_HAIR = 0x80000;
    static constexpr uint32_t IDF_COMPONENT_OWNED = 0x100000;
    static constexpr uint32_t IDF_REFLECTION_PLANE = 0x200000;
    static constexpr uint32_t IDF_FX_FADE = 0x1000000;
    static constexpr uint32_t IDF_ROOT_MATRICES = 0x2000000;
    static constexpr uint32_t IDF_RESET_GROUPS = 0x4000000;
    static constexpr uint32_t IDF_NO_OWNER_A = 0x8000000;
    static constexpr uint32_t IDF_NO_OWNER_B = 0x10000000;

    static constexpr uint32_t ConstructedFlags =
        IDF_OPTION_A | IDF_OPTION_B | IDF_OPTION_E | IDF_RESET_GROUPS;
    static constexpr uint32_t InitFlags = IDF_OPTION_A | IDF_OPTION_E;
    static constexpr uint32_t FullUpdateFlags =
        IDF_MATRIX_CHANGED | IDF_MATRIX_CHANGED_PREV | IDF_MATRICES_DIRTY | IDF_DIRTY | IDF_NEW;
    static constexpr uint32_t BoneParamLimit = 1023;

    InstanceDrawable();
    // Frees the own bone parameters, leaves the hair list, releases the model and pass instances, the matrix
    // set and the LOD node, and unlinks the drawable from the pending list under the drawable lock.
    ~InstanceDrawable() override;
    InstanceDrawable(const InstanceDrawable&) = delete;
    InstanceDrawable& operator=(const InstanceDrawable&) = delete;

    // Makes the drawable live for the instance with the model (null: a hidden drawable shown only for
    // effects) and queues it for its first scene update.
    void Init(Instance* instance, int32_t kind, CommonRenderModel* model, LODHierarchyNode* lodNode);
    // The same from a mesh reference record: its design data, kind, ID, key and render model (a model that
    // is not loaded counts as none).
    void InitFromMeshRef(Instance* instance, int32_t kind, const uint8_t* meshRef, LODHierarchyNode* lodNode);
    // Applies design data (LOD distances, material overrides, constants) and the instance's mesh blocks to
    // a model instance; with a drawable, also its option flags (each through SetFlag).
    static void SetupModelInstance(CommonRenderModelInstance* modelInstance, Instance* instance,
                                   const uint8_t* meshRefData, LODHierarchyNode* lodNode,
                                   InstanceDrawable* drawable);

    // The pending list. AddToPendingList appends once (IDF_PENDING_LINKED); MarkDirty and MarkMatricesDirty
    // append when their bit was clear and set it.
    void AddToPendingList();
    void MarkDirty();
    void MarkMatricesDirty();
    // The flag change rule: a flag whose value changes marks the drawable dirty first; an unchanged flag
    // queues nothing.
    void SetFlag(uint32_t flag, bool on);
    // After the scene update: the change bits are cleared; a matrix change this frame leaves
    // IDF_MATRIX_CHANGED_PREV for the next one.
    void EndUpdate();
    // Clears IDF_PENDING_LINKED and the links (the caller empties the list itself). KeepPendingForRebuild
    // clears only the links of a drawable that the caller links again at once (RebuildPendingList), under
    // the same hold of the drawable lock.
    void UnlinkPending();
    void KeepPendingForRebuild() {
        m_pendingPrev = nullptr;
        m_pendingNext = nullptr;
    }
    // Under the drawable lock: the list emptied, or rebuilt from the drawables in array order.
    static void ResetPendingList();
    static void RebuildPendingList(InstanceDrawable* const* drawables, uint32_t count);
    // The parallel walk's hand-over, so that the lock is held only for constant time at either end.
    // TakePendingList: under the lock, the whole list is taken out (its head returned, its length in count)
    // and the list left empty for drawables queued from now on. The drawables taken belong to the walk
    // until it has dealt with each: they keep IDF_PENDING_LINKED (nobody may queue, change or destroy
    // them meanwhile), and each either stays queued (KeepPendingAfter, then RequeuePendingFront for the
    // chain) or leaves (UnlinkPending).
    static InstanceDrawable* TakePendingList(uint32_t* count);
    // Links this taken drawable behind previous (null: it starts a chain) and ends the chain here.
    void KeepPendingAfter(InstanceDrawable* previous) {
        m_pendingPrev = previous;
        m_pendingNext = nullptr;
        if (previous != nullptr) {
            previous->m_pendingNext = this;
        }
    }
    // Under the lock: the chain first..last of count taken drawables goes in front of the list, before the
    // drawables queued since the list was taken.
    static void RequeuePendingFront(InstanceDrawable* first, InstanceDrawable* last, uint32_t count);
    static void LockPendingList();
    static void UnlockPendingList();
    static InstanceDrawable* GetPendingHead();
    static uint32_t GetPendingCount();
    InstanceDrawable* GetPendingNext() const { return m_pendingNext; }

    // Bone parameters (one float4 per bone, at most BoneParamLimit); ranges are cut at the array's end.
    void EnsureBoneParams(uint32_t count);
    void AbsBoneParams(uint32_t mask, uint32_t first, uint32_t count);
    void AddBoneParams(const Vector3& delta, const Vector3& limit, uint32_t mask, uint32_t first,
                       uint32_t count);
    void SetBoneParams(const Vector3* values, uint32_t mask, uint32_t count);
    void SetBoneParamRange(const Vector3* values, uint32_t mask, uint32_t first, uint32_t count);
    // weight null: no weight.
    void BlendBoneParams(const Vector3& value, uint32_t mask, uint32_t first, uint32_t count,
                         const float* weight);
    const Vector3* GetBoneParams() const { return m_boneParams; }
    uint16_t GetBoneParamCount() const { return m_boneParamCount; }

    CommonRenderModelInstance* GetModelInstance() const { return m_modelInstance; }
    // The model's used-bone bits when the object flags have 0x40000000, else null.
    const uint32_t* GetUsedBoneMask() const;
    // Sets IDF_DATA_FLAG when the object's "drawable" data have flag 0x20 (never clears it).
    void RefreshDataFlag();
    // Re-reads the model's strand-hair flag into IDF_HAIR and joins the hair list when set.
    void RefreshHair();
    // The drawables whose model has strand hair (game thread).
    static Array<InstanceDrawable*>& GetHairDrawables();

    uint32_t GetFlags() const { return m_flags.load(std::memory_order_acquire); }
    bool HasFlag(uint32_t flag) const { return (GetFlags() & flag) != 0; }
    Instance* GetInstance() const { return m_instance; }
    ISceneEntity* GetSceneEntity() const { return m_sceneEntity; }
    void SetSceneEntity(ISceneEntity* entity) { m_sceneEntity = entity; }
    DrawableDrawState* GetDrawState() const { return m_drawState; }
    int32_t GetUpdateClass() const { return m_updateClass; }
    const uint8_t* GetMeshRefData() const { return m_meshRefData; }
    // The mesh reference record (starts with its local matrix), or null.
    const uint8_t* GetMeshRef() const { return m_meshRef; }
    uint64_t GetId() const { return m_id; }
    int32_t GetKey() const { return m_key; }
    uint32_t GetChannelMask() const { return m_channelMask; }
    MatrixState* GetMatrixState() const { return m_matrixState; }
    LODHierarchyNode* GetLODNode() const { return m_lodNode; }
    int32_t GetPrepareCode() const { return m_prepareCode; }

    // ---- drawing (render worker threads; InstanceDrawable_Draw.cpp) ----
    // What the renderer and the visibility jobs ask. Draw turns the instance's state into model-instance
    // state and draws the main pass and each extra pass of the context; PreDraw accounts for a drawable
    // without a model. A drawable is drawn by one thread at a time; drawables of one instance share its
    // matrix set through the component's claim.
    void GetBoundingVolume(DrawBoundingVolume* out) const override;
    bool GetLODDistances(DrawLODRecord* record, bool* outScale2) const override;
    uint32_t GetDrawFlags() const override;
    uint32_t GetPassMask() const override;
    uint32_t GetVisibilityMask() const override;
    bool PreDraw(const Matrix& world, const DrawPassInfo& passInfo) override;
    void Draw(const Matrix& world, const DrawPassInfo& passInfo, DrawContext* context) override;
    int32_t PrepareFrame() override;
    void GatherModelInstances(Array<CommonRenderModelInstance*>& list) const override;
    // Four bytes of the flag word, in the machine's byte order.
    void WriteState(DrawStateWriter* writer) const override;
    void ReadState(DrawStateReader* reader) override;
    // Local bounds: a sphere (false: use the box) and the box (false: none).
    bool GetBoundingSphere(Vector3* centre, float* radius) const;
    bool GetBoundingBox(Vector3* min, Vector3* max) const;
    // Called on the render thread of every main-view draw (and of every accounted draw of a drawable
    // without a model).
    using DrawCallback = void (*)(void* data);
    void SetDrawCallback(DrawCallback callback, void* data) {
        m_drawCallback = callback;
        m_drawCallbackData = data;
    }
    int32_t GetLastDrawnFrame() const { return m_lastDrawnFrame; }
    int32_t GetLastVisibleFrame() const { return m_lastVisibleFrame; }
    float GetLastDistance() const { return m_lastDistance; }
    uint64_t GetAppliedGroupMask() const { return m_appliedGroupMask; }
    CommonRenderModelInstance* GetPassInstance() const { return m_passInstance; }
    CommonRenderModelInstance* GetSpecialPassInstance() const { return m_specialPassInstance; }
    CommonRenderModelInstance* GetOverlayInstance() const { return m_overlayInstance; }
    // The largest skinning palette a draw builds.
    static constexpr uint32_t PaletteBoneLimit = 1023;

    // A draw request in the device's frame memory, sized for `listCount` pointers and `passCount` pass
    // records, of which at most `reserved` of each are copied (never more than the counts); a main-view
    // request counts as a main-view draw. Null without a device or frame memory. Reads nothing of a drawable.
    static DrawRequest* CreateDrawRequest(const void* owner, bool mainView, uint32_t reserved,
                                          const void* const* list, uint32_t listCount,
                                          const DrawPassRecord* passes, uint32_t passCount, uint32_t word1,
                                          uint32_t word0);

private:
    friend class DrawableComponent;

    // Drawing steps (InstanceDrawable_Draw.cpp).
    bool IsModelless() const;
    void StampDrawn(bool visible);
    float ComputeFade(float distance, DrawContext* context) const;
    static void ApplyGroupMask(CommonRenderModelInstance* modelInstance, uint64_t mask, uint64_t* applied);
    MatrixState* UpdateMatrixState(const Matrix& world, bool previous);
    void UploadBoneMatrices(const Matrix& world, bool previous, MatrixState* state, bool force);
    void BindMatrices(const Matrix& world, MatrixState* state, uint32_t count, bool previous);
    void BuildPalette(const Matrix& world, MatrixState* state, uint32_t count, bool previous);
    void DrawPasses(MatrixState* matrices, DrawContext* context, float fade);
    void DrawPassInstance(CommonRenderModelInstance* instance, const DrawPassRecord& pass, MatrixState* matrices,
                          DrawContext* context, float fade);
    void DrawOverlay(MatrixState* matrices, DrawContext* context, float fade);
    CommonRenderModelInstance* CloneModelInstance();

    int32_t m_lastDrawnFrame = -1;
    int32_t m_lastVisibleFrame = -1;
    float m_lastDistance = 0.0f;
    uint8_t m_stencilMode = 0;
    uint8_t m_stencilBits = 0;
    uint64_t m_appliedGroupMask = 0;
    uint64_t m_passAppliedGroupMask = 0;
    DrawCallback m_drawCallback = nullptr;
    void* m_drawCallbackData = nullptr;
    // ---- end of drawing ----


    void SetFlagBits(uint32_t bits) { m_flags.fetch_or(bits, std::memory_order_acq_rel); }
    void ClearFlagBits(uint32_t bits) { m_flags.fetch_and(~bits, std::memory_order_acq_rel); }
    void ReleaseModelInstances();
    void JoinHairList();
    void LeaveHairList();
    // The component's bone parameters (null, 0 without).
    const Vector3* ComponentBoneParams(uint32_t* count) const;

    Instance* m_instance = nullptr;
    ISceneEntity* m_sceneEntity = nullptr;
    InstanceDrawable* m_pendingPrev = nullptr;
    InstanceDrawable* m_pendingNext = nullptr;
    std::atomic<uint32_t> m_flags{ConstructedFlags};
    DrawableDrawState* m_drawState = nullptr;
    int32_t m_updateClass = 2;
    const uint8_t* m_meshRefData = nullptr;
    const uint8_t* m_meshRef = nullptr;
    uint64_t m_id = 0;
    int32_t m_key = 0;
    CommonRenderModelInstance* m_passInstance = nullptr;
    CommonRenderModelInstance* m_specialPassInstance = nullptr;
    CommonRenderModelInstance* m_overlayInstance = nullptr;
    CommonRenderModelInstance* m_modelInstance = nullptr;
    MatrixState* m_matrixState = nullptr;
    Vector3* m_boneParams = nullptr;
    uint16_t m_boneParamCount = 0;
    Array<uint64_t> m_listA;
    Array<uint64_t> m_listB;
    uint32_t m_channelMask = 4;
    LODHierarchyNode* m_lodNode = nullptr;
    int32_t m_prepareCode = 2;
};

} // namespace qel
