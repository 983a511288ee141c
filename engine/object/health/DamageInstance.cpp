#include "engine/object/health/DamageInstance.h"

#include "engine/core/event/EventSystem.h"
#include "engine/core/net/NetObject.h"
#include "engine/instance/Instance.h"
#include "engine/object/HealthComponent.h"
#include "engine/object/health/DamageData.h"
#include "engine/object/health/HealthMath.h"
#include "engine/object/health/HealthServices.h"

#include <cstring>

namespace qel {

namespace {

// Object flag of the victim's object zone: the victim is a player (its player component exists).
constexpr uint32_t ObjectFlag_Player = 0x20000;
// "team" values of the hostile and wildlife teams, whose hits show the hit marker.
bool IsMarkerTeam(int32_t team) {
    return (team >= 4 && team <= 20) || team == 22;
}

void BroadcastByName(EventSystem* events, const char* name, Instance* target, uint32_t size, const void* payload) {
    const EventId id = EventSystem::GetEventId(name);
    events->BroadcastEvent(&id, target, size, payload, 0);
}

} // namespace

// Whether a hit counts as a marker hit: a hit on primitive group 1 that may be a marker and is neither
// keeping the hit effect nor excluded.
bool IsMarkerHit(const DamageData& record) {
    return record.hitPrimitiveGroup == 1 && (record.flags & DamageData::Flag_MayBeMarker) != 0 &&
           (record.flags & (DamageData::Flag_KeepHitEffect | DamageData::Flag_NeverMarker)) == 0;
}

void DamageInstance(Instance* attacker, Instance* victim, const DamageData& record) {
    if (!(record.amount > 0.0f) || victim == nullptr) {
        return;
    }
    const HealthServices& services = GetHealthServices();
    EventSystem* events = EventSystem::Get();

    if ((Instance::GetDesignFlags(victim) & ObjectFlag_Player) != 0) {
        if (services.challengeDamageTaken != nullptr) {
            services.challengeDamageTaken(victim, HealthTrunc(record.amount));
        }
        if (services.playerDamageFeedback != nullptr) {
            services.playerDamageFeedback(victim, record);
        }
        if (services.activateLightingScheme != nullptr) {
            services.activateLightingScheme("InGameScheme");
        }
    }

    HealthComponent* health = Instance::GetHealthComponent(victim->GetHandle());
    if (health != nullptr && health->IsMaster()) {
        health->m_latestDamagePosition = victim->m_position;
        const double now = health->DamageTimeNow();
        if (health->m_damaged == 0) {
            health->m_firstDamageTime = now;
            health->m_damaged = 1;
        }
        health->m_latestDamageTime = now;
    }

    if ((record.flags & DamageData::Flag_Impulse) != 0 && events != nullptr) {
        DamageImpulse impulse;
        impulse.attacker = attacker != nullptr ? attacker->GetHandle() : 0;
        impulse.impulse = record.impulse;
        events->SendEventWithValue(victim, DamageImpulseEventId, uint64_t(reinterpret_cast<uintptr_t>(&impulse)));
    }

    Instance* player = nullptr;
    if ((record.flags & DamageData::Flag_NoPlayerCredit) == 0 && services.playerOf != nullptr) {
        player = services.playerOf(record.GetAttacker());
    }
    if (player != nullptr && NetHasSession() && !NetIsSessionClient() && services.observeDamage != nullptr) {
        services.observeDamage(player, victim, record);
    }

    // Hit streaks of the tracked weapons.
    if (health != nullptr && record.damageType != DamageData::DamageType_RopeArrow &&
        (record.flags & DamageData::Flag_KeepHitEffect) == 0 && services.projectileStreakInfo != nullptr) {
        bool burst = false;
        uint32_t lastFire = 0;
        if (services.projectileStreakInfo(Instance::FromHandle(record.damager), &burst, &lastFire)) {
            ++health->m_projectileHitCount;
            if (burst) {
                if (health->m_consecutiveHitCount > 0 && health->m_consecutiveHitTime > lastFire) {
                    ++health->m_consecutiveHitCount;
                } else {
                    health->m_consecutiveHitCount = 0;
                    health->m_consecutiveHitTime = 0;
                }
            } else {
                health->m_consecutiveHitCount = 1;
                health->m_consecutiveHitTime = HealthClockMs();
            }
        }
    }

    if (record.damageType != DamageData::DamageType_None && events != nullptr) {
        events->SendEventWithValue(victim, DamageTakenEventId, 0);
        if (record.hitReaction == 1) { // a light hit reaction
            BroadcastByName(events, "NPCOnHitReact", victim, 0, nullptr);
        }
    }

    if (victim->HasScriptObject() && services.scriptDamage != nullptr) {
        if (attacker != nullptr && attacker->HasScriptObject()) {
            services.scriptDamage(attacker->m_scriptObject, victim->m_scriptObject, record.amount,
                                  record.damageType);
        }
        services.scriptDamage(nullptr, victim->m_scriptObject, record.amount, record.damageType);
    }

    if (events != nullptr) {
        // The damaged payload: amount, type, 8 bytes unused, the victim's and the attacker's unique IDs.
        struct {
            float amount;
            int32_t damageType;
            uint8_t unused[8];
            uint64_t victim;
            uint64_t attacker;
        } damaged{};
        damaged.amount = record.amount;
        damaged.damageType = record.damageType;
        damaged.victim = victim->GetUniqueID();
        const Instance* credited = attacker != nullptr ? attacker : record.GetAttacker();
        damaged.attacker = credited != nullptr ? credited->GetUniqueID() : 0;
        static_assert(sizeof(damaged) == 32);
        const EventId damagedId = HealthComponent::DamagedEventId();
        events->BroadcastEvent(&damagedId, victim, sizeof(damaged), &damaged, 0);
        const DamageData* address = &record;
        BroadcastByName(events, "Notify_Message_ReceiveDamage", victim, sizeof(address), &address);
        if (attacker != nullptr) {
            events->BroadcastEvent(&damagedId, attacker, sizeof(damaged), &damaged, 0);
        }
    }

    const bool marker = IsMarkerHit(record);
    // A hit that finds its victim already dead kills nobody (its death was delivered once).
    const bool killed = health != nullptr && health->GetHitPoints() < 1 && !health->IsDead();
    if (player != nullptr && (player->m_flags & Instance::IF_AUTHORITY) != 0) {
        if (services.achievementHit != nullptr) {
            services.achievementHit(player, victim, marker, killed);
        }
        if (HealthDifficulty() < 2 &&
            ((victim->m_flags & Instance::IF_NPC) != 0 || IsMarkerTeam(Instance::GetTeam(victim)))) {
            Instance* weapon = Instance::FromHandle(record.damager);
            if (services.projectileShooter != nullptr) {
                if (Instance* shooter = services.projectileShooter(weapon)) {
                    weapon = shooter;
                }
            }
            if (weapon != nullptr && services.weaponWielder != nullptr && services.weaponWielder(weapon) == player &&
                services.showHitMarker != nullptr) {
                services.showHitMarker(player, killed);
            }
        }
    }

    if (killed) {
        if (services.recordKillMetrics != nullptr) {
            services.recordKillMetrics(victim);
        }
        health->OnDeath(player, record);
        if (services.notifyCorpse != nullptr) {
            services.notifyCorpse(victim, record.GetAttacker(), record.damageType, record.amount);
        }
    }
    if (services.recordDamageMetrics != nullptr) {
        services.recordDamageMetrics(victim, record, marker);
    }
}

} // namespace qel
