#include "engine/stream/LightManager.h"

#include "engine/core/PlatformLog.h"
#include "engine/instance/Instance.h"
#include "engine/render/CommonRenderLight.h"
#include "engine/scene/Scene.h"
#include "engine/stream/ILightNotifier.h"
#include "engine/stream/LightInstance.h"
#include "engine/stream/StreamUnit.h"
#include "engine/stream/SunLight.h"

#include <cstring>
#include <new>

namespace qel {

namespace {

enum LightGroupChange { GroupChange_On, GroupChange_Intensity, GroupChange_Range };

bool IsSwitchableChannel(uint32_t channel) {
    return channel >= 1 && channel < LightManager::ChannelCount;
}

bool IsLayerDrivenWithLayers(const LightGroupDef* def) {
    return def != nullptr && (def->flags & LightGroupFlag_LayerDriven) != 0 && def->layerCount != 0;
}

// The layer test of a layer-driven group.
bool LightGroupLayerTest(const LightGroupDef& def) {
    const uint32_t count = def.layerCount < LightGroupMaxLayers ? def.layerCount : LightGroupMaxLayers;
    switch (def.layerMode) {
    case 0:
        return def.layerWord != 0;
    case 1:
        return def.layerWord == 0;
    case 2:
        return def.layerWord == (1u << count) - 1u;
    default:
        return true;
    }
}

void SetSnap(EasedBlend& blend, float value) {
    blend.Snap(value);
}

} // namespace

LightGroupTable GetUnitLightGroupTable(const UnitLevelData* level) {
    LightGroupTable table;
    if (level != nullptr && level->lightGroups != nullptr) {
        table.defs = level->lightGroups;
        table.count = level->lightGroupCount;
    }
    return table;
}

LightManager::LightManager() {
    s_lightManager = this;
    m_sunCallback = &DefaultSunLightInterpolationCallback::GetInstance();
    ResetChannels(0.0f);
}

LightManager::~LightManager() {
    while (m_groupStates != nullptr) {
        LightGroupState* next = m_groupStates->next;
        delete m_groupStates;
        m_groupStates = next;
    }
    // Notifiers that outlive the manager find no manager (Get) and leave their links alone.
    if (s_lightManager == this) {
        s_lightManager = nullptr;
    }
}

// Notifiers ----------------------------------------------------------------------------------------------

void LightManager::AddNotifier(ILightNotifier* notifier) {
    notifier->m_previous = nullptr;
    notifier->m_next = m_head;
    if (m_head != nullptr) {
        m_head->m_previous = notifier;
    } else {
        m_tail = notifier;
    }
    m_head = notifier;
}

void LightManager::RemoveNotifier(ILightNotifier* notifier) {
    if (notifier->m_previous == nullptr && m_head != notifier) {
        return; // not in the list
    }
    if (notifier->m_previous != nullptr) {
        notifier->m_previous->m_next = notifier->m_next;
    } else {
        m_head = notifier->m_next;
    }
    if (notifier->m_next != nullptr) {
        notifier->m_next->m_previous = notifier->m_previous;
    } else {
        m_tail = notifier->m_previous;
    }
    notifier->m_previous = nullptr;
    notifier->m_next = nullptr;
}

void LightManager::NotifyRenderLightCreated(LightInstance* light) {
    for (ILightNotifier* notifier = m_head; notifier != nullptr;) {
        ILightNotifier* next = notifier->m_next;
        notifier->OnRenderLightCreated(light);
        notifier = next;
    }
}

void LightManager::NotifyRenderLightRemoved(LightInstance* light) {
    for (ILightNotifier* notifier = m_head; notifier != nullptr;) {
        ILightNotifier* next = notifier->m_next;
        notifier->OnRenderLightRemoved(light);
        notifier = next;
    }
}

bool LightManager::IsRenderLightSuppressed(LightInstance* light) {
    for (ILightNotifier* notifier = m_head; notifier != nullptr; notifier = notifier->m_next) {
        if (notifier->SuppressRenderLight(light) != 0) {
            return true;
        }
    }
    return false;
}

bool LightManager::NotifyLightShifted(LightInstance* light, const Vector3& offset) {
    const float values[3] = {offset.x, offset.y, offset.z};
    for (ILightNotifier* notifier = m_head; notifier != nullptr; notifier = notifier->m_next) {
        if (notifier->OnLightShifted(light, values) != 0) {
            return true;
        }
    }
    return false;
}

// Registry -----------------------------------------------------------------------------------------------

LightInstance* LightManager::FindLight(uint64_t key) const {
    auto it = m_registry.Find(key);
    return it.IsEnd() ? nullptr : it->value;
}

bool LightManager::AddLight(LightInstance* light, uint64_t key) {
    if (light == nullptr) {
        return false;
    }
    LightInstance* present = FindLight(key);
    if (present != nullptr && present != light) {
        PlatformLog("LightManager", "Light key %llx is already taken: the second light is not registered",
                    static_cast<unsigned long long>(key));
        return false;
    }
    if (present == nullptr) {
        if (m_registry.Insert(key, light).IsEnd()) {
            return false;
        }
        m_allLights.PushBack(light);
    }
    light->SetKey(key);
    light->UpdateEnabledState();
    if (light->IsDirectional()) {
        if (light->GetRenderLight() == nullptr) {
            light->CreateRenderLight();
        }
        if (present == nullptr) {
            m_directionalLights.PushBack(light);
        }
    }
    for (ILightNotifier* notifier = m_head; notifier != nullptr; notifier = notifier->m_next) {
        if (notifier->OnLightAdded(light) != 0) {
            if (light->GetRenderLight() != nullptr) {
                light->ReleaseRenderLight();
            }
            break;
        }
    }
    m_dirty = true;
    return true;
}

bool LightManager::RegisterLight(LightInstance* light, uint64_t key, ::Instance* owner) {
    if (!AddLight(light, key)) {
        return false;
    }
    light->AttachToOwner(owner);
    return true;
}

namespace {

void LightListErase(Array<LightInstance*>& list, const LightInstance* light) {
    for (uint32_t i = 0; i < list.GetCount(); ++i) {
        if (list[i] == light) {
            list[i] = list[list.GetCount() - 1];
            list.Resize(list.GetCount() - 1);
            return;
        }
    }
}

} // namespace

void LightManager::RemoveLight(uint64_t key) {
    auto it = m_registry.Find(key);
    if (it.IsEnd()) {
        return;
    }
    LightInstance* light = it->value;
    m_registry.Erase(it);
    LightListErase(m_allLights, light);
    LightListErase(m_frameLights, light);
    if (light->IsDirectional()) {
        LightListErase(m_directionalLights, light);
    }
    if (m_trackedLight == light) {
        m_trackedLight = nullptr;
        m_trackedSource = nullptr;
    }
    if (light->GetRenderLight() != nullptr || light->GetSceneLight() != nullptr) {
        light->ReleaseRenderLight();
    }
    // The unit sun slots may still name the light as an owner.
    for (UnitLightRecord& record : m_units) {
        if (record.sun.primaryOwner == light) {
            record.sun.primaryOwner = nullptr;
            record.sun.primaryLight = nullptr;
        }
        if (record.sun.secondaryOwner == light) {
            record.sun.secondaryOwner = nullptr;
            record.sun.secondaryLight = nullptr;
        }
    }
}

void LightManager::ReplaceCellGroup(void* oldGroup, void* newGroup) {
    for (LightInstance* light : m_allLights) {
        if (light->GetCellGroup() != oldGroup) {
            continue;
        }
        light->SetCellGroup(newGroup);
        CommonRenderLight* renderLight = light->GetRenderLight();
        if (renderLight != nullptr && renderLight->GetSetup().cellGroup == oldGroup) {
            renderLight->GetSetup().cellGroup = newGroup;
        }
    }
}

void LightManager::ShiftOrigin(const Vector3& offset) {
    for (LightInstance* light : m_allLights) {
        // A dynamic light is moved by the dynamic-light step of the same shift; moving it here as well
        // would put a light that stays in place twice the offset away.
        if ((light->GetState() & LightInstance::State_Dynamic) != 0) {
            continue;
        }
        Vector3& t = light->GetWorldTransform()[3];
        t = Vector3{t.x + offset.x, t.y + offset.y, t.z + offset.z, t.w};
    }
}

void LightManager::SetUnitLightsHidden(const StreamUnit* unit, bool hidden) {
    if (unit == nullptr) {
        return;
    }
    for (LightInstance* light : m_allLights) {
        if (light->GetStreamUnit() == unit) {
            light->SetStateBits(LightInstance::State_UnitHidden, hidden);
        }
    }
}

// Light tests ----------------------------------------------------------------------------------------------

LightGroupState* LightManager::FindState(uint32_t groupRef) const {
    if (IsNoLightGroup(groupRef)) {
        return nullptr;
    }
    const uint32_t unitId = LightGroupRefUnit(groupRef);
    const uint32_t index = LightGroupRefIndex(groupRef);
    for (LightGroupState* state = m_groupStates; state != nullptr; state = state->next) {
        if (state->unitId == unitId && state->groupIndex == index) {
            return state;
        }
    }
    return nullptr;
}

const LightGroupState* LightManager::FindGroupState(uint32_t groupRef) const {
    return FindState(groupRef);
}

bool LightManager::IsLightEnabled(uint32_t channel, uint32_t groupRef) const {
    if (!IsExclusiveMode()) {
        if (IsSwitchableChannel(channel) && !m_channels[channel].isOn) {
            return false;
        }
        return IsLightGroupOn(groupRef);
    }
    if (channel < ChannelCount && m_channels[channel].exclusive && m_channels[channel].isOn) {
        return true;
    }
    return IsLightGroupOn(groupRef);
}

bool LightManager::IsLightGroupOn(uint32_t groupRef) const {
    const LightGroupState* state = FindState(groupRef);
    if (IsExclusiveMode()) {
        return state != nullptr && (state->def->flags & LightGroupFlag_CurrentlyOn) != 0;
    }
    if (state == nullptr) {
        return IsNoLightGroup(groupRef);
    }
    if (IsLayerDrivenWithLayers(state->def)) {
        return LightGroupLayerTest(*state->def);
    }
    return (state->def->flags & LightGroupFlag_CurrentlyOn) != 0;
}

float LightManager::GetLightGroupOnValue(uint32_t groupRef) const {
    const LightGroupState* state = FindState(groupRef);
    if (state == nullptr) {
        return 1.0f;
    }
    if (IsLayerDrivenWithLayers(state->def)) {
        return LightGroupLayerTest(*state->def) ? 1.0f : 0.0f;
    }
    return state->def->onValue;
}

float LightManager::GetLightGroupRangeScale(uint32_t groupRef) const {
    const LightGroupState* state = FindState(groupRef);
    return state != nullptr ? state->range.GetValue() : 1.0f;
}

float LightManager::GetLightGroupIntensityScale(uint32_t groupRef) const {
    const LightGroupState* state = FindState(groupRef);
    return state != nullptr ? state->intensity.GetValue() : 1.0f;
}

bool LightManager::IsLightGroupFadingOut(uint32_t groupRef) const {
    const LightGroupState* state = FindState(groupRef);
    return state != nullptr && state->on.target == 0.0f && state->on.progress < 1.0f;
}

namespace {

bool TrackedLightCounts(const LightInstance* light, bool acceptFlag0, bool acceptFlag1, bool acceptBoth) {
    const uint8_t flags = light->GetLightFlags();
    const bool bit0 = (flags & LightInstance::LightFlag_Enabled) != 0;
    const bool bit1 = (flags & LightInstance::LightFlag_ExclusiveSun) != 0;
    if (bit0 && bit1) {
        return acceptBoth;
    }
    return (acceptFlag0 && bit0) || (acceptFlag1 && bit1);
}

} // namespace

bool LightManager::IsAnotherTrackedLightShown(bool acceptFlag0, bool acceptFlag1, bool acceptBoth,
                                              const LightInstance* except) const {
    for (const LightInstance* light : m_directionalLights) {
        if (light == except || light->IsKeptDark()) {
            continue;
        }
        if (TrackedLightCounts(light, acceptFlag0, acceptFlag1, acceptBoth)) {
            return true;
        }
    }
    return false;
}

// Channels -------------------------------------------------------------------------------------------------

void LightManager::SetChannelExclusiveFlag(LightChannel& channel, bool exclusive) {
    if (channel.exclusive == exclusive) {
        return;
    }
    channel.exclusive = exclusive;
    m_dirty = true;
    if (exclusive) {
        ++m_exclusiveChannels;
    } else if (m_exclusiveChannels > 0) {
        --m_exclusiveChannels;
    }
}

void LightManager::SetChannelEnabled(uint32_t channel, bool on, float duration, bool exclusive) {
    if (!IsSwitchableChannel(channel)) {
        return;
    }
    if (channel == NeverOnChannel) {
        on = false;
    }
    LightChannel& c = m_channels[channel];
    const float target = on ? 1.0f : 0.0f;
    if (duration > 0.0f) {
        c.on.BlendTo(target, duration, 0);
    } else {
        c.isOn = on;
        SetSnap(c.on, target);
        m_dirty = true;
    }
    SetChannelExclusiveFlag(c, on && exclusive);
}

void LightManager::SetChannelExclusive(uint32_t channel, bool exclusive) {
    if (IsSwitchableChannel(channel)) {
        SetChannelExclusiveFlag(m_channels[channel], exclusive);
    }
}

void LightManager::SetChannelIntensityScale(uint32_t channel, float value, float duration) {
    if (IsSwitchableChannel(channel)) {
        m_channels[channel].intensity.SetTo(value, duration);
        m_dirty = true;
    }
}

void LightManager::SetChannelRangeScale(uint32_t channel, float value, float duration) {
    if (IsSwitchableChannel(channel)) {
        m_channels[channel].range.SetTo(value, duration);
        m_dirty = true;
    }
}

void LightManager::ResetChannel(uint32_t channel, float duration) {
    SetChannelEnabled(channel, channel != NeverOnChannel, duration, false);
    SetChannelIntensityScale(channel, 1.0f, duration);
    SetChannelRangeScale(channel, 1.0f, duration);
}

float LightManager::GetChannelIntensityScale(uint32_t channel) const {
    return IsSwitchableChannel(channel) ? m_channels[channel].intensity.GetValue() : 1.0f;
}

float LightManager::GetChannelRangeScale(uint32_t channel) const {
    return IsSwitchableChannel(channel) ? m_channels[channel].range.GetValue() : 1.0f;
}

float LightManager::GetChannelOnValue(uint32_t channel) const {
    return IsSwitchableChannel(channel) ? m_channels[channel].on.GetValue() : 1.0f;
}

bool LightManager::IsChannelFadingOut(uint32_t channel) const {
    if (!IsSwitchableChannel(channel)) {
        return false;
    }
    const EasedBlend& on = m_channels[channel].on;
    return on.target == 0.0f && on.progress < 1.0f;
}

void LightManager::SwitchOffChannels(const uint8_t* list) {
    if (list == nullptr) {
        return;
    }
    uint32_t count = 0;
    std::memcpy(&count, list, sizeof(count));
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t channel = 0;
        std::memcpy(&channel, list + sizeof(count) + 2 * size_t(i), sizeof(channel));
        SwitchOffChannelNumbers(&channel, 1);
    }
}

