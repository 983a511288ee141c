// What the health, damage and armour code needs of the game, installed at start-up by the game shell. Each
// entry may be null: a clock standing at 0, difficulty level 1 (the data unscaled), no traits.
#pragma once

#include <cstdint>

class Instance;

namespace qel {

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
};

void SetHealthServices(const HealthServices& services);
const HealthServices& GetHealthServices();

// The entries with their defaults.
uint32_t HealthClockMs();
int32_t HealthDifficulty();
bool HealthHasTrait(const Instance* instance, int16_t trait);

} // namespace qel
