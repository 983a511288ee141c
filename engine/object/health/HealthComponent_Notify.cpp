// What the health component adds to the delivery of a hit: the choice of the hit reaction, the local
// player's damage direction indicators and hits on a dead body.
#include "engine/object/HealthComponent.h"

#include "engine/core/event/EventSystem.h"
#include "engine/instance/Instance.h"
#include "engine/object/health/DamageInstance.h"
#include "engine/object/health/HealthMath.h"
#include "engine/object/health/HealthServices.h"

#include <algorithm>
#include <cmath>

namespace qel {

namespace {

constexpr uint32_t NpcBusyStates = 3;     // combat states below this: the NPC is busy
constexpr uint32_t NpcSettleMs = 100;     // and while the state 3 was entered less than this ago
constexpr float IndicatorFadedOut = 0.99f;
constexpr float IndicatorStillFadingIn = 0.25f;
constexpr float RadiansPerDegree = 0.017453292f;

bool InCooldown(uint32_t until, uint32_t cooldownMs, uint32_t clock) {
    return int64_t(until) - int64_t(cooldownMs) < int64_t(clock) && clock < until;
}

float Dot3(const Vector3& a, const Vector3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

} // namespace

double HealthComponent::DamageTimeNow() const {
    return m_damageTimeSource != nullptr ? *m_damageTimeSource : double(HealthClockMs());
}

int32_t HealthComponent::ChooseReactionByHealth(const HitReaction& entry, const DamageData& record,
                                                const Instance* npc) const {
    const HealthServices& services = GetHealthServices();
    int32_t state = 0;
    uint32_t enteredMs = 0;
    if (npc != nullptr && services.npcCombatState != nullptr && services.npcCombatState(npc, &state, &enteredMs)) {
        const uint32_t clock = HealthClockMs();
        if (state < int32_t(NpcBusyStates) ||
            (state == int32_t(NpcBusyStates) && int64_t(clock) - int64_t(enteredMs) < int64_t(NpcSettleMs))) {
            return entry.reactionLow != 0 ? entry.reactionLow : entry.reactionHigh;
        }
    }
    const float x = std::max((float(m_hitPointSet.hitPoints) - record.amount) / float(m_maxHitPoints), 0.0f);
    int32_t reaction;
    if (std::isnan(x)) {
        reaction = m_data->reactionBelowThresholds;
    } else if (x <= m_data->reactionLowThreshold) {
        reaction = entry.reactionLow;
    } else if (x <= m_data->reactionHighThreshold) {
        reaction = entry.reactionMiddle;
    } else {
        reaction = entry.reactionHigh;
    }
    return reaction != 0 ? reaction : entry.reactionHigh;
}

int32_t HealthComponent::SelectHitReaction(const DamageData& record, int32_t* effectId) {
    *effectId = 0;
    if (m_data == nullptr) {
        return (record.flags & DamageData::Flag_OwnReaction) != 0 ? record.hitReaction : 0;
    }
    const uint32_t clock = HealthClockMs();
    // The record brings its own reaction: only the data's overall cooldown applies.
    if ((record.flags & DamageData::Flag_OwnReaction) != 0) {
        if (m_data->reactionCooldownOn != 0) {
            const uint32_t cooldown = uint32_t(HealthMsFromSeconds(m_data->reactionCooldownSeconds));
            if (InCooldown(m_reactionCooldownUntil, cooldown, clock)) {
                return 0;
            }
            m_reactionCooldownUntil = clock + cooldown;
        }
        return record.hitReaction;
    }
    if (m_data->reactionTableOn == 0) {
        return 0;
    }

    // Reactions of attackers that are gone are forgotten.
    m_attackerReactions.erase(std::remove_if(m_attackerReactions.begin(), m_attackerReactions.end(),
                                             [](const AttackerReaction& node) {
                                                 return Instance::FromHandle(node.attacker) == nullptr;
                                             }),
                              m_attackerReactions.end());
    const Instance* owner = GetOwnerInstance();
    const Instance* npc = owner != nullptr && (owner->m_flags & Instance::IF_NPC) != 0 ? owner : nullptr;
    const uint64_t damager = Instance::FromHandle(record.damager) != nullptr ? record.damager : 0;

    int32_t chosen = -1;
    int32_t chosenReaction = 0;
    bool exactTaken = false;
    for (uint32_t i = 0; i < m_data->reactionCount; ++i) {
        const HitReaction& entry = m_data->reactions[i];
        const bool exact = entry.damageType == record.damageType;
        if (!exact && (entry.damageType != DamageData::DamageType_Any || exactTaken)) {
            continue;
        }
        if (!(entry.lowestAmount <= record.amount && record.amount <= entry.highestAmount)) {
            continue;
        }
        if (entry.primitiveGroupCount != 0) {
            const int32_t group = m_lastDamage.hitPrimitiveGroup;
            const int32_t* end = entry.primitiveGroups + entry.primitiveGroupCount;
            if (std::find(entry.primitiveGroups, end, group) == end) {
                continue;
            }
        }
        if (entry.trait != -1 && !HealthHasTrait(owner, entry.trait)) {
            continue;
        }
        const int32_t reaction = ChooseReactionByHealth(entry, record, npc);
        if (entry.oncePerAttacker != 0 &&
            std::any_of(m_attackerReactions.begin(), m_attackerReactions.end(), [&](const AttackerReaction& node) {
                return node.attacker == damager && node.reaction == reaction && node.time < clock;
            })) {
            continue;
        }
        if (entry.chance < 100.0f && float(HealthRandomInt(1, 100)) > entry.chance) {
            continue;
        }
        const uint32_t cooldown = uint32_t(HealthMsFromSeconds(entry.cooldownSeconds));
        if (std::any_of(std::begin(m_reactionCooldowns), std::end(m_reactionCooldowns),
                        [&](const ReactionCooldown& slot) {
                            return slot.index == int32_t(i) && InCooldown(slot.until, cooldown, clock);
                        })) {
            continue;
        }
        chosen = int32_t(i);
        chosenReaction = reaction;
        exactTaken = exactTaken || exact;
    }
    if (chosen < 0) {
        return m_data->reactionBelowThresholds;
    }

    const HitReaction& entry = m_data->reactions[chosen];
    if (entry.cooldownSeconds > 0.0f) {
        const uint32_t until = clock + uint32_t(HealthMsFromSeconds(entry.cooldownSeconds));
        // A hit recorded twice in one step keeps one slot for the entry.
        ReactionCooldown* slot = nullptr;
        for (ReactionCooldown& candidate : m_reactionCooldowns) {
            if (candidate.index == chosen && candidate.until > clock) {
                slot = &candidate;
                break;
            }
        }
        for (ReactionCooldown& candidate : m_reactionCooldowns) {
            if (slot == nullptr && candidate.until <= clock) {
                slot = &candidate;
            }
        }
        if (slot != nullptr) {
            slot->index = chosen;
            slot->until = until;
        }
    }
    if (entry.oncePerAttacker != 0 && damager != 0) {
        auto node = std::find_if(m_attackerReactions.begin(), m_attackerReactions.end(),
                                 [&](const AttackerReaction& n) {
                                     return n.attacker == damager && n.reaction == chosenReaction;
                                 });
        if (node == m_attackerReactions.end()) {
            m_attackerReactions.push_back(AttackerReaction{damager, chosenReaction, clock});
        }
    }
    *effectId = entry.effectId;
    return chosenReaction;
}

void HealthComponent::AddHitDirection(const Instance* attacker) {
    const Instance* owner = GetOwnerInstance();
    constexpr uint32_t localPlayer = Instance::IF_PLAYER | Instance::IF_AUTHORITY;
    if (owner == nullptr || (owner->m_flags & localPlayer) != localPlayer || m_hitDirectionCount >= MaxHitDirections) {
        return;
    }
    const uint64_t key = attacker != nullptr ? attacker->GetHandle() : 0;
    for (uint32_t i = 0; i < m_hitDirectionCount; ++i) {
        if (m_hitDirections[i].attacker == key && m_hitDirections[i].blend < IndicatorStillFadingIn) {
            return;
        }
    }
    HitDirection& added = m_hitDirections[m_hitDirectionCount++];
    added = HitDirection{};
    added.attacker = key;
    if (attacker != nullptr) {
        added.attackerPosition = attacker->m_position;
    }
    UpdateHitIndicators();
}

void HealthComponent::UpdateHitIndicators() {
    if (NetHasSession() && GetNetRole() != Role_Master) {
        return;
    }
    const HealthServices& services = GetHealthServices();
    const float step = services.frameStepSeconds != nullptr ? services.frameStepSeconds(true) : 1.0f / 30.0f;
    Vector3 camera;
    Vector3 side;
    Vector3 forward;
    const bool hasCamera = services.cameraAxes != nullptr && services.cameraAxes(&camera, &side, &forward);
    for (uint32_t i = 0; i < m_hitDirectionCount;) {
        HitDirection& d = m_hitDirections[i];
        d.blend = std::min(1.0f, d.blend + d.blendRate * step);
        d.fadeProgress = std::min(1.0f, d.fadeProgress + d.fadeRate * step);
        const float p = d.fadeProgress;
        const float eased = p * p * (3.0f - 2.0f * p);
        d.visible = d.fadeStart + (d.fadeEnd - d.fadeStart) * eased;
        if (d.visible > IndicatorFadedOut) {
            for (uint32_t j = i + 1; j < m_hitDirectionCount; ++j) {
                m_hitDirections[j - 1] = m_hitDirections[j];
            }
            --m_hitDirectionCount;
            continue;
        }
        if (const Instance* source = Instance::FromHandle(d.attacker)) {
            d.attackerPosition = source->m_position;
        }
        if (hasCamera) {
            const Vector3 offset = d.attackerPosition - camera;
            const float length = std::sqrt(Dot3(offset, offset));
            const float s = length > 0.0f ? Dot3(offset, side) / length : 0.0f;
            const float f = length > 0.0f ? Dot3(offset, forward) / length : 0.0f;
            float angle = 0.0f;
            if (s == 0.0f && f == 0.0f) {
                d.x = 0.0f;
                d.y = 0.0f;
            } else if (std::fabs(s) > std::fabs(f)) {
                d.x = s > 0.0f ? -0.5f : 0.5f;
                d.y = -0.5f * f;
                const float t = -0.5f * f + 0.5f;
                angle = s > 0.0f ? (1.0f - t) * 120.0f + t * 240.0f : (1.0f - t) * 420.0f + t * 300.0f;
            } else {
                d.y = f > 0.0f ? -0.5f : 0.5f;
                d.x = -0.5f * s;
                const float t = -0.5f * s + 0.5f;
                angle = f > 0.0f ? (1.0f - t) * 60.0f + t * 120.0f : (1.0f - t) * 300.0f + t * 240.0f;
            }
            d.angle = angle * RadiansPerDegree;
        }
        ++i;
    }
}

void HealthComponent::HandleDamageWhileDead(DamageData& record) {
    ApplyArmor(record, false);
    if (record.applyMode == DamageData::Apply_Merged) {
        RecordDamage(record);
        return;
    }
    if ((m_stateFlags & SF_HitWhileDeadHandled) != 0) {
        return;
    }
    m_stateFlags |= SF_HitWhileDeadHandled;
    Instance* owner = GetOwnerInstance();
    EventSystem* events = EventSystem::Get();
    if (owner == nullptr || events == nullptr) {
        return;
    }
    const HealthServices& services = GetHealthServices();
    if ((record.flags & DamageData::Flag_Impulse) != 0 &&
        (services.eventPayloadRoom == nullptr || services.eventPayloadRoom(sizeof(DamageImpulse)))) {
        DamageImpulse impulse;
        const Instance* attacker = record.GetAttackerInstance();
        impulse.attacker = attacker != nullptr ? attacker->GetHandle() : 0;
        impulse.impulse = record.impulse;
        if ((owner->m_flags & Instance::IF_PLAYER) != 0) {
            events->SendEventWithValue(owner, DamageImpulseEventId, uint64_t(reinterpret_cast<uintptr_t>(&impulse)));
        } else {
            const EventId id = DamageImpulseEventId;
            events->BroadcastEvent(&id, owner, sizeof(impulse), &impulse, 0);
        }
    }
    const uint32_t clock = HealthClockMs();
    if (clock > m_lastDeadHitReact) {
        m_lastDeadHitReact = clock;
        const EventId react = EventSystem::GetEventId("NPCOnHitReact");
        events->BroadcastEvent(&react, owner, 0, nullptr, 0);
    }
}

} // namespace qel
