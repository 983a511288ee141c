// LightManager: the world's one light manager. It keeps every placed light (LightInstance) by its 64-bit
// key, tells the registered notifiers about lights, and holds the switches with which scripts and gameplay
// dim, resize and switch lights: 21 global light channels (0 the default channel that nothing changes, 1 to
// 20 switchable, 19 never on) and the light groups of every loaded stream unit. Every on/off, intensity
// and range change runs through an EasedBlend, so it snaps (duration 0) or fades. Exclusive mode (any
// channel or group flagged exclusive) shows only lights of exclusive, switched-on channels and of groups
// that the per-frame update marks on. The manager also keeps each unit's saved light settings (save
// records), the tracked light source, the sun-interpolation callback, the current scene sun and each
// loaded unit's sun slots.
//
// A unit's light groups are the 56-byte LightGroupDef records of its level data (pointer at byte 1024,
// count at 1032, UnitLevelData.h); the manager writes their runtime fields (current scales, on value,
// currently-on bit, layer word) into the loaded records. A light names its group by a 32-bit reference: unit
// ID in the low 16 bits, group index in the high 16 bits; unit ID 0 or 0xFFFF, or index 0xFFFF, means no
// group.
//
// One manager at a time: it registers itself on construction and leaves on destruction; Get() answers
// null while none exists. Main thread only. Out-of-range channels, missing units and out-of-range group
// indices are ignored; damaged saved records are refused with a line on the "LightManager" log and change
// nothing (a damaged light-group table makes the unit's whole level data refused when it loads).
#pragma once

#include "engine/camera/EasedBlend.h"
#include "engine/core/container/Array.h"
#include "engine/core/container/HashMap.h"
#include "engine/core/math/Vector3.h"
#include "engine/stream/UnitLevelData.h"

#include <cstddef>
#include <cstdint>

class Instance;

namespace qel {

class CommonRenderLight;
class ILightNotifier;
class LightInstance;
class Scene;
class StreamUnit;

// A unit's light-group table (the records live in the unit's loaded level data).
struct LightGroupTable {
    LightGroupDef* defs = nullptr;
    uint32_t count = 0;
};

// The light-group table of a unit's level data (checked against its record by ValidateUnitLevelData when the
// unit loaded); empty without level data.
LightGroupTable GetUnitLightGroupTable(const UnitLevelData* level);

// A unit's light-group state: the live blends of one group of a loaded unit.
struct LightGroupState {
    LightGroupState* next = nullptr;
    EasedBlend intensity;
    EasedBlend range;
    EasedBlend on;
    bool exclusive = false;
    uint32_t unitId = 0;
    uint16_t groupIndex = 0;
    LightGroupDef* def = nullptr;
};

// A unit's two sun slots: its current sun and the previous one still fading out.
struct UnitSunData {
    CommonRenderLight* primaryLight = nullptr;
    LightInstance* primaryOwner = nullptr;
    Vector3 primaryColour; // red, green, blue, colour scale
    float primaryIntensity = 0.0f;
    uint8_t primaryValid = 0; // refreshed this frame
    CommonRenderLight* secondaryLight = nullptr;
    LightInstance* secondaryOwner = nullptr;
    Vector3 secondaryColour;
    float secondaryIntensity = 0.0f;
    float secondaryWeight = 0.0f; // group on value x channel on value of the fading sun
};

// Chooses the scene's sun for the camera's unit (see SunLight.h for the default blend).
class ISunLightInterpolationCallback {
public:
    virtual ~ISunLightInterpolationCallback() = default;
    virtual CommonRenderLight* Interpolate(uint32_t unitId) = 0;
};

// Saved light records: a 24-byte header (the first 16 bytes belong to the save container, then the unit
// ID and the entry count) followed by 16-byte entries.
constexpr size_t SavedLightHeaderSize = 24;
constexpr size_t SavedLightEntrySize = 16;
constexpr uint32_t SavedLightKind_Group = 1;
constexpr uint32_t SavedLightKind_Channel = 2;

class LightManager {
public:
    static constexpr uint32_t ChannelCount = 21;
    static constexpr uint32_t NeverOnChannel = 19;

