#include "engine/object/health/HealthServices.h"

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

} // namespace qel
