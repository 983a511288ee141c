#include "engine/instance/InstanceUtility.h"

#include "engine/core/math/Angle.h"
#include "engine/core/math/Heading.h"
#include "engine/core/math/Matrix.h"
#include "engine/instance/Instance.h"
#include "engine/instance/InstanceServices.h"

#include <algorithm>
#include <cmath>

namespace {

// Headings closer than this to a half turn leave the turn unlimited (the largest limit that still limits).
constexpr float UnlimitedTurn = 3.1405928f;
// The reversed direction this close to the up axis gives no heading to look along.
constexpr float ParallelDot = 0.99f;

const qel::Vector3 Up{0.0f, 0.0f, 1.0f, 0.0f};

} // namespace

// SmoothTransition. ---------------------------------------------------------------------------------

float SmoothTransition::Evaluate(SmoothTransition& record, float fallback, float now) {
    if (record.duration < 0.0f) {
        return fallback;
    }
    const float t = record.duration == 0.0f ? 1.0f : (now - record.startTime) / record.duration;
    if (t >= 1.0f) {
        record.duration = -1.0f;
        return record.target;
    }
    const float rest = 1.0f - t;
    const float eased = t < 0.5f ? 2.0f * t * t : 1.0f - 2.0f * rest * rest;
    return record.startValue + (record.target - record.startValue) * eased;
}

void SmoothTransition::Reset(SmoothTransition& record) {
    record = SmoothTransition{};
}

void SmoothTransition::Start(SmoothTransition& record, float target, float duration, float startValue,
                             float startTime) {
    record.target = target;
    record.duration = duration;
    record.startValue = startValue;
    record.startTime = startTime;
}

// HeightSmoother. -----------------------------------------------------------------------------------

void HeightSmoother::Shift(HeightSmoother& smoother, const qel::Vector3& offset) {
    smoother.lastHeight += offset.z;
    smoother.targetHeight += offset.z;
}

float HeightSmoother::Update(HeightSmoother& smoother, float dt, const Sample& sample, const SampleInfo& info,
                             bool suspended, uint64_t groundHandle, float h) {
    if (smoother.owner == nullptr) {
        return 0.0f;
    }
    if (smoother.active && !suspended && info.index <= MaxSampleIndex) {
        // The height error is divided by the step: a step that is not positive would make every later
        // height non-finite, so it leaves the smoother as it was.
        if (!(dt > 0.0f) || smoother.settings == nullptr) {
            return 0.0f;
        }
        const Settings& settings = *smoother.settings;
        if (!smoother.running) {
            smoother.running = true;
            smoother.lastHeight = sample.point.z;
            smoother.targetHeight = sample.point.z;
            smoother.verticalSpeed = 0.0f;
        }
        float groundSpeed = 0.0f;
        const InstanceServiceHooks& hooks = GetInstanceServiceHooks();
        if (Instance* ground = Instance::FromHandle(groundHandle);
            ground != nullptr && hooks.rigidBodyVelocityAtPoint != nullptr) {
            qel::Vector3 velocity;
            if (hooks.rigidBodyVelocityAtPoint(ground, smoother.owner->m_position, &velocity)) {
                groundSpeed = velocity.z;
            }
        }
        float speed = 0.0f;
        float predicted = 0.0f;
        if (settings.gain1 != 0.0f || settings.gain2 != 0.0f) {
            speed = (smoother.verticalSpeed - groundSpeed) * settings.gain1 + groundSpeed +
                    (h - smoother.targetHeight) / dt * settings.gain2;
            predicted = speed * dt + smoother.targetHeight;
        }
        float change = predicted - h;
        if (change > settings.maxChange) {
            change = settings.maxChange;
        } else if (change < settings.minChange) {
            change = settings.minChange;
        }
        smoother.lastHeight = h;
        smoother.verticalSpeed = speed;
        smoother.lastChange = change;
        smoother.targetHeight = h + change;
        return change;
    }
    if (smoother.running && std::fabs(smoother.lastChange) > DecayThreshold) {
        smoother.lastChange *= DecayFactor;
        return smoother.lastChange;
    }
    smoother.lastChange = 0.0f;
    smoother.running = false;
    return 0.0f;
}

// LookRotation. -------------------------------------------------------------------------------------

void LookRotation::FromDirection(qel::Quat& out, const LookRotation& record, const qel::Vector3& direction) {
    const float length = qel::Length(direction);
    const qel::Vector3 back = length > 0.0f ? direction * (-1.0f / length) : qel::Vector3{};
    // Straight down and straight up alike have no heading: the cross product with the up axis vanishes
    // for both, so both take the rotation about the up axis.
    if (length == 0.0f || std::fabs(qel::Dot(Up, back)) > ParallelDot) {
        qel::QuatFromAxisAngle(out, Up, record.angle);
        return;
    }
    qel::Vector3 side = qel::Cross(Up, back);
    side = side * (1.0f / qel::Length(side));
    qel::Matrix rows;
    rows[0] = qel::Vector3{side.x, side.y, side.z, 0.0f};
    rows[1] = qel::Vector3{back.x, back.y, back.z, 0.0f};
    const qel::Vector3 third = qel::Cross(side, back);
    rows[2] = qel::Vector3{third.x, third.y, third.z, 0.0f};
    qel::MatrixToQuat(out, rows);
}

// LimitTurn. ----------------------------------------------------------------------------------------

void LimitTurn(qel::Vector3& out, const qel::Vector3& target, const qel::Vector3& current, float minTurn,
               float maxTurn) {
    const float currentFlat = current.x * current.x + current.y * current.y;
    const float targetFlat = target.x * target.x + target.y * target.y;
    if (!(minTurn > 0.0f || maxTurn < UnlimitedTurn) || currentFlat == 0.0f || targetFlat == 0.0f) {
        out = target;
        return;
    }
    const float offset =
        qel::AngleDifference(qel::HeadingFromVector(current), qel::HeadingFromVector(target));
    const float size = std::max(std::min(std::fabs(offset), std::fabs(maxTurn)), std::fabs(minTurn));
    const float turn = std::copysign(size, offset);
    const float inverse = 1.0f / std::sqrt(currentFlat);
    const qel::Vector3 flat{current.x * inverse, current.y * inverse, 0.0f, 0.0f};
    qel::Quat rotation;
    qel::QuatFromAxisAngle(rotation, Up, turn);
    qel::QuatRotateVector(out, rotation, flat);
}
