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
#include "engine/core/math/Vector3.h"

#include <cstdint>

namespace qel {

class Material;

// Everything the renderer draws (instance drawables, effects, primitives).
class IDrawable {
public:
    virtual ~IDrawable() = default;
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
    static constexpr uint32_t ConstantCount = 9;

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

    // Shader constants 0 to 8 (others are ignored; reading one answers zeros).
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

private:
    struct Replacement {
        const Material* material;
        const Material* replacement;
    };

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

// The bone matrices a drawable draws with; reference counted (released at zero).
class MatrixState : public RCObject {};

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
