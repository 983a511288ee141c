// The health component's per-frame update: contact and over-time damage, pending stage changes,
// regeneration and the end of armour grace; and the default healing.
#include "engine/object/HealthComponent.h"

#include "engine/core/net/NetObject.h"
#include "engine/instance/Instance.h"
#include "engine/object/NamedValueRef.h"
#include "engine/object/health/HealthMath.h"
#include "engine/object/health/HealthServices.h"

#include <cmath>

namespace qel {

void HealthComponent::UpdateAll() {
    ComponentPool<HealthComponent>& pool = GetPool();
    for (auto it = pool.Begin(); !it.IsEnd(); it.Next()) {
        it.Get()->Update();
    }
}

int32_t HealthComponent::Update() {
    if (!NetIsSessionClient() && m_hitPointSet.hitPoints > 0) {
        NamedValueRef armorDamage;
        armorDamage.Init(NamedValueRef::Kind_Instance, Symbol::FromName("_armor_damage_this_frame"), m_ownerHandle)
            .SetInt(0);
        m_stateFlags &= uint8_t(~SF_ChangedThisUpdate);
        const int32_t old = m_hitPointSet.hitPoints;
        const bool applied = ApplyContactDamage();
        if (HasStages() && m_targetStage != m_currentStage) {
            SetStage(m_targetStage);
        }
        const uint32_t clock = HealthClockMs();
        if (clock >= m_stageLockUntil) {
            m_stateFlags &= uint8_t(~SF_StoppedByStage);
        }
        Regenerate(HealthClamp(int64_t(m_hitPointSet.hitPoints) - old));
        ApplyDamageOverTime();
        if (applied && (m_stateFlags & SF_ChangedThisUpdate) == 0) {
            OnHealthChanged(HealthClamp(int64_t(m_hitPointSet.hitPoints) - old));
        }
        for (std::vector<ArmorPartState>& group : m_partStates) {
            for (ArmorPartState& state : group) {
                if (state.graceUntil != 0 && uint32_t(state.graceUntil) < clock) {
                    state.graceUntil = 0;
                    state.graceRunning = 0;
                    state.graceUsed = 1;
                }
            }
        }
    }
    UpdateHitIndicators();
    Instance* owner = GetOwnerInstance();
    return m_updateHook != nullptr && owner != nullptr ? m_updateHook(owner) : 0;
}

float HealthComponent::RefillTime(const HealthRegenProfile* profile) {
    if (profile == nullptr) {
        return -1.0f;
    }
    switch (HealthDifficulty()) {
    case 0: return profile->refillTime[1];
    case 2: return profile->refillTime[2];
    case 3: return profile->refillTime[3];
    default: return profile->refillTime[0];
    }
}

float HealthComponent::RegenerationAmount(uint32_t elapsedMs) const {
    const HealthRegenProfile* profile = GetRegenProfile(m_currentStage);
    if (RegenerationDelay(profile) < 0.0f) {
        return 0.0f;
    }
    const float band = float(int64_t(GetStageMaxHealth()) - StageFloorAt(m_currentStage));
    const float refill = RefillTime(profile);
    if (!(refill > 0.0f)) {
        return band;
    }
    const uint32_t refillMs = uint32_t(HealthTrunc(refill * 1000.0f));
    return refillMs == 0 ? band : band / float(refillMs) * float(elapsedMs);
}

void HealthComponent::Regenerate(int32_t delta) {
    if (!HasStages()) {
        return;
    }
    const HealthRegenProfile* profile = GetRegenProfile(m_currentStage);
    if (RegenerationDelay(profile) < 0.0f) {
        return;
    }
    const uint32_t clock = HealthClockMs();
    if ((m_healthFlags & HF_RegenPaused) != 0) {
        m_lastRegenTime = clock;
        return;
    }
    if (delta < 0) {
        StartStageTimer(int32_t(m_currentStage), false);
    }
    if (clock < m_regenStartTime) {
        return;
    }
    const int32_t top = GetStageMaxHealth();
    if (m_hitPointSet.hitPoints < top) {
        if (m_lastRegenTime == 0) {
            m_lastRegenTime = clock; // the first tick only starts the clock
        } else {
            float x = RegenerationAmount(clock - m_lastRegenTime) + m_regenCarry;
            m_regenCarry = x - std::floor(x);
            ChangeHealth(float(HealthTrunc(x)), false);
            m_lastRegenTime = clock;
            const Instance* owner = GetOwnerInstance();
            const HealthServices& services = GetHealthServices();
            if ((m_stateFlags & SF_RegenReported) == 0 && owner != nullptr &&
                (owner->m_flags & Instance::IF_PLAYER) != 0 && services.observeRegeneration != nullptr) {
                services.observeRegeneration(const_cast<Instance*>(owner), m_lastDamage);
            }
            m_stateFlags |= SF_RegenReported;
        }
    }
    const HealthStage* stage = GetStage(m_currentStage);
    if (m_hitPointSet.hitPoints >= top && stage != nullptr && stage->regenIntoStageAbove != 0 && m_currentStage > 0) {
        bool enabledAbove = false;
        for (uint32_t i = 0; i < m_currentStage && !enabledAbove; ++i) {
            enabledAbove = IsStageEnabled(GetStage(i));
        }
        if (enabledAbove) {
            ChangeHealth(1.0f, false); // pushes the hit points into the stage above
        }
    }
}

void HealthComponent::ApplyDefaultHealing() {
    // Only the host heals; a client asks it.
    if (NetIsSessionClient()) {
        SendApplyDefaultHealing();
        return;
    }
    if (m_data == nullptr) {
        return;
    }
    ChangeHealth(float(m_data->defaultHealing), true);
    if (m_data->defaultHealingRegenMode == 1) {
        StartStageTimer(-1, false);
    } else if (m_data->defaultHealingRegenMode == 2) {
        StartStageTimer(-1, true);
    }
    const HealthServices& services = GetHealthServices();
    Instance* owner = GetOwnerInstance();
    if (owner != nullptr && services.challengeHeal != nullptr) {
        services.challengeHeal(owner);
    }
}

} // namespace qel