    struct LightChannel {
        EasedBlend intensity = EasedBlend::At(1.0f);
        EasedBlend range = EasedBlend::At(1.0f);
        EasedBlend on = EasedBlend::At(1.0f);
        bool isOn = true;
        bool exclusive = false;
    };

    LightManager();
    ~LightManager();
    LightManager(const LightManager&) = delete;
    LightManager& operator=(const LightManager&) = delete;

    static LightManager* Get() { return s_lightManager; }

    // The scene the lights create their scene lights in (set by the scene set-up; may stay null).
    void SetScene(Scene* scene) { m_scene = scene; }
    Scene* GetScene() const { return m_scene; }

    // Notifiers ------------------------------------------------------------------------------------------
    // Links the notifier at the head of the list.
    void AddNotifier(ILightNotifier* notifier);
    // Unlinks the notifier (nothing when it is not in the list).
    void RemoveNotifier(ILightNotifier* notifier);
    ILightNotifier* GetFirstNotifier() const { return m_head; }
    void NotifyRenderLightCreated(LightInstance* light);
    void NotifyRenderLightRemoved(LightInstance* light);
    // Whether a notifier wants the light's render light removed (the first non-zero answer).
    bool IsRenderLightSuppressed(LightInstance* light);
    // Whether a notifier moved the light's render light itself on an origin shift.
    bool NotifyLightShifted(LightInstance* light, const Vector3& offset);

    // Registry -------------------------------------------------------------------------------------------
    LightInstance* FindLight(uint64_t key) const;
    // Enters the light under the key (refused, with a log line, when the key is taken by another light).
    bool AddLight(LightInstance* light, uint64_t key);
    // AddLight, then attaches the light to the owner instance (may be null).
    bool RegisterLight(LightInstance* light, uint64_t key, ::Instance* owner);
    // Takes the light of the key out and releases its render light; unknown keys do nothing.
    void RemoveLight(uint64_t key);
    void ReplaceCellGroup(void* oldGroup, void* newGroup);
    // Adds the offset to every registered light's world translation (not to dynamic lights, which the
    // dynamic-light pool moves).
    void ShiftOrigin(const Vector3& offset);
    void SetUnitLightsHidden(const StreamUnit* unit, bool hidden);
    const Array<LightInstance*>& GetAllLights() const { return m_allLights; }
    const Array<LightInstance*>& GetDirectionalLights() const { return m_directionalLights; }
    const Array<LightInstance*>& GetFrameLights() const { return m_frameLights; }

    // Light tests ----------------------------------------------------------------------------------------
    bool IsExclusiveMode() const { return m_exclusiveChannels > 0 || m_exclusiveGroups > 0; }
    bool IsLightEnabled(uint32_t channel, uint32_t groupRef) const;
    bool IsLightGroupOn(uint32_t groupRef) const;
    float GetLightGroupOnValue(uint32_t groupRef) const;
    // The group's current range and intensity scales (1.0 for a missing group).
    float GetLightGroupRangeScale(uint32_t groupRef) const;
    float GetLightGroupIntensityScale(uint32_t groupRef) const;
    // Whether the group of the reference is blending towards off.
    bool IsLightGroupFadingOut(uint32_t groupRef) const;
    bool IsAnotherTrackedLightShown(bool acceptFlag0, bool acceptFlag1, bool acceptBoth,
                                    const LightInstance* except) const;

