// LightInstance: one light placed in the world. It pairs a light definition (a read-only record of the
// level or object data, or a private copy for a dynamic light) with its world placement, an optional
// attachment to an instance, the overrides gameplay sets, and the render light that shows it in the scene.
//
// The definition is read by byte offset (LightDef_* below). Two of its values name what kind of light it is:
// the light type (value 108: 0, 1, 2, 3, 4 sized by an extent vector, 5 directional, the sun) and the light
// shape (value 112: 2 and 3 are the area shapes, which also keep their intensity fixed). A definition whose
// type or shape lies outside 0 to 5 is refused with a log line and the light is left without one.
//
// The light derives a flags byte from the definition (LightFlag_*); the render light is described to the
// render device by a 1488-byte record (BuildRenderDescription). Lights are registered with the LightManager
// under a 64-bit key; their render light exists between CreateRenderLight and ReleaseRenderLight. Main
// thread only.
#pragma once

#include "engine/core/math/Matrix.h"
#include "engine/instance/InstanceListener.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

class Instance;

namespace qel {

class CommonRenderLight;
class ISceneLight;
class Scene;
class StreamUnit;

// The light definition record: its size as a private copy, and the offsets read here.
constexpr size_t LightDefinitionSize = 656;
constexpr size_t LightDefDynamicDataOffset = 88;
constexpr size_t LightDefDynamicDataSize = 568;
constexpr size_t LightDef_HomeCell = 0;
constexpr size_t LightDef_Attached = 4;
constexpr size_t LightDef_InstanceRef = 8;
constexpr size_t LightDef_AttachPoint = 40;
constexpr size_t LightDef_TakePosition = 44;
constexpr size_t LightDef_TakeRotation = 45;
constexpr size_t LightDef_OwnOffset = 46;
constexpr size_t LightDef_PositionOffset = 48;
constexpr size_t LightDef_RotationOffset = 60;
constexpr size_t LightDef_FadeDistance = 88;
constexpr size_t LightDef_FadeRange = 92;
constexpr size_t LightDef_NearDistance = 96;
constexpr size_t LightDef_NearRange = 100;
constexpr size_t LightDef_NearMinimum = 104;
constexpr size_t LightDef_Type = 108;
constexpr size_t LightDef_Shape = 112;
constexpr size_t LightDef_Radius = 116;
constexpr size_t LightDef_Intensity = 120;
constexpr size_t LightDef_IntensityMultiplier = 124;
constexpr size_t LightDef_ParameterC = 132;
constexpr size_t LightDef_ColourScale = 136;
constexpr size_t LightDef_Colour = 140;
constexpr size_t LightDef_RendererId = 144;
constexpr size_t LightDef_RendererSubId = 152;
constexpr size_t LightDef_Extent = 200;
constexpr size_t LightDef_Channel = 224;
constexpr size_t LightDef_GroupRef = 226;
constexpr size_t LightDef_ParameterA = 232;
constexpr size_t LightDef_ParameterB = 236;
constexpr size_t LightDef_ParameterBlock = 256;
constexpr size_t LightDef_ParameterD = 364;
constexpr size_t LightDef_ShadowDistance = 388;
constexpr size_t LightDef_ShadowTestMode = 392;
constexpr size_t LightDef_ShownNormal = 576;
constexpr size_t LightDef_ShownAlternative = 577;
constexpr size_t LightDef_Flags644 = 644;
constexpr size_t LightDef_Flags645 = 645;
constexpr size_t LightDef_Flags646 = 646;
constexpr size_t LightDef_Flags647 = 647;
constexpr size_t LightDef_Flags648 = 648;
constexpr size_t LightDef_Flags649 = 649;
constexpr size_t LightDef_Flags650 = 650;
constexpr size_t LightDefParameterBlockSize = 1024;
constexpr uint32_t LightTypeCount = 6;  // types 0 to 5
constexpr uint32_t LightShapeCount = 6; // shapes 0 to 5
constexpr uint32_t LightType_Directional = 5;
constexpr uint32_t LightType_Extent = 4;

// The render-light description handed to the render device.
constexpr size_t RenderLightDescriptionSize = 1488;

// Reads a value of the definition at the byte offset (unaligned safe).
template <typename T> T ReadLightDef(const uint8_t* def, size_t offset) {
    T value;
    std::memcpy(&value, def + offset, sizeof(T));
    return value;
}

class LightInstance {
public:
    // Light flags derived from the definition.
    static constexpr uint8_t LightFlag_Enabled = 0x01;       // bit 3 of byte 644
    static constexpr uint8_t LightFlag_ExclusiveSun = 0x02;  // bit 4 of byte 644
    static constexpr uint8_t LightFlag_Directional = 0x04;   // light type 5
    static constexpr uint8_t LightFlag_AreaShape = 0x08;     // light shape 2 or 3: fixed intensity
    static constexpr uint8_t LightFlag_Attached = 0x10;      // byte 4
    static constexpr uint8_t LightFlag_DistanceFade = 0x20;  // bit 0 of byte 644
    static constexpr uint8_t LightFlag_ViewPosition = 0x40;  // bit 2 of byte 647
    static constexpr uint8_t LightFlag_PointDistance = 0x80; // bit 1 of byte 644
    static constexpr uint8_t LightFlag2_InvertedFade = 0x01; // bit 2 of byte 644
    static constexpr uint8_t LightFlag2_PassFade = 0x02;     // bit 3 of byte 646

