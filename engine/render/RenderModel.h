// Render models as the rest of the engine draws them: the model a drawable is made from, the per-drawable
// model instance that carries the drawable's own render state, the bone matrix set of a drawable and the
// interface of everything the renderer draws.
//
// A model instance keeps what its owner set on it (LOD distances, material overrides and replacements,
// shader constants, render group, secondary flag) until the renderer's draw reads it. It is released
// through Release, never deleted directly. Render models are found by their ID among the loaded render
// models (FindRenderModel); a model that is not registered counts as not loaded. Materials are found by ID
// the same way (FindMaterial; not found: null).
//
// Model instances and matrix sets are set up on the game thread; the renderer reads them while drawing.
// The model registry is changed on the main thread only.
#pragma once

#include "engine/core/container/Array.h"
#include "engine/core/container/RCObject.h"
#include "engine/core/math/Matrix.h"
#include "engine/core/math/Vector3.h"

#include <cstdint>
#include <cstring>

namespace qel {

class Material;

class CommonRenderModelInstance;
class MatrixState;

// ---- records exchanged between the renderer and what it draws ----

// One pass of a draw: flag bit 0 marks the main view; the drawable's distance from the view.
struct DrawPassInfo {
    static constexpr uint32_t Flag_MainView = 0x1;
    uint32_t flags = 0;
    float distance = 0.0f;
};

// The view a draw is made for: its two LOD scales, whether it wants the previous bone matrices (motion)
// and whether the survival-instinct highlight applies to its draws.
struct DrawView {
    float lodScale = 1.0f;
    float lodScale2 = 1.0f;
    bool previousMatrices = false;
    bool highlight = false;
};

// An extra pass a draw context lists. The leading block is also handed on whole as shader constant 1; its
// first byte holds the pass flags.
struct DrawPassRecord {
    static constexpr uint8_t Flag_Active = 0x1;
    static constexpr uint8_t Flag_KeepGroups = 0x2;
    static constexpr uint8_t Flag_SkipOverlay = 0x4;
    Vector3 block;
    int32_t passMask = 0;
    uint64_t groupMask = 0;
    const Material* material = nullptr;

    uint8_t GetFlags() const {
        uint8_t flags;
        memcpy(&flags, &block.x, 1);
        return flags;
    }
};

// A draw request: what a draw hands the renderer's queue for one owner, in the device's frame memory (valid
// until the frame ends). The pointer list and the pass records follow the record in the same block.
struct DrawRequest {
    uint32_t word0 = 0;
    uint32_t word1 = 0;
    bool mainView = false;
    const void* owner = nullptr;
    uint32_t listCount = 0; // pointers copied into `list`
    uint32_t passCount = 0; // records copied into `passes`
    const void** list = nullptr;
    DrawPassRecord* passes = nullptr;
};

// What one draw call carries: the view (null: the calling thread's current scene gives it), the extra
// passes, and a byte the drawable sets when it scaled its distance by the view's second LOD scale.
struct DrawContext {
    const DrawView* view = nullptr;
    uint32_t passCount = 0;
    const DrawPassRecord* passes = nullptr;
    uint8_t usedLodScale2 = 0;
};

// A drawable's bounding volume: kind 0 a sphere (row 0: centre and radius in w), kind 5 a box (rows 0 to 2
// the half extents on the diagonal, row 3 the centre).
struct DrawBoundingVolume {
    static constexpr int32_t Kind_Sphere = 0;
    static constexpr int32_t Kind_Box = 5;
    Vector3 rows[4];
    Vector3 centre;
    int32_t kind = Kind_Sphere;
};

// LOD distances as the model instance reports them: three distances, two stored values and a flag byte.
struct DrawLODRecord {
    static constexpr uint8_t Flag_FromDrawable = 0x04;
    static constexpr uint8_t Flag_Reported = 0x40;
    static constexpr uint8_t KeptFlags = 0xB4;
    float distances[3] = {0.0f, 3.4028235e38f, 3.4028235e38f};
    float values[2] = {0.0f, 0.0f};
    uint8_t flags = 0;
};

// A stencil state record handed to a model instance.
struct DrawStencilState {
    uint32_t reference = 0;
    uint32_t masks = 0;
    uint64_t mode = 0;
};

// Cursors of the small state blocks drawables save and restore.
struct DrawStateWriter {
    uint64_t used = 0;
    uint64_t capacity = 0;
    uint8_t* cursor = nullptr;
    bool sizeOnly = false;
};
struct DrawStateReader {
    uint64_t used = 0;
    uint64_t size = 0;
    const uint8_t* cursor = nullptr;
};

// Everything the renderer draws (instance drawables, effects, primitives). The renderer and the scene's
// visibility jobs call these on their worker threads, many drawables at once. This base answers a
// drawable that has nothing to show: no bounds, no LOD, no flags, every pass and view, nothing drawn.
class IDrawable {
public:
    virtual ~IDrawable() = default;