    // Channels (1 to 20; other indices do nothing) ---------------------------------------------------------
    void SetChannelEnabled(uint32_t channel, bool on, float duration, bool exclusive);
    void SetChannelExclusive(uint32_t channel, bool exclusive);
    void SetChannelIntensityScale(uint32_t channel, float value, float duration);
    void SetChannelRangeScale(uint32_t channel, float value, float duration);
    void ResetChannel(uint32_t channel, float duration);
    float GetChannelIntensityScale(uint32_t channel) const;
    float GetChannelRangeScale(uint32_t channel) const;
    float GetChannelOnValue(uint32_t channel) const;
    bool IsChannelOn(uint32_t channel) const { return channel >= ChannelCount || m_channels[channel].isOn; }
    bool IsChannelExclusive(uint32_t channel) const {
        return channel < ChannelCount && m_channels[channel].exclusive;
    }
    bool IsChannelFadingOut(uint32_t channel) const;
    // list: a 32-bit count followed by that many 16-bit channel numbers (numbers outside 1 to 20 skipped).
    void SwitchOffChannels(const uint8_t* list);
    // The same for a count and channel numbers already read.
    void SwitchOffChannelNumbers(const uint16_t* channels, uint32_t count);
    void ResetChannels(float duration);
    uint32_t GetExclusiveChannelCount() const { return m_exclusiveChannels; }

    // Light groups -----------------------------------------------------------------------------------------
    // On unit load: one state per record of the table, the records' runtime fields set from their initial
    // values. The unit's sun slots are made here too. A unit already set up is set up again.
    void CreateUnitLightGroups(const StreamUnit* unit);
    void CreateLightGroups(uint32_t unitId, LightGroupTable table);
    // On unit unload: drops the unit's states and sun slots.
    void RemoveUnitLightGroups(const StreamUnit* unit);
    void RemoveLightGroups(uint32_t unitId);
    // Whether the unit's groups are set up (the unit is loaded as far as the lights know).
    bool HasUnitLightGroups(uint32_t unitId) const { return FindUnitRecord(unitId) != nullptr; }
    void SetLightGroupEnabled(uint32_t groupRef, bool on, float duration, bool exclusive);
    void SetLightGroupExclusive(uint32_t groupRef, bool exclusive);
    void SetLightGroupIntensityScale(uint32_t groupRef, float value, float duration);
    void SetLightGroupRangeScale(uint32_t groupRef, float value, float duration);
    void ResetLightGroup(uint32_t groupRef, float duration);
    // Called by a unit's stream-layer component for each layer whose active state changed.
    void SetLightGroupSwitch(const StreamUnit* unit, int32_t layer, bool active);
    void SetLightGroupSwitch(LightGroupTable table, int32_t layer, bool active);
    void ResetAll();
    const LightGroupState* FindGroupState(uint32_t groupRef) const;
    uint32_t GetExclusiveGroupCount() const { return m_exclusiveGroups; }

    // Saved light state ----------------------------------------------------------------------------------
    // The size of the unit's record (24 + 16 x entries).
    size_t CountSavedLightState(uint32_t unitId) const;
    // Writes the header's unit ID and count and the entries; false (nothing written) when the record is
    // smaller than CountSavedLightState.
    bool WriteSavedLightState(uint32_t unitId, uint8_t* record, size_t size) const;
    // Applies a record of `size` bytes; false, with a log line, for a record whose count runs past it.
    bool ApplySavedLightState(const uint8_t* record, size_t size);

    // The tracked light source -----------------------------------------------------------------------------
    // The visual-environment component whose light the update and the sun selection treat apart.
    void SetTrackedLightSource(const void* component, LightInstance* light, uint32_t ownerUnitId);
    // Forgets the source when it is the component; empties its unit's primary sun slot when that holds the
    // source light's render light.
    void ClearTrackedLightSource(const void* component);
    LightInstance* GetTrackedLight(bool acceptFlag0, bool acceptFlag1, bool acceptBoth) const;
    LightInstance* GetTrackedLightSource() const { return m_trackedLight; }
    uint32_t GetTrackedLightUnitId() const { return m_trackedUnitId; }