    // State bits.
    static constexpr uint8_t State_UnitHidden = 0x01;
    static constexpr uint8_t State_PassHidden1 = 0x02;
    static constexpr uint8_t State_PassHidden2 = 0x04;
    static constexpr uint8_t State_Disabled = 0x08; // by its channel or group
    static constexpr uint8_t State_Shown = 0x10;
    static constexpr uint8_t State_Dynamic = 0x20;
    static constexpr uint8_t State_OwnerChecked = 0x40;
    static constexpr uint8_t State_Kept = 0x80;
    static constexpr uint8_t State_DarkMask = 0x0F;

    // Override flags.
    static constexpr uint8_t Override_CastsShadows = 0x01;
    static constexpr uint8_t Override_Intensity = 0x02;
    static constexpr uint8_t Override_ParameterC = 0x04;
    static constexpr uint8_t Override_Colour = 0x08;
    static constexpr uint8_t Override_ParameterD = 0x10;
    static constexpr uint8_t Override_Radius = 0x20;
    static constexpr uint8_t Override_ParameterA = 0x40;
    static constexpr uint8_t Override_ParameterB = 0x80;
    static constexpr uint8_t Override2_Channel = 0x01;
    static constexpr uint8_t Override2_ColourScale = 0x02;

    LightInstance();
    // A light of that definition without the in-place conversions of InitFromDefinition (see SetDefinition).
    explicit LightInstance(const uint8_t* definition);
    ~LightInstance();
    LightInstance(const LightInstance&) = delete;
    LightInstance& operator=(const LightInstance&) = delete;

    // Set-up ---------------------------------------------------------------------------------------------
    // For lights of level or object data: resets the light, converts shape-2 and shape-3 definitions to the
    // type they stand for (changing the record in place) and derives the flags.
    void InitFromDefinition(uint8_t* definition);
    // For the dynamic-light pool: a private 656-byte definition with the data (568 bytes, or null for a
    // radius-1 intensity-1 type-0 light with the default parameter block) copied from byte 88 on.
    void InitDynamic(const uint8_t* data, bool startDark);
    // Takes the definition (null allowed) and derives the flags; a definition of an unknown type or shape
    // is refused (logged) and the light has none.
    void SetDefinition(const uint8_t* definition);
    const uint8_t* GetDefinition() const { return m_def; }
    // The default parameter block of dynamic lights (256 floats of 1.0), made on first use.
    static const uint8_t* GetDefaultParameterBlock();

