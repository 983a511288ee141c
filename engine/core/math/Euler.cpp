#include "engine/core/math/Euler.h"

#include "engine/core/math/FastArc.h"
#include "engine/core/math/Heading.h"
#include "engine/core/math/SinCos.h"

#include <cmath>

namespace qel {

namespace {

bool EulerAllZero(const Vector3& angles) {
    return angles.x == 0.0f && angles.y == 0.0f && angles.z == 0.0f;
}

// Beyond this |y| the ZYX angles are treated as gimbal-locked (pi/2 - 0.0005).
constexpr float kEulerZYXGimbalLimit = 1.5702964f;
// Below this x-y length of row 0 the XYZ angles are treated as gimbal-locked (2^-19).
constexpr float kEulerXYZGimbalLimit = 1.9073486e-6f;

} // namespace

void Euler::FromMatrix(const Matrix& m, int32_t orderCode) {
    Vector3 angles;
    if (orderCode == OrderXYZ) {
        MatrixToEulerXYZ(angles, m);
        x = angles.x;
        y = angles.y;
        z = angles.z;
    } else if (orderCode == OrderZYX) {
        MatrixToEulerZYX(angles, m);
        x = angles.x;
        y = angles.y;
        z = angles.z;
    }
    order = orderCode;
}

void EulerXYZToMatrix(Matrix& out, const Vector3& angles) {
    if (EulerAllZero(angles)) {
        out = Matrix::Identity();
        return;
    }
    Vector3 s;
    Vector3 c;
    SinCosLanes(s, c, angles);
    const float sx = s.x, sy = s.y, sz = s.z;
    const float cx = c.x, cy = c.y, cz = c.z;
    out[0] = {cy * cz, cy * sz, -sy, 0.0f};
    out[1] = {sx * sy * cz - cx * sz, sx * sy * sz + cx * cz, sx * cy, 0.0f};
    out[2] = {cx * sy * cz + sx * sz, cx * sy * sz - sx * cz, cx * cy, 0.0f};
    out[3] = {0.0f, 0.0f, 0.0f, 1.0f};
}

void EulerZYXToMatrix(Matrix& out, const Vector3& angles) {
    if (EulerAllZero(angles)) {
        out = Matrix::Identity();
        return;
    }
    Vector3 s;
    Vector3 c;
    SinCosLanes(s, c, angles);
    const float sx = s.x, sy = s.y, sz = s.z;
    const float cx = c.x, cy = c.y, cz = c.z;
    out[0] = {cz * cy, cz * sy * sx + sz * cx, sz * sx - cz * sy * cx, 0.0f};
    out[1] = {-sz * cy, cz * cx - sz * sy * sx, cz * sx + sz * sy * cx, 0.0f};
    out[2] = {sy, -sx * cy, cx * cy, 0.0f};
    out[3] = {0.0f, 0.0f, 0.0f, 1.0f};
}

Matrix EulerZYXToMatrixCopy(const Vector3& angles) {
    Matrix m;
    EulerZYXToMatrix(m, angles);
    return m;
}

void EulerXYZToQuat(Quat& out, const Vector3& angles) {
    const float hx = angles.x * 0.5f;
    const float hy = angles.y * 0.5f;
    const float hz = angles.z * 0.5f;
    const float sx = std::sin(hx), cx = std::cos(hx);
    const float sy = std::sin(hy), cy = std::cos(hy);
    const float sz = std::sin(hz), cz = std::cos(hz);
    out = {cz * cy * sx - sz * sy * cx, cz * sy * cx + sz * cy * sx, sz * cy * cx - cz * sy * sx,
           cz * cy * cx + sz * sy * sx};
}

void MatrixToEulerXYZ(Vector3& out, const Matrix& m) {
    const float r = std::sqrt(m[0].x * m[0].x + m[0].y * m[0].y);
    if (r > kEulerXYZGimbalLimit) {
        out = {std::atan2(m[1].z, m[2].z), std::atan2(-m[0].z, r), std::atan2(m[0].y, m[0].x), 0.0f};
    } else {
        out = {std::atan2(-m[2].y, m[1].y), std::atan2(-m[0].z, r), 0.0f, 0.0f};
    }
}

void MatrixToEulerZYX(Vector3& out, const Matrix& m) {
    const float y = FastASin(m[2].x);
    if (y >= kEulerZYXGimbalLimit) {
        out = {std::atan2(m[0].y, m[1].y), y, 0.0f, 0.0f};
    } else if (y <= -kEulerZYXGimbalLimit) {
        out = {-std::atan2(m[0].y, m[1].y), y, 0.0f, 0.0f};
    } else {
        out = {std::atan2(-m[2].y, m[2].z), y, std::atan2(-m[1].x, m[0].x), 0.0f};
    }
}

Vector3 MatrixToEulerZYXCopy(const Matrix& m) {
    Vector3 angles;
    MatrixToEulerZYX(angles, m);
    return angles;
}

void QuatToEulerXYZ(Vector3& out, const Quat& q) {
    Matrix m;
    QuatToMatrix(m, q);
    MatrixToEulerXYZ(out, m);
}

void QuatToEulerZYX(Vector3& out, const Quat& q) {
    Matrix m;
    QuatToMatrix(m, q);
    MatrixToEulerZYX(out, m);
}

void EulerXYZToZYX(Vector3& out, const Vector3& angles) {
    Matrix m;
    EulerXYZToMatrix(m, angles);
    MatrixToEulerZYX(out, m);
}

void VectorToEuler(const Vector3& v, Vector3& out) {
    out = {PitchFromVector(v), 0.0f, HeadingFromVector(v), 0.0f};
}

void EulerBetweenPoints(const Vector3& a, const Vector3& b, Vector3& out) {
    out = {PitchToPoint(a, b), 0.0f, HeadingToPoint(a, b), 0.0f};
}

} // namespace qel
