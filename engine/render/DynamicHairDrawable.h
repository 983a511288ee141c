// qel::DynamicHairDrawable: the strand-hair renderer's drawable of one hair instance, in least form. It
// keeps what its owner hands it every frame (the styles and variants shown with their blend values, the
// reset and wind requests, the owner's state) and what the profile and control calls set (the applied
// simulation and render profiles, the collision plane, the level-of-detail override, the enabled switch),
// so that the renderer, and tests, read them back. The simulation itself is the hair library's.
//
// Every drawable is entered in one global list when made and taken out when destroyed (Unregister); the
// list is guarded by its own critical section, so drawables may come and go on any thread. Everything else
// of a drawable is touched on the main thread only.
#pragma once

#include "engine/core/math/Matrix.h"
#include "engine/render/RenderModel.h"

#include <cstdint>

class Instance;

namespace qel {

class ISceneEntity;

class DynamicHairDrawable : public IDrawable {
public:
    // Flag bits: bit 0 the player has a linked instance, bit 1 an ancestor's physics pose drives the hair.
    static constexpr uint32_t Flag_PlayerLinked = 0x1;
    static constexpr uint32_t Flag_PhysicsPose = 0x2;
    // Plane record flag: the collision plane is on.
    static constexpr uint32_t PlaneFlag_On = 0x4;
    // A rotation of the hair root by more than this angle between two frames asks for a reset (the cosine
    // of 45 degrees, compared with each rotated axis).
    static constexpr float ResetRotationCosine = 0.70710678f;

    struct PlaneRecord {
        uint32_t flags = 0;
        float distance = 0.0f;
        float plane[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    };

    DynamicHairDrawable(Instance* hairInstance, Instance* owner, const uint8_t* hairData, ISceneEntity* entity);
    ~DynamicHairDrawable() override;
    DynamicHairDrawable(const DynamicHairDrawable&) = delete;
    DynamicHairDrawable& operator=(const DynamicHairDrawable&) = delete;

    // Takes every entry of the global list whose drawable is this one out (later entries move down).
    static void Unregister(DynamicHairDrawable* drawable);
    static uint32_t GetRegisteredCount();

    // The two words of the hair data handed over at creation.
    void SetDataWords(uint32_t first, uint32_t second) {
        m_dataWords[0] = first;
        m_dataWords[1] = second;
    }

    // The style (simulation profile) and variant (render profile) shown: the first entry blended toward the
    // second with the value; a null second entry and a value of 0 show the first alone.
    void SetStyleBlend(const uint8_t* first, const uint8_t* second, float value);
    void SetVariantBlend(const uint8_t* first, const uint8_t* second, float value);
    // A profile applied at once: the entry alone, the profile's two state words cleared.
    void ApplySimulationProfile(const uint8_t* profile);
    void ApplyRenderProfile(const uint8_t* profile);

    // Resets: the per-frame request (the next simulation step starts the hair from its rest pose) and the
    // pending-reset byte that outside requests set; the simulation step takes and clears both.
    void RequestFrameReset() { m_frameReset = true; }
    void SetPendingReset() { m_pendingReset = 1; }
    bool TakeResets();
    // The hair root's world matrix of this frame (the previous one is kept for NeedsReset).
    void SetRootTransform(const Matrix& world);
    // Whether the hair root moved farther than the squared distance since the last frame, or turned by
    // more than the fixed angle. False until two roots were given.
    static bool NeedsReset(const DynamicHairDrawable* drawable, float squaredDistance);

    void SetWind(const float wind[4]);
    // The owner's state: an ancestor's physics pose (its end forgets the cached pose value), the player
    // link, the drawable parameter, the direction sign (-1 mirrored, else 1) and the player value.
    void SetPhysicsPose(bool on);
    void SetPlayerLinked(bool linked);
    void SetParameter(float value) { m_parameter = value; }
    void SetDirectionSign(float sign) { m_directionSign = sign; }
    void SetPlayerValue(float value) { m_playerValue = value; }

