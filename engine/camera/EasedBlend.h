// EasedBlend: a value that moves from a start to a target over a duration, shaped by an easing curve. The
// owner advances it (Advance with the frame time); its value is start + (target - start) x ease(progress).
// A blend that snaps jumps to its target at once. Plain value type, header only: nothing allocates or
// locks.
#pragma once

#include <cstdint>

namespace qel {

// Easing curves: 0 linear, 1 ease in (t^2), 2 ease out (1 - (1 - t)^2), 3 ease in and out (smoothstep).
// Any other kind is linear. t is clamped to 0..1.
inline float ApplyEasing(int32_t easing, float t) {
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    switch (easing) {
    case 1:
        return t * t;
    case 2:
        return 1.0f - (1.0f - t) * (1.0f - t);
    case 3:
        return t * t * (3.0f - 2.0f * t);
    default:
        return t;
    }
}

struct EasedBlend {
    float start = 0.0f;
    float target = 0.0f;
    int32_t easing = 0;
    float progress = 1.0f; // 0 to 1
    float duration = 0.0f;
    float rate = 0.0f; // progress per unit of frame time
    bool done = true;

    // A finished blend resting at the value.
    static EasedBlend At(float value) {
        EasedBlend blend;
        blend.start = value;
        blend.target = value;
        return blend;
    }

    float GetValue() const { return start + (target - start) * ApplyEasing(easing, progress); }
    bool IsRunning() const { return progress < 1.0f; }

    // Jumps to the value: start and target take it, progress 1, no duration or rate. The blend is left not
    // done so that its owner sees the change on its next update.
    void Snap(float value) {
        start = value;
        target = value;
        progress = 1.0f;
        duration = 0.0f;
        rate = 0.0f;
        done = false;
    }

    // Starts from the current value towards the target over the duration (which must be above 0).
    void BlendTo(float newTarget, float newDuration, int32_t newEasing) {
        start = GetValue();
        target = newTarget;
        easing = newEasing;
        progress = 0.0f;
        duration = newDuration;
        rate = newDuration > 0.0f ? 1.0f / newDuration : 0.0f;
        done = false;
        if (!(newDuration > 0.0f)) {
            progress = 1.0f;
        }
    }

    // Snaps for a duration of 0 (or below), blends otherwise.
    void SetTo(float value, float newDuration, int32_t newEasing = 0) {
        if (newDuration > 0.0f) {
            BlendTo(value, newDuration, newEasing);
        } else {
            Snap(value);
        }
    }

    // progress += frameTime x rate, at most 1; done once progress has reached 1.
    void Advance(float frameTime) {
        if (progress < 1.0f) {
            progress += frameTime * rate;
            if (!(progress < 1.0f)) {
                progress = 1.0f;
            }
        }
        if (progress >= 1.0f) {
            done = true;
        }
    }
};

} // namespace qel
