// The health component's one place of hit-point change (ChangeHealth with its stage limits) and the stage
// machinery.
#include "engine/object/HealthComponent.h"

#include "engine/core/event/EventSystem.h"
#include "engine/core/net/NetObject.h"
#include "engine/instance/Instance.h"
#include "engine/object/health/HealthMath.h"
#include "engine/object/health/HealthServices.h"

#include <algorithm>

namespace qel {

int32_t HealthComponent::ChangeHealth(float delta, bool bypassStages, HealthResult* result, bool leaveOne,
                                      bool pierceBarriers, int32_t barrierThreshold) {
    if (NetIsSessionClient() && result == nullptr) {
        return 0;
    }
    if (HasStages() && !bypassStages) {
        if (delta < 0.0f) {
            delta = -LimitDamage(-delta, result, pierceBarriers, barrierThreshold);
        } else if (delta > 0.0f) {
            delta = LimitHealing(delta);
        }
    }
    float f = delta + m_hitPointSet.exactHitPoints;
    if (f > 0.0f && f < 1.0f) {
        f = 0.0f; // less than one point left is death
    }
    float v;
    if (f > float(m_maxHitPoints)) {
        v = float(m_maxHitPoints);
    } else if (f > 0.0f || !leaveOne) {
        v = f;
    } else {
        v = 1.0f;
        if (result == nullptr) {
            // Saved from death by an armour part: its grace starts (once).
            ArmorPartState* state = GetArmorPartState(m_lastDamage.armorGroup, m_lastDamage.armorPart);
            if (state != nullptr && state->graceRunning == 0) {
                state->graceRunning = 1;
                state->graceUntil = HealthTrunc(float(HealthClockMs()) + m_lastDamage.graceTimeMs);
            }
            m_lastDamage.flags |= DamageData::Flag_SavedFromDeath;
        }
    }
    if (result != nullptr) {
        result->hitPoints = HealthTrunc(v);
        return HealthTrunc(delta);
    }
    const int32_t old = m_hitPointSet.hitPoints;
    const int32_t diff = HealthClamp(int64_t(HealthTrunc(v)) - old);
    SetHitPoints(v);
    // The peer that is master of this component hears the host's change.
    SendSetHitPoints(HealthTrunc(v), HealthTrunc(v) < old);
    if (diff < 0) {
        m_lastDamageTime = HealthClockMs();
        StartStageTimer(int32_t(m_currentStage), false);
        m_stageAtLastDamage = m_targetStage;
    }
    if (HasStages()) {
        if (bypassStages) {
            UpdateStageFromHealth();
        } else if (diff < 0) {
            const HealthStage* target = GetStage(m_targetStage);
            if (target == nullptr || !(target->damageLockSeconds > 0.0f)) {
                UpdateStageFromHealth();
            }
        }
    }
    if (diff < 0) {
        m_lastDamage.accumulatedDamage = HealthClamp(int64_t(m_lastDamage.accumulatedDamage) + old -
                                                     std::max(m_hitPointSet.hitPoints, 0));
    }
    OnHealthChanged(diff);
    return HealthTrunc(delta);
}

float HealthComponent::LimitDamage(float amount, HealthResult* result, bool pierce, int32_t threshold) {
    const float hitPoints = m_hitPointSet.exactHitPoints;
    float after = hitPoints - amount;
    const uint32_t target = m_targetStage;
    const uint32_t count = GetActiveStageCount();
    uint32_t limitStage = target;
    if (m_currentStage == target && HealthClockMs() >= m_stageLockUntil) {
        int32_t top = target == 0 ? m_maxHitPoints : StageFloorAt(target - 1);
        uint32_t last = count > 0 ? count - 1 : 0;
        uint32_t barriersToPierce = 0;
        if (pierce) {
            for (uint32_t i = target; i < count; ++i) {
                const HealthStage* stage = GetStage(i);
                barriersToPierce += IsStageEnabled(stage) && stage->barrier != 0 ? 1 : 0;
            }
        }
        bool stopped = false;
        for (uint32_t i = target; i < count; ++i) {
            const HealthStage* stage = GetStage(i);
            if (!IsStageEnabled(stage)) {
                continue;
            }
            const int32_t floorHp = StageFloor(stage);
            if (float(floorHp) <= after && after < float(top)) {
                last = i;
            }
            const bool stopping = stage->barrier != 0 && i != target && after < float(top);
            if (stage->barrier != 0 && barriersToPierce > 0) {
                --barriersToPierce;
            }
            top = floorHp;
            if (stopping && barriersToPierce == 0 &&
                (!pierce || uint32_t(m_hitPointSet.hitPoints) >= uint32_t(threshold))) {
                limitStage = i;
                stopped = true;
                break;
            }
        }
        if (!stopped) {
            if (result == nullptr) {
                m_targetStage = last;
            }
            return amount;
        }
    }
    const float floorHp = float(StageFloorAt(limitStage));
    if (floorHp <= hitPoints) {
        after = std::max(after, floorHp);
        if (result == nullptr) {
            m_stateFlags |= SF_StoppedByStage;
        }
    }
    if (result == nullptr) {
        m_targetStage = limitStage;
    }
    return hitPoints - after;
}

float HealthComponent::LimitHealing(float amount) {
    uint32_t target = m_targetStage;
    float healed = m_hitPointSet.exactHitPoints + amount;
    if (m_currentStage == target && HealthClockMs() >= m_stageLockUntil) {
        while (target > 0) {
            const HealthStage* above = GetStage(target - 1);
            if (IsStageEnabled(above) && healed < float(StageFloor(above))) {
                break;
            }
            --target;
            m_targetStage = target;
        }
    }
    if (target > 0) {
        const HealthStage* above = GetStage(target - 1);
        if (IsStageEnabled(above) && float(StageFloor(above)) <= healed) {
            healed = float(int64_t(StageFloor(above)) - 1); // healing stays inside the target stage's band
        }
    }
    return healed - m_hitPointSet.exactHitPoints;
}

void HealthComponent::SetStage(uint32_t stage) {
    if (NetHasSession() && stage == m_currentStage) {
        return;
    }
    const HealthStage* entered = GetStage(stage);
    const HealthStage* current = GetStage(m_currentStage);
    if (entered == nullptr || current == nullptr) {
        return;
    }
    if (entered->keepRegenTiming != 0 && m_targetStage < m_stageAtLastDamage) {
        m_regenStartTime = 0;
    } else {
        StartStageTimer(int32_t(stage), false);
    }
    SetNamedInt("health_state", int32_t(stage));
    const uint32_t clock = HealthClockMs();
    if (stage < m_currentStage) {
        BroadcastToOwner(current->healLeaveEvent, 0, nullptr);
        BroadcastToOwner(entered->healEnterEvent, 0, nullptr);
        m_stageLockUntil = clock + HealthMsFromSeconds(entered->healLockSeconds);
    } else if (stage > m_currentStage) {
        BroadcastToOwner(current->damageLeaveEvent, 0, nullptr);
        BroadcastToOwner(entered->damageEnterEvent, 0, nullptr);
        m_stageLockUntil = clock + HealthMsFromSeconds(entered->damageLockSeconds);
    }
    m_currentStage = stage;
    m_lastStageChange = clock;
}

void HealthComponent::UpdateStageFromHealth() {
    if (!HasStages()) {
        return;
    }
    const uint32_t count = GetActiveStageCount();
    uint32_t found = count - 1;
    for (uint32_t i = 0; i < count; ++i) {
        const HealthStage* stage = GetStage(i);
        if (IsStageEnabled(stage) && StageFloor(stage) <= m_hitPointSet.hitPoints) {
            found = i;
            break;
        }
    }
    m_targetStage = found;
    SetStage(found);
}

void HealthComponent::EnableStage(uint32_t stage, bool alternateList, bool enable) {
    if (m_data == nullptr) {
        return;
    }
    const HealthStage* list = alternateList ? m_data->alternateStages : m_data->stages;
    std::vector<uint8_t>& flags = m_stageEnabled[alternateList ? 1 : 0];
    const uint32_t count = uint32_t(flags.size());
    if (stage >= count || (flags[stage] != 0) == enable) {
        return;
    }
    flags[stage] = enable ? 1 : 0;
    if (alternateList != UsesAlternateStages()) {
        return;
    }
    if (enable) {
        if (stage < m_currentStage && StageFloor(&list[stage]) < m_hitPointSet.hitPoints) {
            m_targetStage = stage;
        }
    } else if (stage == m_currentStage || stage == m_targetStage) {
        uint32_t next = count - 1;
        for (uint32_t i = stage + 1; i < count; ++i) {
            if (flags[i] != 0) {
                next = i;
                break;
            }
        }
        m_targetStage = next;
    }
}

bool HealthComponent::ResetToStage(uint32_t stage) {
    // A stage the active list does not have is refused (its index would name no band).
    if (stage >= GetActiveStageCount()) {
        return false;
    }
    const uint32_t clock = HealthClockMs();
    m_currentStage = stage;
    m_targetStage = stage;
    m_stageAtLastDamage = stage;
    m_stageLockUntil = 0;
    m_regenStartTime = 0;
    m_lastRegenTime = clock;
    m_regenCarry = 0.0f;
    m_lastStageChange = clock;
    SetHealthWithinStage(1.0f);
    return true;
}

void HealthComponent::UseAlternateStages(bool on, bool notify) {
    (void)notify; // no game event is bound to the switch yet
    if (m_data == nullptr || (on && m_data->alternateStageCount == 0) || on == UsesAlternateStages()) {
        return;
    }
    m_healthFlags ^= HF_AlternateStages;
    const uint32_t count = GetActiveStageCount();
    if (count > 0 && m_currentStage >= count) {
        const uint32_t clock = HealthClockMs();
        m_currentStage = count - 1;
        m_targetStage = count - 1;
        m_stageAtLastDamage = count - 1;
        m_lastStageChange = clock;
        m_lastRegenTime = clock;
        m_stageLockUntil = 0;
        m_regenStartTime = 0;
        m_regenCarry = 0.0f;
        SetHealthWithinStage(1.0f);
    }
}

void HealthComponent::SetHealthWithinStage(float fraction) {
    if (!HasStages()) {
        return;
    }
    const int32_t low = StageFloorAt(m_currentStage);
    const int32_t high = GetStageMaxHealth();
    const float x = std::max(fraction, 0.0f);
    const int32_t change = HealthTrunc(float(int64_t(high) - low) * x + float(low) - float(m_hitPointSet.hitPoints));
    ChangeHealth(float(change), true);
}

} // namespace qel
