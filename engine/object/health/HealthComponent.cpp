// The health component's creation, initialisation, maximum, queries, invincibility and notifications.
#include "engine/object/HealthComponent.h"

#include "engine/core/event/EventSystem.h"
#include "engine/core/net/NetObject.h"
#include "engine/instance/Instance.h"
#include "engine/object/NamedValueRef.h"
#include "engine/object/health/DamageInstance.h"
#include "engine/object/health/HealthMath.h"
#include "engine/object/health/HealthServices.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace qel {

namespace {

struct HealthEventIds {
    bool resolved = false;
    EventId damaged = 0;
    EventId died = 0;
    EventId changed = 0;
};

HealthEventIds& EventIds() {
    static HealthEventIds ids;
    return ids;
}

EventId ObjTransId(int number) {
    char name[32];
    std::snprintf(name, sizeof(name), "ObjTrans_%d", number);
    return EventSystem::GetEventId(name);
}

// The multiplier slot of a difficulty level: levels 0, 2 and 3 have one; others leave the data unscaled.
int32_t DifficultySlot(int32_t level) {
    switch (level) {
    case 0: return 0;
    case 2: return 1;
    case 3: return 2;
    default: return -1;
    }
}

} // namespace

HealthComponent::HealthComponent()
    : NetObject(0, NetObject::Role_None), m_hitPointSet(this), m_invincibilitySet(this) {
    AddDataSet(&m_hitPointSet);
    AddDataSet(&m_invincibilitySet);
    InitEventIds();
}

void HealthComponent::InitEventIds() {
    HealthEventIds& ids = EventIds();
    if (ids.resolved) {
        return;
    }
    ids.damaged = ObjTransId(17);
    ids.died = ObjTransId(16);
    ids.changed = ObjTransId(18);
    ids.resolved = true;
}

EventId HealthComponent::DamagedEventId() {
    return EventIds().damaged;
}
EventId HealthComponent::DiedEventId() {
    return EventIds().died;
}
EventId HealthComponent::HealthChangedEventId() {
    return EventIds().changed;
}

void* HealthComponent::CreateFromTypeData(Instance* instance, const void* typeData) {
    if (instance == nullptr || typeData == nullptr) {
        return nullptr;
    }
    HealthComponent* component = Create(instance->GetHandle());
    if (component != nullptr) {
        // The data are the object's design data, checked when their zone was loaded; the component only
        // reads them.
        component->Init(instance, static_cast<HealthData*>(const_cast<void*>(typeData)));
    }
    return component;
}

Instance* HealthComponent::GetOwnerInstance() const {
    return Instance::FromHandle(m_ownerHandle);
}

int32_t HealthComponent::ComputeMaximum(const Instance* owner) const {
    if (m_data == nullptr) {
        return 0;
    }
    int64_t maximum = m_data->baseMaximum;
    const int32_t slot = DifficultySlot(HealthDifficulty());
    if (slot >= 0) {
        maximum = HealthTrunc(float(maximum) * m_data->maximumMultiplier[slot]);
    }
    if (owner != nullptr && (owner->m_flags & Instance::IF_PLAYER) != 0) {
        for (uint32_t i = 0; i < m_data->bonusCount; ++i) {
            const MaxHealthBonus& bonus = m_data->bonuses[i];
            if (HealthHasTrait(owner, bonus.trait)) {
                maximum += slot >= 0 ? HealthTrunc(float(bonus.bonus) * bonus.multiplier[slot]) : bonus.bonus;
            }
        }
    }
    return HealthClamp(maximum);
}

void HealthComponent::Init(Instance* owner, HealthData* data) {
    m_stateFlags |= SF_Initialised;
    m_lastStageChange = 0;
    m_ownerHandle = owner != nullptr ? owner->GetHandle() : 0;
    m_data = data;
    if (data == nullptr) {
        return;
    }
    int32_t hitPoints = int32_t(data->initialHitPoints);
    int32_t cap = data->baseMaximum;
    const int32_t slot = DifficultySlot(HealthDifficulty());
    if (slot >= 0) {
        hitPoints = HealthTrunc(float(hitPoints) * data->initialMultiplier[slot]);
        cap = HealthTrunc(float(cap) * data->maximumMultiplier[slot]);
    }
    const int32_t maximum = ComputeMaximum(owner);
    // A full-health object starts full, bonuses included.
    if (hitPoints >= cap && hitPoints < maximum) {
        hitPoints = maximum;
    }
    m_hitPointSet.hitPoints = hitPoints;
    m_hitPointSet.exactHitPoints = float(hitPoints);
    m_maxHitPoints = maximum;

    InitArmour(owner);

    for (int alternate = 0; alternate < 2; ++alternate) {
        const HealthStage* list = alternate != 0 ? data->alternateStages : data->stages;
        const uint32_t count = alternate != 0 ? data->alternateStageCount : data->stageCount;
        m_stageEnabled[alternate].assign(count, 0);
        for (uint32_t s = 0; s < count; ++s) {
            m_stageEnabled[alternate][s] = list[s].enabledByDefault;
        }
    }

    m_lastDamage.Init();
    m_stateFlags &= uint8_t(~SF_StoppedByStage);
    m_currentStage = 0;
    m_targetStage = 0;
    m_stageAtLastDamage = 0;
    m_stageLockUntil = 0;
    m_regenStartTime = 0;
    SetNamedInt("health_state", 0);
    SetNamedFloat("health_percent", GetHealthFraction());
    // Replication: the component enters the network map under an id made from its owner's unique ID.
    if (owner != nullptr && !IsRegistered()) {
        SetOverrideId(Instance::Combine(owner->GetUniqueID(), GetNetTypeId()));
        Register();
    }
    for (ReactionCooldown& slot : m_reactionCooldowns) {
        slot.until = 0;
    }
}

