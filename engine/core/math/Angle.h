// Scalar angle work: wrapping, comparing and approaching angles, angles between vectors and rotations
// of a vector about one axis. Radians throughout. Pure functions, no failure.
#pragma once

#include "engine/core/math/Vector3.h"

namespace qel {

// a wrapped into [0, 2 pi): t = a / (2 pi); (t - floor(t)) * 2 pi. Rounding can give 2 pi itself for an
// angle just below a whole turn.
float WrapAngleTwoPi(float a);
// a wrapped into (-pi, pi].
float WrapAnglePi(float a);
// The signed shorter turn from a to b, in (-pi, pi].
float AngleDifference(float a, float b);
// Moves current toward target by step along the shorter turn (wrapped into [0, 2 pi)); lands exactly on
// target when it is within step.
void ApproachAngle(float& current, float target, float step);
// Whether a lies on the arc from start to end (counter-clockwise, through 0 when start > end), all three
// wrapped into [0, 2 pi) first.
bool IsAngleInArc(float start, float end, float a);
// The angle between two directions, in [0, pi]. Zero-length vectors are not guarded (non-finite result).
float AngleBetweenVectors(const Vector3& a, const Vector3& b);
// The same on the x, y parts; false, leaving out untouched, when either x-y part has no usable length.
bool AngleBetweenVectorsXY(float& out, const Vector3& a, const Vector3& b);
// v rotated by a about z: (cos a x - sin a y, cos a y + sin a x, z, w).
void RotateVectorZ(Vector3& out, const Vector3& v, float a);
// v rotated by a about x: (x, cos a y - sin a z, cos a z + sin a y, w).
void RotateVectorX(Vector3& out, const Vector3& v, float a);

} // namespace qel
