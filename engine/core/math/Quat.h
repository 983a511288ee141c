// Quat: a quaternion of four 32-bit floats, 16-byte aligned; (x, y, z) is the vector part and w the
// scalar part. Rotations are unit quaternions, identity (0, 0, 0, 1); q rotates v as q (v, 0) conj(q).
// A rotation vector is a Vector3 whose direction is the axis and whose length the angle (radians).
//
// Plain value type and free functions: nothing allocates, locks or reports failure; outputs may alias
// inputs. Degenerate inputs give the documented fallback (identity, zero vector) where one is listed;
// QuatFromAxisAngle with a zero axis and the inverse of a zero quaternion give non-finite values.
#pragma once

#include "engine/core/math/Matrix.h"
#include "engine/core/math/Vector3.h"

namespace qel {

struct alignas(16) Quat {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    static Quat Identity() { return Quat{}; }
};
static_assert(sizeof(Quat) == 16 && alignof(Quat) == 16);

// Hamilton product a b: as rotations, b is applied first, then a.
void QuatMultiply(Quat& out, const Quat& a, const Quat& b);
// (-x, -y, -z, w) divided by the squared four-dimensional length.
void QuatInverse(Quat& out, const Quat& q);
// q (v, 0) conj(q) as two Hamilton products; q is assumed unit, v's w is ignored.
void QuatRotateVector(Vector3& out, const Quat& q, const Vector3& v);
// The rotation matrix of a unit quaternion; rows 0 to 2 have w = 0, row 3 = (0, 0, 0, 1).
void QuatToMatrix(Matrix& out, const Quat& q);
// The unit quaternion of the rotation rows of a matrix.
void MatrixToQuat(Quat& out, const Matrix& m);
// Rows 0, 1, 2 divided by scale.x, scale.y, scale.z first.
void MatrixToQuatScaled(Quat& out, const Matrix& m, const Vector3& scale);
// Rows 0 to 2 divided by s first.
void MatrixToQuatUniformScale(Quat& out, const Matrix& m, float s);
// (n sin(angle / 2), cos(angle / 2)) with n the normalised axis.
void QuatFromAxisAngle(Quat& out, const Vector3& axis, float angle);
// Axis (all four lanes of q divided by the sine of the half angle) and angle of q; the zero axis and
// angle 0 when the half angle's sine is below 1e-6. With smallAngle set, a tiny rotation instead gets the
// axis q / |q.xyz| and the angle 2 |q.xyz| while |q.xyz| >= 1e-6.
void QuatToAxisAngle(const Quat& q, Vector3& axis, float& angle, bool smallAngle);
// The shortest-arc rotation turning direction from into direction to; the identity when either has no
// positive squared length; a half turn about a perpendicular axis for opposite directions.
void QuatFromVectors(Quat& out, const Vector3& from, const Vector3& to);
// Spherical interpolation from q0 (t = 0) to q1 (t = 1) along the shorter arc; unit result.
void QuatSlerp(Quat& out, const Quat& q0, const Quat& q1, float t);
// Turns from toward to by at most step, measured as the half angle between them; to (or -to, whichever
// is nearer) when it is within step.
void QuatRotateTowards(Quat& out, const Quat& from, const Quat& to, float step);
// The rotation vector of q (the zero vector for a rotation too small to have an axis); w = 0.
void QuatToRotationVector(Vector3& out, const Quat& q);
// The quaternion of a rotation vector; the identity for a vector of (nearly) zero length.
void QuatFromRotationVector(Quat& out, const Vector3& v);
// Writes the rotation rows of out from a rotation vector and sets row 3's w to 1, leaving the translation
// lanes of row 3 as they were; a vector of (nearly) zero length makes out the identity.
void RotationVectorToMatrix(Matrix& out, const Vector3& v);
// out = reference, shifted by whole turns along its own axis when v lies more than pi away from it.
void UnwrapRotationVector(Vector3& out, const Vector3& reference, const Vector3& v);
// Turns v toward direction by the fraction t (clamped to [0, 1]) of the shortest arc between them,
// keeping v's length.
void RotateVectorTowards(Vector3& out, const Vector3& v, const Vector3& direction, float t);

} // namespace qel