float HealthComponent::GetHealthFraction() const {
    if (m_maxHitPoints <= 0 || m_hitPointSet.hitPoints <= 0) {
        return 0.0f;
    }
    return float(m_hitPointSet.hitPoints) / float(m_maxHitPoints);
}

uint32_t HealthComponent::GetActiveStageCount() const {
    if (m_data == nullptr) {
        return 0;
    }
    return UsesAlternateStages() ? m_data->alternateStageCount : m_data->stageCount;
}

const HealthStage* HealthComponent::GetStage(uint32_t n) const {
    const uint32_t count = GetActiveStageCount();
    if (count == 0) {
        return nullptr;
    }
    const HealthStage* list = UsesAlternateStages() ? m_data->alternateStages : m_data->stages;
    return &list[n < count ? n : count - 1];
}

bool HealthComponent::IsStageEnabled(const HealthStage* stage) const {
    if (m_data == nullptr || stage == nullptr) {
        return false;
    }
    // The active list first: a damaged record's two lists may overlap. The position is found from the
    // addresses as numbers, since the lists need not be parts of one array.
    const int active = UsesAlternateStages() ? 1 : 0;
    for (const int alternate : {active, 1 - active}) {
        const HealthStage* list = alternate != 0 ? m_data->alternateStages : m_data->stages;
        const std::vector<uint8_t>& flags = m_stageEnabled[alternate];
        const uintptr_t at = reinterpret_cast<uintptr_t>(stage);
        const uintptr_t begin = reinterpret_cast<uintptr_t>(list);
        if (list == nullptr || at < begin || (at - begin) % sizeof(HealthStage) != 0) {
            continue;
        }
        const size_t index = (at - begin) / sizeof(HealthStage);
        if (index < flags.size()) {
            return flags[index] != 0;
        }
    }
    return false;
}

int32_t HealthComponent::StageFloor(const HealthStage* stage) const {
    return stage != nullptr ? HealthTrunc(std::floor(float(m_maxHitPoints) * stage->fraction)) : 0;
}

int32_t HealthComponent::GetStageMaxHealth() const {
    if (HasStages() && m_currentStage > 0) {
        const int64_t top = int64_t(StageFloorAt(m_currentStage - 1)) - 1;
        return top > 0 ? int32_t(top) : 0;
    }
    return m_maxHitPoints;
}

float HealthComponent::GetStageHealthFraction() const {
    if (!HasStages()) {
        const float fraction = GetHealthFraction();
        return fraction > 0.0f ? fraction : 0.0f;
    }
    const int64_t floorHp = StageFloorAt(m_currentStage);
    const int64_t top = GetStageMaxHealth();
    const int64_t d = int64_t(m_hitPointSet.hitPoints) - floorHp;
    if (d < 0) {
        return 0.0f;
    }
    const float span = float(top - floorHp);
    if (std::fabs(span) < 0.001f && std::fabs(float(d)) < 0.001f) {
        return 1.0f;
    }
    return span > 0.0f ? float(d) / span : 0.0f;
}

int64_t HealthComponent::InvincibilityClockMs() {
    const HealthServices& services = GetHealthServices();
    if (NetHasSession() && services.sessionClockMs != nullptr) {
        return services.sessionClockMs();
    }
    return int64_t(HealthClockMs());
}

bool HealthComponent::IsInvincible() const {
    const int64_t until = m_invincibilitySet.until;
    return until < 0 || InvincibilityClockMs() < until;
}

void HealthComponent::SetInvincibleFor(int32_t milliseconds) {
    if (NetIsSessionClient()) {
        return;
    }
    if (milliseconds < 0) {
        m_invincibilitySet.until = -1;
        m_invincibilitySet.duration = -1;
    } else {
        m_invincibilitySet.duration = milliseconds;
        m_invincibilitySet.until = InvincibilityClockMs() + milliseconds;
    }
    m_invincibilitySet.MarkDirty();
    SendSetInvincible(m_invincibilitySet.until, m_invincibilitySet.duration);
}

