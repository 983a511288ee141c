// Small numeric helpers that gameplay code runs beside the instance utilities (Instance.h, "instance
// utility functions"): an eased transition of one value, the vertical smoother of a walker's height over
// uneven ground, the rotation that looks along a direction and the limited turn of a heading. They keep no
// state of their own beyond the records the caller owns. Main thread.
#pragma once

#include "engine/core/math/Quat.h"
#include "engine/core/math/Vector3.h"

#include <cstdint>

class Instance;
namespace qel {
struct HPrim;
} // namespace qel

// A value eased from a start value to a target over a duration (seconds of the caller's clock): 2t² up to
// the middle, 1 - 2(1 - t)² from there. A negative duration means no transition is running.
struct SmoothTransition {
    float target = 0.0f;
    float duration = -1.0f;
    float startValue = 0.0f;
    float startTime = 0.0f;

    // The fallback while no transition runs; the target once it is over (or for a duration of 0), which
    // also ends it (duration -1); the eased value in between.
    static float Evaluate(SmoothTransition& record, float fallback, float now);
    // No transition: target 0, duration -1, start value 0, start time 0.
    static void Reset(SmoothTransition& record);
    static void Start(SmoothTransition& record, float target, float duration, float startValue,
                      float startTime);
};

// Smooths the height a walker is put at over steps and moving ground: it predicts the next height from a
// vertical speed estimate that follows the ground's own vertical speed (gain1) and the height error (gain2)
// and answers the change to apply, bounded by the settings.
struct HeightSmoother {
    struct Settings {
        float gain1 = 0.0f;
        float gain2 = 0.0f;
        float maxChange = 0.0f;
        float minChange = 0.0f;
    };
    // The ground sample the walker stands on and what found it; samples with an index above 20 are not
    // ground the smoother follows.
    struct Sample {
        qel::Vector3 point;
    };
    struct SampleInfo {
        int32_t index = 0;
    };
    static constexpr int32_t MaxSampleIndex = 20;
    // A last change above this size decays by DecayFactor per call once the smoother stops following.
    static constexpr float DecayThreshold = 1.0f;
    static constexpr float DecayFactor = 0.75f;

    Instance* owner = nullptr; // null: disabled
    const Settings* settings = nullptr;
    bool active = false;
    bool running = false;
    float lastHeight = 0.0f;
    float targetHeight = 0.0f;
    float verticalSpeed = 0.0f;
    float lastChange = 0.0f;

    // The world moved by the offset: the heights move with it.
    static void Shift(HeightSmoother& smoother, const qel::Vector3& offset);
    // One step of dt seconds at height h over the sample; the ground instance (a handle, 0 for none) lends
    // the vertical speed of its rigid body at the owner's position. Answers the height change to apply.
    // A step that is not positive changes nothing and answers 0.
    static float Update(HeightSmoother& smoother, float dt, const Sample& sample, const SampleInfo& info,
                        bool suspended, uint64_t groundHandle, float h);
};

// The rotation that looks along a direction with z up; straight up or down, where the direction gives no
// heading, the rotation about z by the record's angle.
struct LookRotation {
    float angle = 0.0f;
    static void FromDirection(qel::Quat& out, const LookRotation& record, const qel::Vector3& direction);
};

// The horizontal turn from the current direction c toward the target direction t, at least |minTurn| and at
// most |maxTurn| radians, as a unit horizontal direction. When neither limit applies (minTurn <= 0 and
// maxTurn of about pi or more) or either direction has no horizontal length, the answer is t itself.
void LimitTurn(qel::Vector3& out, const qel::Vector3& target, const qel::Vector3& current, float minTurn,
               float maxTurn);

// Whether a collision primitive is solid: its collide mode is 1.
bool HPrimIsSolid(const qel::HPrim* primitive);
