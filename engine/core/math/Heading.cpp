#include "engine/core/math/Heading.h"

#include "engine/core/math/Angle.h"
#include "engine/core/math/MathConstants.h"
#include "engine/core/math/SinCos.h"

#include <cmath>

namespace qel {

namespace {

bool HeadingUsableLengthXY(const Vector3& v) {
    const float l2 = v.x * v.x + v.y * v.y;
    return l2 > SmallestNormal && std::isfinite(l2);
}

} // namespace

float HeadingFromVector(const Vector3& v) {
    return WrapAngleTwoPi(std::atan2(-v.y, -v.x) - HalfPi);
}

void VectorFromHeading(Vector3& out, float h) {
    float s;
    float c;
    SinCos(s, c, h);
    out.x = s;
    out.y = -c;
    out.z = 0.0f;
}

float HeadingToPoint(const Vector3& a, const Vector3& b) {
    return WrapAngleTwoPi(std::atan2(a.y - b.y, a.x - b.x) - HalfPi);
}

float HeadingBetweenVectors(const Vector3& a, const Vector3& b) {
    if (!HeadingUsableLengthXY(a) || !HeadingUsableLengthXY(b)) {
        return 0.0f;
    }
    return HeadingFromVector(b) - HeadingFromVector(a);
}

float PitchFromVector(const Vector3& v) {
    return WrapAngleTwoPi(-std::atan2(v.z, std::sqrt(v.x * v.x + v.y * v.y)));
}

float PitchToPoint(const Vector3& a, const Vector3& b) {
    return PitchFromVector(b - a);
}

float ElevationAngle(const Vector3& origin, const Vector3& p) {
    const Vector3 d = p - origin;
    const float r = std::sqrt(d.x * d.x + d.y * d.y);
    if (r <= 1e-5f) {
        return 0.0f;
    }
    return std::atan(d.z / r);
}

} // namespace qel
