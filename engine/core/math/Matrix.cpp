#include "engine/core/math/Matrix.h"

#include "engine/core/math/Euler.h"

#include <cmath>

namespace qel {

namespace {

Vector3 MatrixUnitRow(const Vector3& v) {
    const float length = Length(v);
    return {v.x / length, v.y / length, v.z / length, 0.0f};
}

// The row vector v times the matrix with rows b0 to b3, over all four lanes.
inline Vector3 MatrixRowTimes(const Vector3& v, const Vector3& b0, const Vector3& b1, const Vector3& b2,
                              const Vector3& b3) {
    return b0 * v.x + b1 * v.y + b2 * v.z + b3 * v.w;
}

} // namespace

void Matrix::Orthonormalize() {
    const Vector3 oldX = m_row[0];
    const Vector3 oldY = m_row[1];
    const Vector3 z = EstimateNormalize(m_row[2]);
    const Vector3 a = EstimateNormalize(Cross(z, oldX));
    Vector3 x = EstimateNormalize(Cross(a, z));
    if (Dot(x, oldX) < 0.0f) {
        x = -x;
    }
    Vector3 y = EstimateNormalize(Cross(x, z));
    if (Dot(y, oldY) < 0.0f) {
        y = -y;
    }
    m_row[3].w = 1.0f;
    m_row[0] = MatrixUnitRow(x);
    m_row[1] = MatrixUnitRow(y);
    m_row[2] = MatrixUnitRow(z);
}

// With R's rows (c, s, 0), (-s, c, 0), (0, 0, 1) about z, and likewise about x and y, each row v of m
// becomes v x R, which mixes two of v's lanes.
void Matrix::RotateX(float sine, float cosine) {
    for (Vector3& v : m_row) {
        const float y = v.y * cosine - v.z * sine;
        const float z = v.y * sine + v.z * cosine;
        v.y = y;
        v.z = z;
    }
}

void Matrix::RotateY(float sine, float cosine) {
    for (Vector3& v : m_row) {
        const float x = v.x * cosine + v.z * sine;
        const float z = v.z * cosine - v.x * sine;
        v.x = x;
        v.z = z;
    }
}

void Matrix::RotateZ(float sine, float cosine) {
    for (Vector3& v : m_row) {
        const float x = v.x * cosine - v.y * sine;
        const float y = v.x * sine + v.y * cosine;
        v.x = x;
        v.y = y;
    }
}

void Matrix::GetEulerZYX(Vector3& angles) const {
    MatrixToEulerZYX(angles, *this);
}

void MatrixMultiply(Matrix& out, const Matrix& b, const Matrix& a) {
    Matrix r;
    for (int i = 0; i < 4; ++i) {
        r[i] = MatrixRowTimes(a[i], b[0], b[1], b[2], b[3]);
    }
    out = r;
}

void MatrixMultiply3x3(Matrix& out, const Matrix& b, const Matrix& a) {
    Matrix r;
    for (int i = 0; i < 3; ++i) {
        const Vector3& v = a[i];
        r[i] = {b[0].x * v.x + b[1].x * v.y + b[2].x * v.z, b[0].y * v.x + b[1].y * v.y + b[2].y * v.z,
                b[0].z * v.x + b[1].z * v.y + b[2].z * v.z, 0.0f};
    }
    r[3] = {0.0f, 0.0f, 0.0f, 1.0f};
    out = r;
}

void MatrixInverse(Matrix& out, const Matrix& matrix) {
    float m[16];
    for (int i = 0; i < 4; ++i) {
        m[i * 4 + 0] = matrix[i].x;
        m[i * 4 + 1] = matrix[i].y;
        m[i * 4 + 2] = matrix[i].z;
        m[i * 4 + 3] = matrix[i].w;
    }
    // Cofactors, transposed (the adjugate).
    float inv[16];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    // An exact reciprocal: the same on every processor (an estimate refined once agrees to the last bits).
    const float r = 1.0f / det;
    for (int i = 0; i < 4; ++i) {
        out[i] = {inv[i * 4 + 0] * r, inv[i * 4 + 1] * r, inv[i * 4 + 2] * r, inv[i * 4 + 3] * r};
    }
}

void InvertRigidTransform(Matrix& out, const Matrix& m) {
    const Vector3 t = m[3];
    Matrix r;
    r[0] = {m[0].x, m[1].x, m[2].x, 0.0f};
    r[1] = {m[0].y, m[1].y, m[2].y, 0.0f};
    r[2] = {m[0].z, m[1].z, m[2].z, 0.0f};
    r[3] = -(r[0] * t.x + r[1] * t.y + r[2] * t.z);
    r[3].w = 1.0f;
    out = r;
}

void InverseTransformPoint(const Matrix& m, const Vector3& origin, const Vector3& point, Vector3& out) {
    const Vector3 d = point - origin;
    out = {Dot(d, m[0]), Dot(d, m[1]), Dot(d, m[2]), 0.0f};
}

} // namespace qel