    virtual void GetBoundingVolume(DrawBoundingVolume* out) const { (void)out; }
    // False when the drawable has no LOD distances; *outScale2 tells whether the view's second LOD scale
    // applies.
    virtual bool GetLODDistances(DrawLODRecord* record, bool* outScale2) const {
        (void)record;
        *outScale2 = false;
        return false;
    }
    virtual uint32_t GetDrawFlags() const { return 0; }
    virtual uint32_t GetPassMask() const { return 0xFFFFFFFFu; }
    virtual uint32_t GetVisibilityMask() const { return 0xFFFFFFFFu; }
    // Before the passes of a frame; the renderer interprets the answer.
    virtual bool PreDraw(const Matrix& world, const DrawPassInfo& passInfo) {
        (void)world, (void)passInfo;
        return true;
    }
    virtual void Draw(const Matrix& world, const DrawPassInfo& passInfo, DrawContext* context) {
        (void)world, (void)passInfo, (void)context;
    }
    // Once per frame before drawing; the answer is the drawable's preparation code (0 by default).
    virtual int32_t PrepareFrame() { return 0; }
    virtual void GatherModelInstances(Array<CommonRenderModelInstance*>& list) const { (void)list; }
    virtual void WriteState(DrawStateWriter* writer) const { (void)writer; }
    virtual void ReadState(DrawStateReader* reader) { (void)reader; }
};

class CommonRenderModel {
public:
    // Model flag: the model has strand hair.
    static constexpr uint32_t ModelFlag_StrandHair = 0x800;

    virtual ~CommonRenderModel() = default;
    virtual uint32_t GetBoneCount() const = 0;
    virtual uint32_t GetModelFlags() const = 0;
    // One bit per bone that the model's geometry uses (32 bones a word), or null when it has no mask.
    virtual const uint32_t* GetUsedBoneMask() const { return nullptr; }
    // The model's box; false when it has none.
    virtual bool GetBounds(Vector3* min, Vector3* max) const {
        (void)min, (void)max;
        return false;
    }
    // The skinning record (flag word with 0x1000 and 0x4000, radius), or null.
    struct SkinningRecord {
        uint32_t flags = 0;
        float radius = 0.0f;
    };
    virtual const SkinningRecord* GetSkinningRecord() const { return nullptr; }
    // Whether the model's resources are resident (a back end that streams them may answer false for a
    // while).
    virtual bool IsReady() const { return true; }
};

class CommonRenderModelInstance {
public:
    // Shader constants 0 to 24.
    static constexpr uint32_t ConstantCount = 25;
    // Flag bit 0: the instance is a clone made for an extra pass.
    static constexpr uint32_t Flag_Clone = 0x1;

    explicit CommonRenderModelInstance(CommonRenderModel* model) : m_model(model) {}
    virtual ~CommonRenderModelInstance() = default;
    CommonRenderModelInstance(const CommonRenderModelInstance&) = delete;
    CommonRenderModelInstance& operator=(const CommonRenderModelInstance&) = delete;

    // Gives the instance back (the device destroys it once the renderer no longer uses it).
    virtual void Release() { delete this; }

    CommonRenderModel* GetModel() const { return m_model; }
    uint32_t GetModelFlags() const { return m_model != nullptr ? m_model->GetModelFlags() : 0; }
    const uint32_t* GetUsedBoneMask() const {
        return m_model != nullptr ? m_model->GetUsedBoneMask() : nullptr;
    }
    bool IsReady() const { return m_model == nullptr || m_model->IsReady(); }
    // The glow weight (1.0 until set).
    void SetGlowWeight(float weight) { m_glowWeight = weight; }
    float GetGlowWeight() const { return m_glowWeight; }
    // The render bit handed on from the component's flag byte (0x80).
    void SetFlag15(bool on) { m_flag15 = on; }
    bool GetFlag15() const { return m_flag15; }

