#include "engine/core/math/Angle.h"

#include "engine/core/math/FastArc.h"
#include "engine/core/math/MathConstants.h"
#include "engine/core/math/SinCos.h"

#include <cmath>

namespace qel {

namespace {

// The estimate-normalised dot product turned into an angle.
float AngleFromCosine(float d) {
    if (d >= 1.0f) {
        return 0.0f;
    }
    if (d <= -1.0f) {
        return Pi;
    }
    return FastACos(d);
}

bool AngleUsableLengthXY(float lengthSquared) {
    return lengthSquared > SmallestNormal && std::isfinite(lengthSquared);
}

} // namespace

float WrapAngleTwoPi(float a) {
    const float t = a * InvTwoPi;
    return (t - std::floor(t)) * TwoPi;
}

float WrapAnglePi(float a) {
    const float t = WrapAngleTwoPi(a);
    return t > Pi ? t - TwoPi : t;
}

float AngleDifference(float a, float b) {
    return WrapAnglePi(b - a);
}

void ApproachAngle(float& current, float target, float step) {
    const float e = AngleDifference(current, target);
    if (e != 0.0f && step <= std::fabs(e)) {
        current = WrapAngleTwoPi(e < 0.0f ? current - step : current + step);
    } else {
        current = target;
    }
}

bool IsAngleInArc(float start, float end, float a) {
    start = WrapAngleTwoPi(start);
    end = WrapAngleTwoPi(end);
    a = WrapAngleTwoPi(a);
    if (start <= end) {
        return start <= a && a <= end;
    }
    return a >= start || a <= end;
}

float AngleBetweenVectors(const Vector3& a, const Vector3& b) {
    return AngleFromCosine(Dot(EstimateNormalize(a), EstimateNormalize(b)));
}

bool AngleBetweenVectorsXY(float& out, const Vector3& a, const Vector3& b) {
    const float a2 = a.x * a.x + a.y * a.y;
    const float b2 = b.x * b.x + b.y * b.y;
    if (!AngleUsableLengthXY(a2) || !AngleUsableLengthXY(b2)) {
        return false;
    }
    const float ra = 1.0f / std::sqrt(a2);
    const float rb = 1.0f / std::sqrt(b2);
    out = AngleFromCosine((a.x * ra) * (b.x * rb) + (a.y * ra) * (b.y * rb));
    return true;
}

void RotateVectorZ(Vector3& out, const Vector3& v, float a) {
    float s;
    float c;
    SinCos(s, c, a);
    out = {c * v.x - s * v.y, c * v.y + s * v.x, v.z, v.w};
}

void RotateVectorX(Vector3& out, const Vector3& v, float a) {
    float s;
    float c;
    SinCos(s, c, a);
    out = {v.x, c * v.y - s * v.z, c * v.z + s * v.y, v.w};
}

} // namespace qel
