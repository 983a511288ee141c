// What the health, damage and armour code needs of the game, installed at start-up by the game shell. Each
// entry may be null: a clock standing at 0, difficulty level 1 (the data unscaled), no traits.
#pragma once

#include "engine/core/math/Vector3.h"

#include <cstdint>

class Instance;

namespace qel {

struct DamageData;

// What the game keeps for a player about its deaths and quick kills (the player's component owns it).
struct PlayerDamageRecord {
    uint32_t latestDeathMs = 0;
    uint32_t previousDeathMs = 0;
    // The last two qualifying kill times (unscaled clock), the slot chosen by the counter's low bit.
    uint32_t killTimesMs[2] = {};
    uint32_t killCounter = 0;
};

struct HealthServices {
    // The game clock in milliseconds.
    uint32_t (*gameClockMs)() = nullptr;
    // The session clock in a co-op session: the time in milliseconds less the session's time base.
    int64_t (*sessionClockMs)() = nullptr;
    // The difficulty level (0 to 3) of a difficulty category.
    int32_t (*getDifficulty)(int32_t category) = nullptr;
    // Whether the instance has the trait (its capabilities).
    bool (*hasTrait)(const Instance* instance, int16_t trait) = nullptr;
    // The game rules' switches: damage credited to the local player, team-based damage.
    bool (*creditPlayer)() = nullptr;
    bool (*teamDamage)() = nullptr;
    // The local player's instance handle (0: none).
    uint64_t (*findLocalPlayer)() = nullptr;
    // Whether two teams are allied.
    bool (*areTeamsAllied)(int32_t a, int32_t b) = nullptr;
    // Interrupts the instance's interaction when its current profile interrupts on damage.
    void (*interruptInteractionOnDamage)(Instance* instance) = nullptr;
    // The frame's time step in seconds: the players' step or the other one.
    float (*frameStepSeconds)(bool player) = nullptr;
    // Flushes the frame's damage metrics.
    void (*flushDamageMetrics)() = nullptr;

    // Delivery of damage and death to the rest of the game. Every entry may be null (nobody listens).
    // The player behind an instance (a player instance itself, or the player who controls it); null when none.
    Instance* (*playerOf)(Instance* instance) = nullptr;
    // The challenge tracker: damage the player took, a player's death, a kill by a player, a heal.
    void (*challengeDamageTaken)(Instance* player, int32_t amount) = nullptr;
    void (*challengePlayerDeath)(Instance* player) = nullptr;
    void (*challengeKill)(Instance* player, Instance* victim, const DamageData& record) = nullptr;
    void (*challengeHeal)(Instance* owner) = nullptr;
    // The player's own feedback of a hit (camera, rumble) and the lighting peripheral's scheme.
    void (*playerDamageFeedback)(Instance* player, const DamageData& record) = nullptr;
    void (*activateLightingScheme)(const char* scheme) = nullptr;
    // The game's damage observers: a hit by a player, a kill, regeneration started on a player.
    void (*observeDamage)(Instance* player, Instance* victim, const DamageData& record) = nullptr;
    void (*observeKill)(Instance* player, Instance* victim) = nullptr;
    void (*observeRegeneration)(Instance* player, const DamageData& lastDamage) = nullptr;
    // Script events of an instance's script object: damage (attacker's script or null, victim's script),
    // death, health changed.
    void (*scriptDamage)(void* attackerScript, void* victimScript, float amount, int32_t damageType) = nullptr;
    void (*scriptDeath)(void* script) = nullptr;
    void (*scriptHealthChanged)(void* script, int32_t delta) = nullptr;
    // A local player's achievement tracker: a hit it dealt, a kill, progress of a named achievement.
    void (*achievementHit)(Instance* player, Instance* victim, bool marker, bool killed) = nullptr;
    void (*achievementKill)(Instance* player, Instance* victim, bool marker, const DamageData& record,
                            uint32_t valueB, uint32_t valueA) = nullptr;
    void (*achievementProgress)(Instance* player, const char* name, int32_t amount) = nullptr;
    // The player's record of deaths and quick kills (null: none kept).
    PlayerDamageRecord* (*playerDamageRecord)(Instance* player) = nullptr;
    // The player's reticle shows the hit marker.
    void (*showHitMarker)(Instance* player, bool killed) = nullptr;
    // The instance whose weapon component the instance is (its wielder), or null; the shooter of a projectile
    // instance, or null when it is no projectile or its shooter is gone.
    Instance* (*weaponWielder)(Instance* weapon) = nullptr;
    Instance* (*projectileShooter)(Instance* projectile) = nullptr;
    // Whether the damager is a projectile whose shooter carries a tracked weapon (the hit-streak weapons);
    // then whether the projectile fires in bursts and the weapon's last fire time.
    bool (*projectileStreakInfo)(Instance* damager, bool* burst, uint32_t* lastFireMs) = nullptr;
    // Whether a player's kill counts for the quick-kill achievement: the selected item is on the sidearm
    // slot and the damager (or its shooter) is the player's equipped weapon.
    bool (*isSidearmKill)(Instance* player, const DamageData& record) = nullptr;
    // The clock that game speed does not scale, in milliseconds.
    uint32_t (*unscaledClockMs)() = nullptr;
    // Metrics: a kill of the victim, one delivered hit.
    void (*recordKillMetrics)(Instance* victim) = nullptr;
    void (*recordDamageMetrics)(Instance* victim, const DamageData& record, bool marker) = nullptr;
    // The victim's corpse component hears who killed it.
    void (*notifyCorpse)(Instance* victim, Instance* attacker, int32_t damageType, float amount) = nullptr;
    // At death: interaction profiles that end at death are disabled; a remote player's network instance
    // refreshes; the input device of the owner's controller is reset.
    void (*endInteractionsAtDeath)(Instance* owner) = nullptr;
    void (*refreshNetInstance)(Instance* player) = nullptr;
    void (*resetInputDevice)(Instance* owner) = nullptr;
    // The NPC's combat state value and when it was entered (game-clock ms); false without an NPC component.
    bool (*npcCombatState)(const Instance* npc, int32_t* state, uint32_t* enteredMs) = nullptr;
    // Whether the frame's event payload buffer has room for that many more bytes (null: room).
    bool (*eventPayloadRoom)(uint32_t bytes) = nullptr;
    // The viewing camera's position and its side and forward axes; false without a camera.
    bool (*cameraAxes)(Vector3* position, Vector3* side, Vector3* forward) = nullptr;
    // A random integer in [low, high] (null: the engine's generator).
    int32_t (*randomInt)(int32_t low, int32_t high) = nullptr;
    // Starts a hit effect on an instance at a position along a direction.
    void (*startHitEffect)(int32_t effectId, Instance* on, const Vector3& position, const Vector3& direction) = nullptr;
    // The owner's animation refreshes its damage inputs after a recorded hit.
    void (*refreshAnimationDamage)(Instance* owner) = nullptr;
};

void SetHealthServices(const HealthServices& services);
const HealthServices& GetHealthServices();

// The entries with their defaults.
uint32_t HealthClockMs();
int32_t HealthDifficulty();
bool HealthHasTrait(const Instance* instance, int16_t trait);
// A random integer in [low, high]: the installed generator, else the engine's.
int32_t HealthRandomInt(int32_t low, int32_t high);

} // namespace qel