    // Attachment -----------------------------------------------------------------------------------------
    void AttachToOwner(::Instance* owner);
    // Places the light (and its render light) at the followed instance; see the source for the rules.
    void FollowInstance(uint64_t uniqueId, bool force);
    uint64_t GetAttachedInstance() const { return m_attached; }
    void UpdateEnabledState();

    // Render light ---------------------------------------------------------------------------------------
    // Builds the description, asks the render device for a render light, adds it to the manager's scene,
    // sets it up and tells the notifiers. False when no render light could be made.
    bool CreateRenderLight();
    // The older form: the scene light for a render light made by the caller (not owned by the light).
    ISceneLight* CreateRenderLight(Scene& scene, CommonRenderLight* renderLight);
    void ReleaseRenderLight();
    // Rebuilds the render light's description and set-up in place (or creates/releases it as notifiers say).
    void Refresh();
    void ShiftRenderLight(const Vector3& offset);
    CommonRenderLight* GetRenderLight() const { return m_renderLight; }
    ISceneLight* GetSceneLight() const { return m_sceneLight; }
    // Fills the 1488-byte description.
    void BuildRenderDescription(uint8_t* out) const;
    // The scene-light set-up of a new or rebuilt render light.
    void SetUpRenderLight(void* cellGroup);

    // Overrides ------------------------------------------------------------------------------------------
    void SetIntensity(float value);
    void SetParameterC(float value);
    void SetColour(uint8_t red, uint8_t green, uint8_t blue);
    void SetColour(const Vector3& colour);
    void SetParameterD(float value);
    void SetRadius(float value);
    void SetParameterA(float value);
    void SetParameterB(float value);
    void SetColourScale(float value);
    void SetChannel(uint32_t channel);
    void ClearIntensity() { m_overrideFlags &= uint8_t(~Override_Intensity); }
    void ClearParameterC() { m_overrideFlags &= uint8_t(~Override_ParameterC); }
    void ClearColour() { m_overrideFlags &= uint8_t(~Override_Colour); }
    void ClearParameterA() { m_overrideFlags &= uint8_t(~Override_ParameterA); }
    void ClearColourScale() { m_overrideFlags2 &= uint8_t(~Override2_ColourScale); }
    // The fade intensity the dynamic-light update writes (used in place of the definition's intensity).
    void SetFadeIntensity(float value);
    bool HasFadeIntensity() const { return (m_overrideFlags & Override_Intensity) != 0; }

    // Derived values -------------------------------------------------------------------------------------
    float GetRadius() const;
    float GetIntensity() const;
    // The intensity before the definition's multiplier: the override or value 120.
    float GetBaseIntensity() const;
    float GetIntensityMultiplier() const;
    Vector3 GetColour() const;
    float GetParameterC() const;
    float GetParameterA() const;
    float GetParameterB() const;
    float GetColourScale() const;
    float GetRangeScale() const;
    uint32_t GetChannel() const;
    uint32_t GetGroupRef() const;

    // Definition values, 0 without a definition. In the game's light filter's words the shape is the
    // "light type" and the type its "shape".
    uint32_t GetLightType() const {
        return m_def != nullptr ? ReadLightDef<uint32_t>(m_def, LightDef_Type) : 0;
    }
    uint32_t GetLightShape() const {
        return m_def != nullptr ? ReadLightDef<uint32_t>(m_def, LightDef_Shape) : 0;
    }
    uint8_t GetLightFlags() const { return m_lightFlags; }
    uint8_t GetLightFlags2() const { return m_lightFlags2; }
    uint8_t GetStoredLightType() const { return m_lightType; }
    bool IsDirectional() const { return (m_lightFlags & LightFlag_Directional) != 0; }
    const float* GetFadeParameters() const { return m_fadeParameters; }

