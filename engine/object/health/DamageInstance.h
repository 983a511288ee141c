// qel::DamageInstance: the one routine that delivers a damage record to everything in the game that hears
// about damage. The health component calls it whenever its hit points went down; code without a health
// component calls it directly. Main thread only.
#pragma once

#include <cstdint>

class Instance;

namespace qel {

struct DamageData;

// Delivers one record: the player's feedback, challenge tracker and lighting scheme, the victim's damage
// times, the impulse and reaction events, the damage observers (on the host), hit streaks, scripts, the
// damaged event and the receive-damage broadcast, achievements and the hit marker of a local player, death
// when the victim's hit points are gone, and the damage metrics. attacker (the explicit attacker) may be
// null. Nothing for an amount at or below 0 or without a victim.
void DamageInstance(Instance* attacker, Instance* victim, const DamageData& record);

// A marker hit (the hit marker, achievements): primitive group 1, damage flag 0x400, neither 0x8 nor 0x200.
bool IsMarkerHit(const DamageData& record);

// The impulse record that the impulse event carries (its fields are the physics code's; the values are
// those a hit passes).
struct DamageImpulse {
    uint64_t attacker = 0; // handle
    float impulse = 0.0f;
    int32_t values[4] = {0, 0, -1, 0};
    float zero[3] = {};
    float scale = 0.125f;
    float limits[2] = {400.0f, 400.0f};
    float blend = 0.25f;
    float range[3] = {32000.0f, -32000.0f, 32000.0f};
    int32_t tail[2] = {};
};

// The event ids of damage delivery.
constexpr uint32_t DamageImpulseEventId = 0x48A1249B;
constexpr uint32_t DamageTakenEventId = 0xC6154DB9;

} // namespace qel