    // Sun ------------------------------------------------------------------------------------------------
    // The unit's sun slots, null while its groups are not set up.
    UnitSunData* GetUnitSunData(uint32_t unitId);
    void SetSunInterpolationCallback(ISunLightInterpolationCallback* callback) { m_sunCallback = callback; }
    ISunLightInterpolationCallback* GetSunInterpolationCallback() const { return m_sunCallback; }
    CommonRenderLight* GetCurrentSunLight() const { return m_currentSun; }
    // Makes the render light the scene's sun (the old one told it no longer is); null allowed.
    void SetCurrentSunLight(CommonRenderLight* light);
    // Forgets the render light wherever it is held as a sun (current sun, unit sun slots).
    void ForgetSunLight(const CommonRenderLight* light);
    // Calls fn(unitId, UnitSunData&) for every unit whose groups are set up.
    template <typename Fn> void ForEachUnitSun(Fn&& fn) {
        for (UnitLightRecord& record : m_units) {
            fn(record.unitId, record.sun);
        }
    }

    // The per-frame update ---------------------------------------------------------------------------------
    // Advances channels and groups by the frame time, refreshes the groups' runtime fields and currently-on
    // bits, re-evaluates the lights' channel/group-hidden bits when anything changed, keeps the units' sun
    // slots and chooses the sun of the camera unit.
    void Update(float frameTime, uint32_t cameraUnitId);
    // Sets the dirty flag (lights appeared or changed).
    void MarkDirty() { m_dirty = true; }
    bool IsDirty() const { return m_dirty; }
    // The sun step: the callback's choice for the unit (without a callback, the unit's primary).
    void SelectSun(uint32_t unitId);

private:
    struct UnitLightRecord {
        uint32_t unitId = 0;
        LightGroupTable table;
        UnitSunData sun;
    };

    const UnitLightRecord* FindUnitRecord(uint32_t unitId) const;
    LightGroupState* FindState(uint32_t groupRef) const;
    void SetChannelExclusiveFlag(LightChannel& channel, bool exclusive);
    void SetGroupExclusiveFlag(LightGroupState& state, bool exclusive);
    void ApplyGroupChange(uint32_t groupRef, int what, float value, float duration, bool exclusive);

    inline static LightManager* s_lightManager = nullptr;

    HashMap<uint64_t, LightInstance*> m_registry{1024};
    Array<LightInstance*> m_frameLights;
    Array<LightInstance*> m_directionalLights;
    Array<LightInstance*> m_allLights;
    ILightNotifier* m_head = nullptr;
    ILightNotifier* m_tail = nullptr;
    LightChannel m_channels[ChannelCount];
    uint32_t m_exclusiveChannels = 0;
    LightGroupState* m_groupStates = nullptr;
    uint32_t m_exclusiveGroups = 0;
    CommonRenderLight* m_currentSun = nullptr;
    ISunLightInterpolationCallback* m_sunCallback = nullptr;
    bool m_previousExclusive = false;
    bool m_dirty = false;
    const void* m_trackedSource = nullptr;
    LightInstance* m_trackedLight = nullptr;
    uint32_t m_trackedUnitId = 0;
    Array<UnitLightRecord> m_units;
    Scene* m_scene = nullptr;
};

// The group reference's parts and the no-group test.
inline uint32_t LightGroupRefUnit(uint32_t groupRef) {
    return groupRef & 0xFFFFu;
}
inline uint32_t LightGroupRefIndex(uint32_t groupRef) {
    return groupRef >> 16;
}
inline bool IsNoLightGroup(uint32_t groupRef) {
    const uint32_t unit = LightGroupRefUnit(groupRef);
    return unit == 0 || unit == 0xFFFFu || LightGroupRefIndex(groupRef) == 0xFFFFu;
}
inline uint32_t MakeLightGroupRef(uint32_t unitId, uint32_t index) {
    return (unitId & 0xFFFFu) | (index << 16);
}

} // namespace qel
