// Euler angles and their conversions to and from matrices and quaternions. Two orders are converted:
// XYZ (order code 0: about the fixed x axis first, then y, then z) and ZYX (order code 21: z first, then
// y, then x). Angles are radians, passed as x, y, z of a vector. Pure functions, no failure: near gimbal
// lock the matrix-to-angle conversions put the whole turn about the vertical into x and return z = 0.
#pragma once

#include "engine/core/math/Matrix.h"
#include "engine/core/math/Quat.h"
#include "engine/core/math/Vector3.h"

#include <cstdint>

namespace qel {

struct Euler {
    static constexpr int32_t OrderXYZ = 0;
    static constexpr int32_t OrderZYX = 21;

    // Angles of the matrix in the given order; any other order leaves the angles as they are. The order
    // code is stored in every case.
    void FromMatrix(const Matrix& m, int32_t orderCode);

    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    int32_t order = OrderXYZ;
};

// Rx x Ry x Rz (row vectors); the identity when all three angles are 0.
void EulerXYZToMatrix(Matrix& out, const Vector3& angles);
// Rz x Ry x Rx.
void EulerZYXToMatrix(Matrix& out, const Vector3& angles);
Matrix EulerZYXToMatrixCopy(const Vector3& angles);
// qz qy qx of the half-angle quaternions, with the standard library's sine and cosine.
void EulerXYZToQuat(Quat& out, const Vector3& angles);
void MatrixToEulerXYZ(Vector3& out, const Matrix& m);
// w of out is 0.
void MatrixToEulerZYX(Vector3& out, const Matrix& m);
Vector3 MatrixToEulerZYXCopy(const Matrix& m);
void QuatToEulerXYZ(Vector3& out, const Quat& q);
void QuatToEulerZYX(Vector3& out, const Quat& q);
// The same rotation given in the XYZ order, in the ZYX order.
void EulerXYZToZYX(Vector3& out, const Vector3& angles);
// (pitch of v, 0, heading of v).
void VectorToEuler(const Vector3& v, Vector3& out);
// (pitch of b - a, 0, heading of b - a).
void EulerBetweenPoints(const Vector3& a, const Vector3& b, Vector3& out);

} // namespace qel