void LightManager::SwitchOffChannelNumbers(const uint16_t* channels, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t channel = channels[i];
        if (!IsSwitchableChannel(channel)) {
            continue;
        }
        LightChannel& c = m_channels[channel];
        c.isOn = false;
        SetSnap(c.on, 0.0f);
        m_dirty = true;
        SetChannelExclusiveFlag(c, false);
    }
}

void LightManager::ResetChannels(float duration) {
    for (uint32_t channel = 1; channel < ChannelCount; ++channel) {
        SetChannelEnabled(channel, channel != NeverOnChannel, duration, false);
        m_channels[channel].intensity.SetTo(1.0f, duration);
        m_channels[channel].range.SetTo(1.0f, duration);
        m_channels[channel].exclusive = false;
    }
    m_exclusiveChannels = 0;
    m_dirty = true;
}

// Light groups ----------------------------------------------------------------------------------------------

const LightManager::UnitLightRecord* LightManager::FindUnitRecord(uint32_t unitId) const {
    for (const UnitLightRecord& record : m_units) {
        if (record.unitId == unitId) {
            return &record;
        }
    }
    return nullptr;
}

UnitSunData* LightManager::GetUnitSunData(uint32_t unitId) {
    for (UnitLightRecord& record : m_units) {
        if (record.unitId == unitId) {
            return &record.sun;
        }
    }
    return nullptr;
}

