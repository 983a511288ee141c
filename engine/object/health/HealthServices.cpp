#include "engine/object/health/HealthServices.h"

#include "engine/core/math/Random.h"

namespace qel {

namespace {
HealthServices g_healthServices;
} // namespace

void SetHealthServices(const HealthServices& services) {
    g_healthServices = services;
}

const HealthServices& GetHealthServices() {
    return g_healthServices;
}

uint32_t HealthClockMs() {
    return g_healthServices.gameClockMs != nullptr ? g_healthServices.gameClockMs() : 0;
}

int32_t HealthDifficulty() {
    return g_healthServices.getDifficulty != nullptr ? g_healthServices.getDifficulty(0) : 1;
}

bool HealthHasTrait(const Instance* instance, int16_t trait) {
    return instance != nullptr && g_healthServices.hasTrait != nullptr && g_healthServices.hasTrait(instance, trait);
}

int32_t HealthRandomInt(int32_t low, int32_t high) {
    if (g_healthServices.randomInt != nullptr) {
        return g_healthServices.randomInt(low, high);
    }
    if (high <= low) {
        return low;
    }
    return low + int32_t(Random() % uint32_t(high - low + 1));
}

} // namespace qel