    // State ----------------------------------------------------------------------------------------------
    uint8_t GetState() const { return m_state; }
    void SetStateBits(uint8_t bits, bool set) {
        m_state = set ? uint8_t(m_state | bits) : uint8_t(m_state & ~bits);
    }
    bool IsKeptDark() const { return (m_state & State_DarkMask) != 0; }
    uint8_t GetOverrideFlags() const { return m_overrideFlags; }
    uint8_t GetOverrideFlags2() const { return m_overrideFlags2; }
    void SetCastsShadows(bool on) {
        m_overrideFlags = on ? uint8_t(m_overrideFlags | Override_CastsShadows)
                             : uint8_t(m_overrideFlags & ~Override_CastsShadows);
    }
    float GetDistanceFade() const { return m_distanceFade; }
    void SetDistanceFade(float fade) { m_distanceFade = fade; }

    uint64_t GetKey() const { return m_key; }
    void SetKey(uint64_t key) { m_key = key; }
    StreamUnit* GetStreamUnit() const { return m_streamUnit; }
    void SetStreamUnit(StreamUnit* unit) { m_streamUnit = unit; }
    // The unit ID the light belongs to (the stream unit's, else the one set for a unit not known here).
    uint32_t GetUnitId() const;
    void SetUnitId(uint32_t unitId) { m_unitId = unitId; }
    void* GetCellGroup() const { return m_cellGroup; }
    void SetCellGroup(void* cellGroup) { m_cellGroup = cellGroup; }

    const Matrix& GetWorldTransform() const { return m_world; }
    Matrix& GetWorldTransform() { return m_world; }
    void SetWorldTransform(const Matrix& world) { m_world = world; }
    const Matrix& GetLocalTransform() const { return m_local; }
    void SetLocalTransform(const Matrix& local) { m_local = local; }

private:
    // Birth and removal notifications of the followed instance.
    struct BirthListener : InstanceListener {
        LightInstance* light = nullptr;
        bool OnInstance(uint64_t uniqueID, ::Instance* instance) override;
    };
    struct RemovalListener : InstanceListener {
        LightInstance* light = nullptr;
        bool OnInstance(uint64_t uniqueID, ::Instance* instance) override;
    };

    void ResetForInit();
    void CopyDefinitionFlags();
    void ForgetAttachment(uint64_t uniqueId);
    static bool IsDefinitionValid(const uint8_t* definition);

    Matrix m_world;
    Matrix m_local;
    void* m_cellGroup = nullptr;
    uint64_t m_attached = 0;
    uint64_t m_key = 0;
    float m_distanceFade = 1.0f;
    float m_intensityOverride = 0.0f;
    float m_parameterCOverride = 0.0f;
    float m_parameterDOverride = 0.0f;
    float m_radiusOverride = 0.0f;
    float m_parameterAOverride = 0.0f;
    float m_parameterBOverride = 0.0f;
    float m_colourScaleOverride = 0.0f;
    uint32_t m_channelOverride = 0;
    uint8_t m_colourOverride[3] = {};
    uint8_t m_overrideFlags = 0;
    uint8_t m_overrideFlags2 = 0;
    const uint8_t* m_def = nullptr;
    uint8_t* m_privateDef = nullptr; // owned copy of a dynamic light
    uint8_t m_state = 0;
    uint8_t m_lightFlags = 0;
    uint8_t m_lightFlags2 = 0;
    uint8_t m_lightType = 0;
    float m_fadeParameters[5] = {}; // values 88, 104, 92, 96, 100
    CommonRenderLight* m_renderLight = nullptr;
    bool m_ownsRenderLight = false;
    ISceneLight* m_sceneLight = nullptr;
    StreamUnit* m_streamUnit = nullptr;
    uint32_t m_unitId = 0;
    BirthListener m_birthListener;
    RemovalListener m_removalListener;
    bool m_birthRegistered = false;
    bool m_removalRegistered = false;
};

} // namespace qel