void LightManager::CreateUnitLightGroups(const StreamUnit* unit) {
    if (unit == nullptr) {
        return;
    }
    CreateLightGroups(unit->GetUnitID(), GetUnitLightGroupTable(unit->GetLevelData()));
}

void LightManager::CreateLightGroups(uint32_t unitId, LightGroupTable table) {
    RemoveLightGroups(unitId);
    UnitLightRecord record;
    record.unitId = unitId;
    record.table = table;
    const uint32_t before = m_units.GetCount();
    m_units.PushBack(record);
    if (m_units.GetCount() == before) {
        return;
    }
    for (uint32_t i = 0; i < table.count; ++i) {
        LightGroupDef& def = table.defs[i];
        auto* state = new (std::nothrow) LightGroupState();
        if (state == nullptr) {
            continue;
        }
        const bool on = def.initiallyOn != 0;
        state->intensity = EasedBlend::At(def.initialIntensity);
        state->range = EasedBlend::At(def.initialRange);
        state->on = EasedBlend::At(on ? 1.0f : 0.0f);
        state->unitId = unitId;
        state->groupIndex = uint16_t(i);
        state->def = &def;
        if (def.layerCount > LightGroupMaxLayers) {
            PlatformLog("LightManager", "Light group %u of unit %u lists %u layers; only %u are read", i,
                        unitId, def.layerCount, LightGroupMaxLayers);
        }
        def.intensity = def.initialIntensity;
        def.range = def.initialRange;
        def.onValue = state->on.GetValue();
        def.flags = uint8_t(on ? (def.flags | LightGroupFlag_CurrentlyOn)
                               : (def.flags & ~LightGroupFlag_CurrentlyOn));
        state->next = m_groupStates;
        m_groupStates = state;
    }
    m_dirty = true;
}