    // Four LOD values: the fade-in start, the fade-in end, the fade-out distance and the fade-out length.
    void SetLODDistances(const float distances[4]) {
        for (int i = 0; i < 4; ++i) {
            m_lodDistances[i] = distances[i];
        }
    }
    const float* GetLODDistances() const { return m_lodDistances; }

    // Slot -1 overrides every material of the model; null restores the model's own.
    void SetMaterialOverride(int32_t slot, const Material* material) {
        if (slot == -1) {
            m_overrideAll = material;
        }
    }
    const Material* GetMaterialOverride() const { return m_overrideAll; }
    // Draws `replacement` wherever the model uses `material`; a later replacement of the same material wins.
    void ReplaceMaterial(const Material* material, const Material* replacement) {
        for (Replacement& entry : m_replacements) {
            if (entry.material == material) {
                entry.replacement = replacement;
                return;
            }
        }
        m_replacements.PushBack(Replacement{material, replacement});
    }
    // The replacement of a material, or null.
    const Material* FindReplacement(const Material* material) const {
        for (const Replacement& entry : m_replacements) {
            if (entry.material == material) {
                return entry.replacement;
            }
        }
        return nullptr;
    }

    // Shader constants 0 to 24 (others are ignored; reading one answers zeros).
    void SetShaderConstant(uint32_t index, const Vector3& value) {
        if (index < ConstantCount) {
            m_constants[index] = value;
        }
    }
    Vector3 GetShaderConstant(uint32_t index) const {
        return index < ConstantCount ? m_constants[index] : Vector3{};
    }

    // The two-bit render group.
    void SetRenderGroup(int32_t group) { m_renderGroup = uint8_t(group & 3); }
    uint8_t GetRenderGroup() const { return m_renderGroup; }
    void SetSecondaryFlag(bool on) { m_secondary = on; }
    bool GetSecondaryFlag() const { return m_secondary; }

    // ---- drawing: what a drawable sets before it draws, kept until the next change ----
    // Takes over the draw state of another instance: stencil, glow, render bits, hair source, constants and
    // the material override (not its hidden groups, which each instance keeps).
    virtual void CopyStateFrom(const CommonRenderModelInstance& other);
    // Hides group 1 to 64 (hidden) or restores its default (shown); -1 addresses every group.
    virtual void SetGroupHidden(int32_t group, bool hidden);
    bool IsGroupHidden(int32_t group) const {
        return group >= 1 && group <= 64 && (m_hiddenGroups & (1ull << (group - 1))) != 0;
    }
    // The glow weight when on, else 0.
    virtual float EnableGlow(bool on) {
        m_glowOn = on;
        return on ? m_glowWeight : 0.0f;
    }
    bool IsGlowOn() const { return m_glowOn; }
    // Three render bits each: the view bits (motion) and the owner bits (player, held by the player, held by
    // the authoritative player).
    virtual void SetViewBits(bool a, bool b, bool c) { m_viewBits = uint8_t((a ? 1 : 0) | (b ? 2 : 0) | (c ? 4 : 0)); }
    virtual void SetOwnerBits(bool a, bool b, bool c) { m_ownerBits = uint8_t((a ? 1 : 0) | (b ? 2 : 0) | (c ? 4 : 0)); }
    uint8_t GetViewBits() const { return m_viewBits; }
    uint8_t GetOwnerBits() const { return m_ownerBits; }
    virtual void SetHairSource(const void* source) { m_hairSource = source; }
    const void* GetHairSource() const { return m_hairSource; }
    // The stencil state of a group (-1: every group); null clears it.
    virtual void SetStencilState(int32_t group, const DrawStencilState* state);
    const DrawStencilState* GetStencilState() const { return m_hasStencil ? &m_stencil : nullptr; }
    // Fills a view's LOD record: the two stored values and the model's distances. The answer tells
    // whether the model reports its distances as its own (the record's flag bit 6); this base does not.
    virtual bool GetLODInfo(DrawLODRecord* record) const;
    virtual void SetPass(int32_t passMask) { m_pass = passMask; }
    int32_t GetPass() const { return m_pass; }
    // Draws the model with the matrix set at the fade (0 to 1); this base only counts draws.
    virtual void DrawModel(MatrixState* matrices, DrawContext* context, float fade) {
        (void)matrices, (void)context, (void)fade;
        ++m_drawCount;
    }
    uint32_t GetDrawCount() const { return m_drawCount; }
    // Forgets what the last draw left behind (pass, material override of the pass).
    virtual void ResetDrawState() {
        m_pass = 0;
        m_overrideAll = nullptr;
    }
    // Instance flags (Flag_Clone) and the render frame the instance was made in.
    uint32_t GetInstanceFlags() const { return m_instanceFlags; }
    void SetInstanceFlags(uint32_t flags) { m_instanceFlags = flags; }
    int32_t GetCreationFrame() const { return m_creationFrame; }
    void SetCreationFrame(int32_t frame) { m_creationFrame = frame; }

private:
    struct Replacement {
        const Material* material;
        const Material* replacement;
    };

