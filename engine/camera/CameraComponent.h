// CameraComponent's environment blending: per rendered view, the stream units' blend weights, the blended
// ambient coefficients and the blended environment (colours, distance scale, shadow splits), handed to the
// renderer through the installed CameraEnvironmentOutput.
//
// The camera is always inside one unit, the camera unit. Near a signal that joins it to a loaded
// neighbour, the neighbour gets a share that grows from 0 at the link's blend distance to 1 at the signal
// itself; the shares are then divided by their sum, so the camera unit and its neighbours always add up to
// 1 and every other unit has 0. UpdateUnitBlendWeights is the program's one computation of these weights:
// it writes them into the units' records (StreamUnit::GetBlendWeight), where the ambient and environment
// blends of the same view and the sun read them.
//
// Per rendered view, in this order: UpdateUnitBlendWeights, UpdateAmbientCoefficients, later
// UpdateEnvironment. Main thread only.
#pragma once

#include "engine/core/math/Vector3.h"

#include <cstdint>

class Instance;

namespace qel {
class StreamUnit;
struct UnitEnvironment;
} // namespace qel

// A colour override of the view (graphics override kind 15): while active, it pulls the environment's
// colour 3, pair and quad towards its own by its weight.
struct CameraColourOverride {
    bool active = false;
    bool ownerDisabled = false; // skipped while the view's overrides are suspended
    float start = 0.0f;         // weight at progress 0
    float end = 0.0f;           // weight at progress 1
    float progress = 0.0f;
    int32_t easing = 0; // 0: none
    qel::Vector3 colour;
    qel::Vector3 pair;
    qel::Vector3 quad;
};

// A shadow override of the view (graphics override kind 17).
struct CameraShadowOverride {
    int32_t splitCount = 1;
    uint8_t splitsAbsolute = 0;
    float splits[4] = {};
    int32_t cascadeCount = 0;
    float a = 0.0f;
    float b = 0.0f;
    float c = 0.0f;
    uint8_t flag = 0;
};

// The blended shadow settings of a view.
struct CameraShadowSettings {
    float splits[4] = {};
    int32_t cascadeCount = 0;
    float a = 0.0f;
    float b = 0.0f;
    float c = 0.0f;
    uint8_t flag = 0;
};

// Where the blends go: the game render's per-view environment and the render device's shadow state. The
// game render implements it; the override queries answer "none" unless it has overrides.
class CameraEnvironmentOutput {
public:
    static constexpr uint32_t ColourOverrideSlots = 11;
    static constexpr uint32_t ShadowOverrideSlots = 11;

    virtual ~CameraEnvironmentOutput() = default;
    // Nine ambient coefficient triples (fourth component 0) and the scalars (S, Z, X, 0), weighted.
    virtual void SetAmbientCoefficients(int32_t view, const qel::Vector3 (&coefficients)[10]) = 0;
    // One unit's atmosphere block (104 bytes) with its weight and its unit's world offset.
    virtual void AccumulateEnvironment(int32_t view, const uint8_t* atmosphere, float weight,
                                       const qel::Vector3& offset) = 0;
    virtual void SetEnvironmentColor1(int32_t view, const qel::Vector3& colour) = 0;
    virtual void SetEnvironmentColor2(int32_t view, const qel::Vector3& colour) = 0;
    virtual void SetEnvironmentColor3(int32_t view, const qel::Vector3& colour, const qel::Vector3& pair,
                                      const qel::Vector3& quad) = 0;
    virtual void SetAmbientColor(int32_t view, const qel::Vector3& colour) = 0;
    virtual void SetEnvironmentDistance(int32_t view, float distance) = 0;
    virtual void SetViewFactor(int32_t view, int32_t factor) = 0;
    // The render device's shadow state word (cascade count, bit 31: shadow flag), the light manager's
    // splits and parameters, and the view's sun block.
    virtual void SetShadowState(uint32_t word) = 0;
    virtual void SetShadowSplits(int32_t cascadeCount, const float (&splits)[4]) = 0;
    virtual void SetShadowParameters(float a, float b, float c, uint8_t flag) = 0;
    virtual void SetSunShadow(int32_t view, const CameraShadowSettings& shadow) = 0;

    // The view's colour override in a slot (null: none), and whether the view's overrides are suspended.
    virtual CameraColourOverride* GetColourOverride(int32_t /*view*/, uint32_t /*slot*/) { return nullptr; }
    virtual bool AreOverridesSuspended(int32_t /*view*/) const { return false; }
    // The view's shadow override at an index with its weight; false when there is none.
    virtual bool GetShadowOverride(int32_t /*view*/, uint32_t /*index*/, CameraShadowOverride* /*out*/,
                                   float* /*weight*/) const {
        return false;
    }
    // Whether the local player's camera narrows the view (its controller flags hold 0x800 and the field of
    // view of view 0 is below 0.65 radians).
    virtual bool IsPlayerViewNarrow() const { return false; }
};

class CameraComponent {
public:
    CameraComponent() = default;

    void SetView(int32_t view) { m_view = view; }
    int32_t GetView() const { return m_view; }
    // The instance the camera follows (0: none).
    void SetTargetHandle(uint64_t handle) { m_targetHandle = handle; }
    Instance* GetTargetInstance() const;
    // Whether the camera is below the water surface it is over.
    void SetUnderwater(bool underwater) { m_underwater = underwater; }
    bool IsUnderwater() const { return m_underwater; }
    // Whether the instance of the camera was teleported (its camera then cuts instead of following).
    void SetTeleported(bool teleported) { m_teleported = teleported; }
    bool WasTeleported() const { return m_teleported; }

    // The loaded unit of the current stream unit ID, else the loaded unit of the target instance's unit;
    // null when neither is loaded.
    qel::StreamUnit* FindEnvironmentUnit() const;
    // Writes every unit's blend weight for this view (see the file comment); answers the last weight
    // written (0 without a camera unit, when every weight is 0).
    float UpdateUnitBlendWeights();
    // Blends the units' ambient coefficients by their weights and hands them to the output.
    void UpdateAmbientCoefficients();
    // Blends colours, distance scale and shadow settings, lays the view's overrides on top and hands the
    // result to the output. Nothing without a camera unit.
    void UpdateEnvironment();

    // The renderer's side (null: the blends are computed and not handed on).
    static void SetEnvironmentOutput(CameraEnvironmentOutput* output);
    static CameraEnvironmentOutput* GetEnvironmentOutput();

private:
    int32_t m_view = 0;
    uint64_t m_targetHandle = 0;
    bool m_underwater = false;
    bool m_teleported = false;
};