void LightManager::RemoveUnitLightGroups(const StreamUnit* unit) {
    if (unit != nullptr) {
        RemoveLightGroups(unit->GetUnitID());
    }
}

void LightManager::RemoveLightGroups(uint32_t unitId) {
    LightGroupState** link = &m_groupStates;
    while (*link != nullptr) {
        LightGroupState* state = *link;
        if (state->unitId != unitId) {
            link = &state->next;
            continue;
        }
        if (state->exclusive && m_exclusiveGroups > 0) {
            --m_exclusiveGroups;
        }
        *link = state->next;
        delete state;
        m_dirty = true;
    }
    for (uint32_t i = 0; i < m_units.GetCount(); ++i) {
        if (m_units[i].unitId == unitId) {
            m_units[i] = m_units[m_units.GetCount() - 1];
            m_units.Resize(m_units.GetCount() - 1);
            m_dirty = true;
            break;
        }
    }
}

void LightManager::SetGroupExclusiveFlag(LightGroupState& state, bool exclusive) {
    if (state.exclusive == exclusive) {
        return;
    }
    state.exclusive = exclusive;
    m_dirty = true;
    if (exclusive) {
        ++m_exclusiveGroups;
    } else if (m_exclusiveGroups > 0) {
        --m_exclusiveGroups;
    }
}

