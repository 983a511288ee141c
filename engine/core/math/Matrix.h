// Matrix: four rows of four 32-bit floats, 16-byte aligned, row-vector convention. A point p maps to
// (p, 1) x M and a direction d to (d, 0) x M; rows 0, 1, 2 are the images of the x, y, z axes and row 3
// the translation (w = 1). A product A x B applies A first. Right-handed, z up.
// Plain value type and free functions: nothing allocates, locks or reports failure; outputs may alias
// inputs.
#pragma once

#include "engine/core/math/Vector3.h"

namespace qel {

struct alignas(16) Matrix {
    Vector3& operator[](int row) { return m_row[row]; }
    const Vector3& operator[](int row) const { return m_row[row]; }

    static Matrix Identity() { return Matrix{}; }

    // Rebuilds rows 0 to 2 as an orthonormal basis from row 2, keeping each row's old direction where
    // possible (the basis is not forced right-handed); row 3 keeps x, y, z and gets w = 1.
    void Orthonormalize();
    // m = m x R, R the rotation about that axis with the given sine and cosine; all four rows, the
    // translation included, are rotated.
    void RotateX(float sine, float cosine);
    void RotateY(float sine, float cosine);
    void RotateZ(float sine, float cosine);
    // The angles of the ZYX Euler order of the rotation rows (see MatrixToEulerZYX).
    void GetEulerZYX(Vector3& angles) const;

    // Identity unless set.
    Vector3 m_row[4] = {{1.0f, 0.0f, 0.0f, 0.0f},
                        {0.0f, 1.0f, 0.0f, 0.0f},
                        {0.0f, 0.0f, 1.0f, 0.0f},
                        {0.0f, 0.0f, 0.0f, 1.0f}};
};
static_assert(sizeof(Matrix) == 64 && alignof(Matrix) == 16);

// out = a x b (a applied first): row i = a[i].x*b[0] + a[i].y*b[1] + a[i].z*b[2] + a[i].w*b[3].
// Note the order: the second argument is the right-hand factor.
void MatrixMultiply(Matrix& out, const Matrix& b, const Matrix& a);
// The same product over the x, y, z lanes and rows 0 to 2 only (a's w lanes ignored); w lanes of rows
// 0 to 2 are 0 and row 3 is (0, 0, 0, 1).
void MatrixMultiply3x3(Matrix& out, const Matrix& b, const Matrix& a);
// General 4 x 4 inverse by cofactors. A singular matrix gives non-finite values.
void MatrixInverse(Matrix& out, const Matrix& m);
// Inverse of a rotation plus translation: the transposed 3 x 3 part and the translation carried back.
void InvertRigidTransform(Matrix& out, const Matrix& m);
// out = (point - origin) x transpose of m's 3 x 3 part: point in the axes of m placed at origin; w = 0.
void InverseTransformPoint(const Matrix& m, const Vector3& origin, const Vector3& point, Vector3& out);

} // namespace qel