    // Controls of the simulation.
    void MarkForRemoval(Instance* hairInstance) { m_removalMarked = hairInstance; }
    void SetCollisionPlane(const float plane[4], float distance);
    void ClearCollisionPlane() { m_planeRecord.flags &= ~PlaneFlag_On; }
    void SetLodOverride(int32_t value) { m_lodOverride = value; }
    void SetEnabled(bool enabled) {
        m_enabled = enabled;
        m_changed = true;
    }

    // ---- read back ----
    Instance* GetHairInstance() const { return m_hairInstance; }
    Instance* GetOwner() const { return m_owner; }
    const uint8_t* GetHairData() const { return m_hairData; }
    ISceneEntity* GetEntity() const { return m_entity; }
    uint32_t GetDataWord(uint32_t index) const { return m_dataWords[index & 1]; }
    const uint8_t* GetStyle(uint32_t index) const { return m_style[index & 1]; }
    float GetStyleBlendValue() const { return m_styleBlend; }
    const uint8_t* GetVariant(uint32_t index) const { return m_variant[index & 1]; }
    float GetVariantBlendValue() const { return m_variantBlend; }
    const uint8_t* GetSimulationProfile() const { return m_simulationProfile; }
    const uint8_t* GetRenderProfile() const { return m_renderProfile; }
    uint32_t GetSimulationProfileApplyCount() const { return m_simulationApplies; }
    uint32_t GetRenderProfileApplyCount() const { return m_renderApplies; }
    bool IsFrameResetRequested() const { return m_frameReset; }
    uint8_t GetPendingReset() const { return m_pendingReset; }
    const float* GetWind() const { return m_wind; }
    uint32_t GetWindCount() const { return m_windCount; }
    uint32_t GetFlags() const { return m_flags; }
    float GetCachedPoseValue() const { return m_cachedPoseValue; }
    void SetCachedPoseValue(float value) { m_cachedPoseValue = value; }
    float GetParameter() const { return m_parameter; }
    float GetDirectionSign() const { return m_directionSign; }
    float GetPlayerValue() const { return m_playerValue; }
    Instance* GetRemovalMarked() const { return m_removalMarked; }
    const PlaneRecord& GetPlaneRecord() const { return m_planeRecord; }
    int32_t GetLodOverride() const { return m_lodOverride; }
    bool IsEnabled() const { return m_enabled; }
    bool IsChanged() const { return m_changed; }
    void ClearChanged() { m_changed = false; }

private:
    Instance* m_hairInstance;
    Instance* m_owner;
    const uint8_t* m_hairData;
    ISceneEntity* m_entity;
    uint32_t m_dataWords[2] = {0, 0};
    const uint8_t* m_style[2] = {nullptr, nullptr};
    const uint8_t* m_variant[2] = {nullptr, nullptr};
    float m_styleBlend = 0.0f;
    float m_variantBlend = 0.0f;
    const uint8_t* m_simulationProfile = nullptr;
    const uint8_t* m_renderProfile = nullptr;
    uint32_t m_simulationWords[2] = {0, 0};
    uint32_t m_renderWords[2] = {0, 0};
    uint32_t m_simulationApplies = 0;
    uint32_t m_renderApplies = 0;
    Matrix m_root;
    Matrix m_previousRoot;
    uint32_t m_rootCount = 0;
    float m_wind[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    uint32_t m_windCount = 0;
    uint32_t m_flags = 0;
    float m_cachedPoseValue = -1.0f;
    float m_parameter = 1.0f;
    float m_directionSign = 1.0f;
    float m_playerValue = 0.0f;
    Instance* m_removalMarked = nullptr;
    PlaneRecord m_planeRecord;
    int32_t m_lodOverride = -1;
    bool m_frameReset = false;
    uint8_t m_pendingReset = 0;
    bool m_enabled = true;
    bool m_changed = false;
};

} // namespace qel