void LightManager::SetLightGroupEnabled(uint32_t groupRef, bool on, float duration, bool exclusive) {
    LightGroupState* state = FindState(groupRef);
    if (state == nullptr || IsLayerDrivenWithLayers(state->def)) {
        return;
    }
    state->on.SetTo(on ? 1.0f : 0.0f, duration);
    SetGroupExclusiveFlag(*state, on && exclusive);
    m_dirty = true;
}

void LightManager::SetLightGroupExclusive(uint32_t groupRef, bool exclusive) {
    LightGroupState* state = FindState(groupRef);
    if (state == nullptr || IsLayerDrivenWithLayers(state->def)) {
        return;
    }
    SetGroupExclusiveFlag(*state, exclusive);
}

void LightManager::SetLightGroupIntensityScale(uint32_t groupRef, float value, float duration) {
    if (LightGroupState* state = FindState(groupRef)) {
        state->intensity.SetTo(value, duration);
        m_dirty = true;
    }
}

void LightManager::SetLightGroupRangeScale(uint32_t groupRef, float value, float duration) {
    if (LightGroupState* state = FindState(groupRef)) {
        state->range.SetTo(value, duration);
        m_dirty = true;
    }
}

void LightManager::ResetLightGroup(uint32_t groupRef, float duration) {
    const LightGroupState* state = FindState(groupRef);
    if (state == nullptr) {
        return;
    }
    const LightGroupDef& def = *state->def;
    SetLightGroupEnabled(groupRef, def.initiallyOn != 0, duration, false);
    SetLightGroupIntensityScale(groupRef, def.initialIntensity, duration);
    SetLightGroupRangeScale(groupRef, def.initialRange, duration);
}

