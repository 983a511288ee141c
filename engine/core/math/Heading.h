// Headings and pitches of directions in the z-up world. A heading is the angle in the x-y plane in
// [0, 2 pi), measured from -y toward +x (0 along -y, pi/2 along +x, pi along +y, 3 pi/2 along -x). A
// pitch is minus the elevation above the x-y plane, wrapped into [0, 2 pi) (30 degrees up is
// 2 pi - pi/6). Radians. Pure functions, no failure.
#pragma once

#include "engine/core/math/Vector3.h"

namespace qel {

float HeadingFromVector(const Vector3& v);
// (sin h, -cos h, 0) into out's x, y, z; out's w is not written.
void VectorFromHeading(Vector3& out, float h);
// The heading of b - a.
float HeadingToPoint(const Vector3& a, const Vector3& b);
// HeadingFromVector(b) - HeadingFromVector(a), not wrapped; 0 when either x-y part has no usable length.
float HeadingBetweenVectors(const Vector3& a, const Vector3& b);
float PitchFromVector(const Vector3& v);
// The pitch of b - a.
float PitchToPoint(const Vector3& a, const Vector3& b);
// atan(d.z / r), d = p - origin, r its x-y length; positive above the origin, 0 when r <= 1e-5.
float ElevationAngle(const Vector3& origin, const Vector3& p);

} // namespace qel
