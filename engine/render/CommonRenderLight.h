// CommonRenderLight: the render device's object for one light. It keeps the light's description (the
// 1488-byte record it was created from, rewritten on rebuild), its parameter block (colour, intensity and
// the further parameters the world's light update pushes each view), the set-up values the world light
// gives it, its transform, enabled and sun flags. Its per-frame deferred-light record (made on first use)
// carries the intensity to the deferred pass, which reads the records that SubmitDeferred added to the
// frame's deferred-light list.
//
// The light submits to the list it was given (the render device's frame list by default). Parameters are
// main-thread data; GetIntensity and SubmitDeferred may run from the scene's light pass. Allocation failure
// leaves the light without a record: its intensity then reads 0 and nothing is submitted.
#pragma once

#include "engine/core/math/Matrix.h"
#include "engine/render/DeferredLightList.h"

#include <cstdint>
#include <memory>

namespace qel {

// The parameter block of a render light.
struct RenderLightParams {
    uint32_t mask = 0;
    uint8_t flags = 0;     // bit 0 dynamic shadowing, bit 6 area texture
    uint8_t shapeCode = 0; // 1 rectangle, 2 disc
    uint8_t settingFlag[2] = {};
    float setting[2][3] = {};
    uint64_t rendererId = 0;
    uint16_t rendererSubId = 0;
    uint32_t visibilityMask[2] = {};
    bool sharedMaskFlag = false;
    Vector3 colour; // red, green, blue, colour scale
    float parameterC = 0.0f;
    float parameterA = 0.0f;
    float parameterB = 0.0f;
    float fadeFactor = 1.0f;
    float size = 0.0f;
    float dimmer = 1.0f;
};

// The set-up values of the scene light.
struct RenderLightSetup {
    float radius = 0.0f;
    bool viewPositionUpdate = false;
    uint32_t value384 = 0;
    float shadowDistance = 0.0f;
    float value396 = 0.0f;
    bool shadowTestMode = false;
    float value632 = 0.0f;
    bool flag636 = false;
    bool distanceFade = false;
    bool pointDistance = false;
    bool flag647 = false;
    float value380 = 0.0f;
    bool castsOnOwner = true;
    void* cellGroup = nullptr; // null: the scene's global cell group
    uint32_t homeCell = 0;
    uint8_t mobility = 0;
};

class CommonRenderLight {
public:
    static constexpr uint32_t DescriptionSize = 1488;

    explicit CommonRenderLight(DeferredLightList* list = &DeferredLightList::GetFrameList());
    virtual ~CommonRenderLight();
    CommonRenderLight(const CommonRenderLight&) = delete;
    CommonRenderLight& operator=(const CommonRenderLight&) = delete;

    // Makes a render light from a description (type at byte 0, radius at 4, intensity at 8); null when it
    // cannot be allocated. Destroyed by Release.
    static CommonRenderLight* CreateFromDescription(const uint8_t* description);
    void Release() { delete this; }

    // The description: kept whole; the type, radius and intensity are read from it.
    void WriteDescription(const uint8_t* description);
    const uint8_t* GetDescription() const { return m_description.get(); }
    uint32_t GetType() const { return m_type; }
    float GetRadius() const { return m_radius; }

    // The parameters' intensity; also refreshes the record when there is one.
    void SetIntensity(float intensity);
    // The intensity of the current frame's parameters, from the deferred-light record (made first when
    // missing).
    float GetIntensity();
    float GetParameterIntensity() const { return m_intensity; }
    // Makes sure the record exists and adds it to the frame's deferred-light list (at most once per frame;
    // nothing when the list is full).
    void SubmitDeferred();
    DeferredLightRecord* GetDeferredRecord() const { return m_record.get(); }

    RenderLightParams& GetParams() { return m_params; }
    const RenderLightParams& GetParams() const { return m_params; }
    RenderLightSetup& GetSetup() { return m_setup; }
    const RenderLightSetup& GetSetup() const { return m_setup; }

    void SetTransform(const Matrix& transform) { m_transform = transform; }
    const Matrix& GetTransform() const { return m_transform; }
    void SetEnabled(bool enabled) { m_enabled = enabled; }
    bool IsEnabled() const { return m_enabled; }
    void SetIsSun(bool sun) { m_isSun = sun; }
    bool IsSun() const { return m_isSun; }
    // The viewer position the light measures itself against, when it asks for it.
    void SetViewPosition(const Vector3& position) { m_viewPosition = position; }
    const Vector3& GetViewPosition() const { return m_viewPosition; }
    void SetOwnerLighting(bool on) { m_ownerLighting = on; }
    bool GetOwnerLighting() const { return m_ownerLighting; }
    void SetAlwaysShadowed(bool on) { m_alwaysShadowed = on; }
    bool IsAlwaysShadowed() const { return m_alwaysShadowed; }
    void SetParentSpace(const void* space) { m_parentSpace = space; }
    const void* GetParentSpace() const { return m_parentSpace; }
    // The light's distance to a point: from its position, or (test mode set) from its sphere's surface.
    float DistanceTo(const Vector3& point, bool surfaceMode) const;

private:
    DeferredLightRecord* EnsureRecord();

    DeferredLightList* m_list;
    float m_intensity = 0.0f;
    std::unique_ptr<DeferredLightRecord> m_record;
    std::unique_ptr<uint8_t[]> m_description;
    uint32_t m_type = 0;
    float m_radius = 0.0f;
    RenderLightParams m_params;
    RenderLightSetup m_setup;
    Matrix m_transform;
    Vector3 m_viewPosition;
    const void* m_parentSpace = nullptr;
    bool m_enabled = true;
    bool m_isSun = false;
    bool m_ownerLighting = true;
    bool m_alwaysShadowed = false;
};

} // namespace qel