void LightManager::SetLightGroupSwitch(const StreamUnit* unit, int32_t layer, bool active) {
    if (unit == nullptr) {
        return;
    }
    const UnitLightRecord* record = FindUnitRecord(unit->GetUnitID());
    if (record != nullptr) {
        SetLightGroupSwitch(record->table, layer, active);
    }
}

void LightManager::SetLightGroupSwitch(LightGroupTable table, int32_t layer, bool active) {
    for (uint32_t i = 0; i < table.count; ++i) {
        LightGroupDef& def = table.defs[i];
        if ((def.flags & LightGroupFlag_LayerDriven) == 0) {
            continue;
        }
        const uint32_t count = def.layerCount < LightGroupMaxLayers ? def.layerCount : LightGroupMaxLayers;
        for (uint32_t j = 0; j < count; ++j) {
            if (int32_t(def.layers[j]) != layer) {
                continue;
            }
            def.layerWord = active ? (def.layerWord | (1u << j)) : (def.layerWord & ~(1u << j));
            m_dirty = true;
            break;
        }
    }
}

void LightManager::ResetAll() {
    ResetChannels(0.0f);
    for (LightGroupState* state = m_groupStates; state != nullptr; state = state->next) {
        const LightGroupDef& def = *state->def;
        state->intensity = EasedBlend::At(def.initialIntensity);
        state->range = EasedBlend::At(def.initialRange);
        state->on = EasedBlend::At(def.initiallyOn != 0 ? 1.0f : 0.0f);
        SetGroupExclusiveFlag(*state, false);
    }
    m_exclusiveChannels = 0;
    m_exclusiveGroups = 0;
    m_dirty = true;
}

// Saved light state
// ------------------------------------------------------------------------------------------

namespace {

struct SavedLightEntry {
    uint32_t kind;
    uint16_t index;
    uint8_t on;
    uint8_t reserved;
    float intensity;
    float range;
};
static_assert(sizeof(SavedLightEntry) == SavedLightEntrySize);

bool GroupDiffersFromInitial(const LightGroupState& state) {
    const LightGroupDef& def = *state.def;
    if (state.range.GetValue() != def.initialRange || state.intensity.GetValue() != def.initialIntensity) {
        return true;
    }
    return !IsLayerDrivenWithLayers(&def) && state.on.target != (def.initiallyOn != 0 ? 1.0f : 0.0f);
}

bool ChannelDiffersFromDefault(const LightManager::LightChannel& channel) {
    return channel.range.GetValue() != 1.0f || channel.intensity.GetValue() != 1.0f ||
           channel.on.target != 1.0f;
}

} // namespace

size_t LightManager::CountSavedLightState(uint32_t unitId) const {
    size_t entries = 0;
    for (const LightGroupState* state = m_groupStates; state != nullptr; state = state->next) {
        if (state->unitId == unitId && GroupDiffersFromInitial(*state)) {
            ++entries;
        }
    }
    if (int64_t(unitId) == int64_t(GetMainUnitID())) {
        for (const LightChannel& channel : m_channels) {
            if (ChannelDiffersFromDefault(channel)) {
                ++entries;
            }
        }
    }
    return SavedLightHeaderSize + SavedLightEntrySize * entries;
}

