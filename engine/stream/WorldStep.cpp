#include "engine/stream/WorldStep.h"

#include <cmath>

namespace qel {

void WorldStep::Set(float unscaled, float newStep) {
    if (newStep < 0.0f) {
        newStep = unscaled;
    }
    if (std::fabs(newStep - step) >= 0.001f) {
        step = newStep;
        stepRate = 30.0f / newStep;
        stepSeconds = newStep / 30.0f;
        stepInverse = stepRate / 30.0f;
        step4096 = std::floor(newStep * 4096.0f);
    }
    if (std::fabs(unscaled - unscaledStep) >= 0.001f) {
        unscaledStep = unscaled;
        unscaledStepRate = 30.0f / unscaled;
        unscaledStepSeconds = unscaled / 30.0f;
        unscaledStepInverse = unscaledStepRate / 30.0f;
    }
}

} // namespace qel