ArmorPartState* HealthComponent::GetArmorPartState(int32_t group, int32_t part) {
    if (group < 0 || size_t(group) >= m_partStates.size() || part < 0 ||
        size_t(part) >= m_partStates[size_t(group)].size()) {
        return nullptr;
    }
    return &m_partStates[size_t(group)][size_t(part)];
}

const HealthRegenProfile* HealthComponent::GetRegenProfile(uint32_t stage) const {
    const HealthStage* entry = GetStage(stage);
    if (entry == nullptr) {
        return nullptr;
    }
    const Instance* owner = GetOwnerInstance();
    for (uint32_t p = 0; p < entry->profileCount; ++p) {
        const HealthRegenProfile& profile = entry->profiles[p];
        bool all = true;
        for (uint32_t t = 0; t < profile.traitCount && all; ++t) {
            all = profile.traits[t] == -1 || HealthHasTrait(owner, profile.traits[t]);
        }
        if (all) {
            return &profile;
        }
    }
    return nullptr;
}

float HealthComponent::RegenerationDelay(const HealthRegenProfile* profile) {
    if (profile == nullptr) {
        return -1.0f;
    }
    // Stored for level 1 (and every level without its own value) first, then levels 0, 2, 3.
    switch (HealthDifficulty()) {
    case 0: return profile->delay[1];
    case 2: return profile->delay[2];
    case 3: return profile->delay[3];
    default: return profile->delay[0];
    }
}

void HealthComponent::StartStageTimer(int32_t stage, bool now) {
    if (!HasStages()) {
        return;
    }
    const uint32_t n = stage < 0 ? m_currentStage : uint32_t(stage);
    const float delay = RegenerationDelay(GetRegenProfile(n));
    const uint32_t clock = HealthClockMs();
    if (delay < 0.0f) {
        m_regenStartTime = 0;
    } else if (now) {
        m_regenStartTime = clock;
    } else {
        m_regenStartTime = clock + HealthMsFromSeconds(delay);
    }
    m_lastRegenTime = 0;
    m_regenCarry = 0.0f;
}

void HealthComponent::RecomputeMaxHealth() {
    const int32_t oldMaximum = m_maxHitPoints;
    m_maxHitPoints = ComputeMaximum(GetOwnerInstance());
    const int32_t hitPoints = m_hitPointSet.hitPoints;
    if (hitPoints <= 0) {
        return;
    }
    if (m_maxHitPoints > oldMaximum) {
        SetHitPoints(float(int64_t(hitPoints) - oldMaximum + m_maxHitPoints));
        SendSetHitPoints(m_hitPointSet.hitPoints, false);
    } else if (m_maxHitPoints < hitPoints) {
        SetHitPoints(float(m_maxHitPoints));
        SendSetHitPoints(m_hitPointSet.hitPoints, false);
    }
}

void HealthComponent::SetHitPoints(float value) {
    if (NetIsSessionClient()) {
        return;
    }
    if (value != float(m_hitPointSet.hitPoints)) {
        m_hitPointSet.exactHitPoints = value;
        m_hitPointSet.hitPoints = HealthTrunc(value);
        m_hitPointSet.MarkDirty();
    }
}

void HealthComponent::SetNamedInt(const char* name, int32_t value) const {
    NamedValueRef ref;
    ref.Init(NamedValueRef::Kind_Instance, Symbol::FromName(name), m_ownerHandle).SetInt(value);
}

void HealthComponent::SetNamedFloat(const char* name, float value) const {
    NamedValueRef ref;
    ref.Init(NamedValueRef::Kind_Instance, Symbol::FromName(name), m_ownerHandle).SetFloat(value);
}

void HealthComponent::BroadcastToOwner(uint32_t eventId, uint32_t size, const void* payload) const {
    EventSystem* events = EventSystem::Get();
    Instance* owner = GetOwnerInstance();
    if (events == nullptr || owner == nullptr || eventId == 0) {
        return;
    }
    const EventId id = eventId;
    events->BroadcastEvent(&id, owner, size, payload, 0);
}

void HealthComponent::OnHealthChanged(int32_t delta) {
    m_stateFlags |= SF_ChangedThisUpdate;
    Instance* owner = GetOwnerInstance();
    const HealthServices& services = GetHealthServices();
    if (owner != nullptr && owner->HasScriptObject() && services.scriptHealthChanged != nullptr) {
        services.scriptHealthChanged(owner->m_scriptObject, delta);
    }
    // The health-changed payload: word 0 unused, the hit points, the percentage, the change.
    int32_t payload[8] = {};
    payload[1] = m_hitPointSet.hitPoints;
    payload[2] = HealthTrunc(GetHealthFraction() * 100.0f);
    payload[3] = delta;
    BroadcastToOwner(HealthChangedEventId(), sizeof(payload), payload);
    SetNamedFloat("health_percent", GetHealthFraction());
    if (delta < 0) {
        m_stateFlags &= uint8_t(~SF_RegenReported);
        // A copy: delivery may record further damage (the last damage changes under it).
        const DamageData delivered = m_lastDamage;
        DamageInstance(nullptr, owner, delivered);
    }
}

} // namespace qel