bool LightManager::WriteSavedLightState(uint32_t unitId, uint8_t* record, size_t size) const {
    if (record == nullptr || size < CountSavedLightState(unitId)) {
        return false;
    }
    uint32_t count = 0;
    uint8_t* out = record + SavedLightHeaderSize;
    auto write = [&](uint32_t kind, uint32_t index, const EasedBlend& on, const EasedBlend& intensity,
                     const EasedBlend& range) {
        const SavedLightEntry entry{kind, uint16_t(index),  uint8_t(on.target > 0.0f ? 1 : 0),
                                    0,    intensity.target, range.target};
        std::memcpy(out, &entry, sizeof(entry));
        out += sizeof(entry);
        ++count;
    };
    for (const LightGroupState* state = m_groupStates; state != nullptr; state = state->next) {
        if (state->unitId == unitId && GroupDiffersFromInitial(*state)) {
            write(SavedLightKind_Group, state->groupIndex, state->on, state->intensity, state->range);
        }
    }
    if (int64_t(unitId) == int64_t(GetMainUnitID())) {
        for (uint32_t i = 0; i < ChannelCount; ++i) {
            const LightChannel& channel = m_channels[i];
            if (ChannelDiffersFromDefault(channel)) {
                write(SavedLightKind_Channel, i, channel.on, channel.intensity, channel.range);
            }
        }
    }
    std::memcpy(record + 16, &unitId, sizeof(unitId));
    std::memcpy(record + 20, &count, sizeof(count));
    return true;
}

bool LightManager::ApplySavedLightState(const uint8_t* record, size_t size) {
    if (record == nullptr || size < SavedLightHeaderSize) {
        PlatformLog("LightManager", "Saved light record refused: %zu bytes hold no header", size);
        return false;
    }
    uint32_t unitId = 0;
    uint32_t count = 0;
    std::memcpy(&unitId, record + 16, sizeof(unitId));
    std::memcpy(&count, record + 20, sizeof(count));
    if (uint64_t(count) * SavedLightEntrySize > size - SavedLightHeaderSize) {
        PlatformLog("LightManager",
                    "Saved light record of unit %u refused: %u entries run past its %zu bytes", unitId, count,
                    size);
        return false;
    }
    const UnitLightRecord* unit = FindUnitRecord(unitId);
    if (unit == nullptr) {
        return true; // the unit is not loaded: nothing to apply
    }
    const bool mainUnit = int64_t(unitId) == int64_t(GetMainUnitID());
    for (uint32_t i = 0; i < count; ++i) {
        SavedLightEntry entry;
        std::memcpy(&entry, record + SavedLightHeaderSize + SavedLightEntrySize * i, sizeof(entry));
        if (entry.kind == SavedLightKind_Group) {
            if (entry.index >= unit->table.count) {
                continue;
            }
            const uint32_t ref = MakeLightGroupRef(unitId, entry.index);
            SetLightGroupEnabled(ref, entry.on != 0, 0.0f, false);
            SetLightGroupIntensityScale(ref, entry.intensity, 0.0f);
            SetLightGroupRangeScale(ref, entry.range, 0.0f);
        } else if (entry.kind == SavedLightKind_Channel && mainUnit && entry.index < ChannelCount) {
            SetChannelEnabled(entry.index, entry.on != 0, 0.0f, false);
            SetChannelIntensityScale(entry.index, entry.intensity, 0.0f);
            SetChannelRangeScale(entry.index, entry.range, 0.0f);
        }
    }
    return true;
}

// The tracked light source
// -------------------------------------------------------------------------------------

void LightManager::SetTrackedLightSource(const void* component, LightInstance* light, uint32_t ownerUnitId) {
    m_trackedSource = component;
    m_trackedLight = light;
    m_trackedUnitId = ownerUnitId;
}

void LightManager::ClearTrackedLightSource(const void* component) {
    if (component == nullptr || component != m_trackedSource) {
        return;
    }
    if (m_trackedLight != nullptr && m_trackedLight->GetRenderLight() != nullptr) {
        if (UnitSunData* sun = GetUnitSunData(m_trackedUnitId)) {
            if (sun->primaryLight == m_trackedLight->GetRenderLight()) {
                sun->primaryLight = nullptr;
                sun->primaryOwner = nullptr;
            }
        }
    }
    m_trackedSource = nullptr;
    m_trackedLight = nullptr;
    m_trackedUnitId = 0;
}

LightInstance* LightManager::GetTrackedLight(bool acceptFlag0, bool acceptFlag1, bool acceptBoth) const {
    const LightInstance* light = m_trackedLight;
    if (light == nullptr || light->IsKeptDark()) {
        return nullptr;
    }
    return TrackedLightCounts(light, acceptFlag0, acceptFlag1, acceptBoth) ? m_trackedLight : nullptr;
}

// Sun
// ------------------------------------------------------------------------------------------------------------

