// The world step: the step of the running frame in 30 Hz units (1.0 is one frame at 30 frames per second)
// and the values derived from it, once with both time scales applied (the step group) and once with only
// the game time scale (the unscaled group). Every system reads them; only the frame step and the game's
// initialisation and level load write them, on the main thread.
#pragma once

namespace qel {

struct WorldStep {
    float step = 1.0f;
    float unscaledStep = 1.0f;
    float stepRate = 30.0f;           // 30 / step
    float unscaledStepRate = 30.0f;   // 30 / unscaledStep
    float stepSeconds = 1.0f / 30.0f; // step / 30
    float unscaledStepSeconds = 1.0f / 30.0f;
    float stepInverse = 30.0f * (1.0f / 30.0f); // (30 / step) / 30
    float unscaledStepInverse = 30.0f * (1.0f / 30.0f);
    float step4096 = 4096.0f; // step x 4096, a whole number

    // Rewrites the step group only when step differs from the stored one by 0.001 or more, and the
    // unscaled group likewise; a negative step takes the unscaled one.
    void Set(float unscaled, float newStep);
};

} // namespace qel