    uint64_t m_hiddenGroups = 0;
    DrawStencilState m_stencil;
    bool m_hasStencil = false;
    bool m_glowOn = false;
    uint8_t m_viewBits = 0;
    uint8_t m_ownerBits = 0;
    const void* m_hairSource = nullptr;
    int32_t m_pass = 0;
    uint32_t m_drawCount = 0;
    uint32_t m_instanceFlags = 0;
    int32_t m_creationFrame = 0;
    CommonRenderModel* m_model;
    float m_lodDistances[4] = {1.0f, 0.0f, 3.4028235e38f, -1.0f};
    const Material* m_overrideAll = nullptr;
    Array<Replacement> m_replacements;
    Vector3 m_constants[ConstantCount];
    uint8_t m_renderGroup = 0;
    bool m_secondary = false;
    bool m_flag15 = false;
    float m_glowWeight = 1.0f;
};

// The bone matrices a drawable draws with; reference counted (released at zero). The drawing fills it:
// the bone count, the current and previous matrices (index 0 the root or world matrix, 1 onwards the
// skinning palette), the bone parameters and the skinning record. This base keeps copies of what it was
// given (at most MaxBones matrices each) and counts its refreshes.
class MatrixState : public RCObject {
public:
    static constexpr uint32_t MaxBones = 1024;

    // True when the state was already filled in this render frame (SetBoneCount starts a fill).
    virtual bool IsUpToDate(int32_t frame) const { return m_filledFrame == frame; }
    virtual void SetBoneCount(uint32_t count, int32_t frame);
    virtual void SetCurrentMatrices(const Matrix* matrices, uint32_t first, uint32_t count) {
        CopyMatrices(m_current, matrices, first, count);
    }
    virtual void SetPreviousMatrices(const Matrix* matrices, uint32_t first, uint32_t count) {
        CopyMatrices(m_previous, matrices, first, count);
    }
    virtual void SetBoneParams(const Vector3* params, uint32_t first, uint32_t count) {
        m_boneParams = params;
        m_boneParamFirst = first;
        m_boneParamCount = count;
    }
    virtual void SetSkinningRecord(const CommonRenderModel::SkinningRecord* record) { m_skinning = record; }

    uint32_t GetBoneCount() const { return m_boneCount; }
    uint32_t GetRefreshCount() const { return m_refreshes; }
    const Array<Matrix>& GetCurrent() const { return m_current; }
    const Array<Matrix>& GetPrevious() const { return m_previous; }
    const Vector3* GetBoneParams() const { return m_boneParams; }
    uint32_t GetBoneParamCount() const { return m_boneParamCount; }
    const CommonRenderModel::SkinningRecord* GetSkinningRecord() const { return m_skinning; }

private:
    static void CopyMatrices(Array<Matrix>& into, const Matrix* matrices, uint32_t first, uint32_t count);

    int32_t m_filledFrame = -0x7FFFFFFF;
    uint32_t m_boneCount = 0;
    uint32_t m_refreshes = 0;
    Array<Matrix> m_current;
    Array<Matrix> m_previous;
    const Vector3* m_boneParams = nullptr;
    uint32_t m_boneParamFirst = 0;
    uint32_t m_boneParamCount = 0;
    const CommonRenderModel::SkinningRecord* m_skinning = nullptr;
};

// The loaded render model of that ID, or null (not loaded).
CommonRenderModel* FindRenderModel(int32_t modelId);
// The render-model resource section registers each model once loaded and unregisters it before it goes.
void RegisterRenderModel(int32_t modelId, CommonRenderModel* model);
void UnregisterRenderModel(int32_t modelId);
// The material of that ID, or null; materials are registered as they load.
const Material* FindMaterial(int32_t materialId);
void RegisterMaterial(int32_t materialId, const Material* material);
void UnregisterMaterial(int32_t materialId);

} // namespace qel