void LightManager::SetCurrentSunLight(CommonRenderLight* light) {
    if (light == m_currentSun) {
        return;
    }
    if (m_currentSun != nullptr) {
        m_currentSun->SetIsSun(false);
        m_currentSun->SetEnabled(false);
    }
    if (light != nullptr) {
        light->SetIsSun(true);
        light->SetEnabled(true);
    }
    m_currentSun = light;
    if (m_scene != nullptr) {
        m_scene->SetSunLight(light);
    }
}

void LightManager::ForgetSunLight(const CommonRenderLight* light) {
    if (light == nullptr) {
        return;
    }
    if (m_currentSun == light) {
        m_currentSun = nullptr;
        if (m_scene != nullptr) {
            m_scene->SetSunLight(nullptr);
        }
    }
    for (UnitLightRecord& record : m_units) {
        if (record.sun.primaryLight == light) {
            record.sun.primaryLight = nullptr;
            record.sun.primaryOwner = nullptr;
            record.sun.primaryValid = 0;
        }
        if (record.sun.secondaryLight == light) {
            record.sun.secondaryLight = nullptr;
            record.sun.secondaryOwner = nullptr;
        }
    }
}

void LightManager::SelectSun(uint32_t unitId) {
    CommonRenderLight* chosen = nullptr;
    if (m_sunCallback != nullptr) {
        chosen = m_sunCallback->Interpolate(unitId);
    } else if (UnitSunData* sun = GetUnitSunData(unitId)) {
        chosen = sun->primaryLight;
        if (chosen != nullptr) {
            chosen->GetParams().colour = sun->primaryColour;
            chosen->SetIntensity(sun->primaryIntensity);
            if (sun->primaryOwner != nullptr) {
                Matrix transform = sun->primaryOwner->GetWorldTransform();
                transform[3] = Vector3{0.0f, 0.0f, 0.0f, transform[3].w};
                chosen->SetTransform(transform);
            }
        }
    }
    SetCurrentSunLight(chosen);
}

// The per-frame update
// ---------------------------------------------------------------------------------------------

void LightManager::Update(float frameTime, uint32_t cameraUnitId) {
    for (ILightNotifier* notifier = m_head; notifier != nullptr;) {
        ILightNotifier* next = notifier->m_next;
        notifier->OnLightUpdateBegin();
        notifier = next;
    }
    const bool exclusive = IsExclusiveMode();
    bool changed = m_dirty || exclusive != m_previousExclusive;
    for (uint32_t i = 1; i < ChannelCount; ++i) {
        LightChannel& channel = m_channels[i];
        channel.intensity.Advance(frameTime);
        channel.range.Advance(frameTime);
        channel.on.Advance(frameTime);
        const bool on = channel.on.GetValue() > 0.0f;
        if (on != channel.isOn) {
            channel.isOn = on;
            changed = true;
        }
    }
    for (LightGroupState* state = m_groupStates; state != nullptr; state = state->next) {
        state->intensity.Advance(frameTime);
        state->range.Advance(frameTime);
        state->on.Advance(frameTime);
        LightGroupDef& def = *state->def;
        def.intensity = state->intensity.GetValue();
        def.range = state->range.GetValue();
        def.onValue = state->on.GetValue();
        const bool on = def.onValue > 0.0f && (!exclusive || state->exclusive);
        const bool wasOn = (def.flags & LightGroupFlag_CurrentlyOn) != 0;
        if (on != wasOn) {
            def.flags = uint8_t(on ? (def.flags | LightGroupFlag_CurrentlyOn)
                                   : (def.flags & ~LightGroupFlag_CurrentlyOn));
            changed = true;
        }
    }
    m_previousExclusive = exclusive;
    m_dirty = false;
    if (changed) {
        for (LightInstance* light : m_allLights) {
            light->SetStateBits(LightInstance::State_Disabled,
                                !IsLightEnabled(light->GetChannel(), light->GetGroupRef()));
        }
    }
    m_frameLights.Resize(0);
    for (LightInstance* light : m_allLights) {
        if (!light->IsKeptDark()) {
            m_frameLights.PushBack(light);
        }
    }
    for (UnitLightRecord& record : m_units) {
        UpdateUnitSun(*this, record.unitId, record.sun);
    }
    SelectSun(cameraUnitId);
}

} // namespace qel
