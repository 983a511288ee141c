// The death of a health component's owner and the default healing.
#include "engine/object/HealthComponent.h"

#include "engine/core/event/EventSystem.h"
#include "engine/core/net/NetObject.h"
#include "engine/instance/Instance.h"
#include "engine/object/health/DamageInstance.h"
#include "engine/object/health/HealthServices.h"

namespace qel {

namespace {

// Three quick sidearm kills within this window progress the achievement.
constexpr uint32_t QuickKillWindowMs = 3000;

bool InListedTeams(int32_t team) {
    return (team >= 4 && team <= 20) || team == 22;
}

} // namespace

void HealthComponent::OnDeath(Instance* attackerPlayer, const DamageData& record) {
    // One death until the owner is brought back (ClearDeadFlag): a second blow to a dead body tells nobody.
    if (IsDead()) {
        return;
    }
    m_stateFlags |= SF_Dead;
    Instance* owner = GetOwnerInstance();
    const HealthServices& services = GetHealthServices();
    if (owner == nullptr) {
        return;
    }
    if (services.endInteractionsAtDeath != nullptr) {
        services.endInteractionsAtDeath(owner);
    }
    Instance* player = attackerPlayer;
    if (player == nullptr && (record.flags & DamageData::Flag_NoPlayerCredit) == 0 && services.playerOf != nullptr) {
        player = services.playerOf(record.GetAttacker());
    }
    EventSystem* events = EventSystem::Get();

    if (!NetIsSessionClient()) {
        if (services.observeKill != nullptr) {
            services.observeKill(player, owner);
        }
        // The peer that is master of the owner learns of the death by remote call and sends the event there.
        if (NetHasSession() && GetNetRole() != Role_Master) {
            SendDie();
        } else if (events != nullptr) {
            events->SendEventWithValue(owner, DeathEventId, 0);
        }
    }

    const uint32_t clock = HealthClockMs();
    if ((owner->m_flags & Instance::IF_PLAYER) != 0) {
        if ((owner->m_flags & Instance::IF_AUTHORITY) == 0 && services.refreshNetInstance != nullptr) {
            services.refreshNetInstance(owner);
        }
        if (services.challengePlayerDeath != nullptr) {
            services.challengePlayerDeath(owner);
        }
        if (PlayerDamageRecord* deaths =
                services.playerDamageRecord != nullptr ? services.playerDamageRecord(owner) : nullptr) {
            deaths->previousDeathMs = deaths->latestDeathMs;
            deaths->latestDeathMs = clock;
        }
        if (IsMaster() && services.resetInputDevice != nullptr) {
            services.resetInputDevice(owner);
        }
    }

    if (owner->HasScriptObject() && services.scriptDeath != nullptr) {
        services.scriptDeath(owner->m_scriptObject);
    }
    if (events != nullptr) {
        const EventId died = DiedEventId();
        events->SendEvent(&died, owner, 0, nullptr, 0);
    }

    if (player == nullptr || (owner->m_flags & Instance::IF_PLAYER) != 0) {
        return;
    }
    const bool marker = IsMarkerHit(record);
    if (services.achievementKill != nullptr && m_data != nullptr) {
        services.achievementKill(player, owner, marker, record, m_data->killValueB, m_data->killValueA);
    }
    if (services.challengeKill != nullptr) {
        services.challengeKill(player, owner, record);
    }
    // Quick sidearm marker kills of NPCs outside the listed teams: a kill within the window of the kill
    // before the previous one (three in the window) progresses the achievement.
    if ((owner->m_flags & Instance::IF_NPC) != 0 && !InListedTeams(Instance::GetTeam(owner)) && marker &&
        services.isSidearmKill != nullptr && services.isSidearmKill(player, record)) {
        PlayerDamageRecord* kills = services.playerDamageRecord != nullptr ? services.playerDamageRecord(player) : nullptr;
        if (kills != nullptr) {
            const uint32_t t = services.unscaledClockMs != nullptr ? services.unscaledClockMs() : clock;
            uint32_t& slot = kills->killTimesMs[kills->killCounter & 1];
            if (slot != 0 && t - slot < QuickKillWindowMs && services.achievementProgress != nullptr) {
                services.achievementProgress(player, "Gunslinger", 1);
            }
            slot = t;
            ++kills->killCounter;
        }
    }
}

} // namespace qel
