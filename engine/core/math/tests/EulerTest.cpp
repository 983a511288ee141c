#include "engine/core/math/Euler.h"

#include "engine/core/math/MathConstants.h"
#include "engine/core/math/tests/MathTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>

namespace qel {
namespace {

using mathtest::ExpectMatrixNear;
using mathtest::ExpectVectorNear;

// The elementary rotation matrices (row vectors) about x, y and z.
Matrix EulerTestRotation(int axis, float angle) {
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    Matrix m;
    if (axis == 0) {
        m[1] = {0, c, s, 0};
        m[2] = {0, -s, c, 0};
    } else if (axis == 1) {
        m[0] = {c, 0, -s, 0};
        m[2] = {s, 0, c, 0};
    } else {
        m[0] = {c, s, 0, 0};
        m[1] = {-s, c, 0, 0};
    }
    return m;
}

// The product first x second x third (first applied first).
Matrix EulerTestChain(const Matrix& first, const Matrix& second, const Matrix& third) {
    Matrix ab;
    MatrixMultiply(ab, second, first);
    Matrix abc;
    MatrixMultiply(abc, third, ab);
    return abc;
}

TEST(EulerTest, MatricesComposeTheElementaryRotationsInOrder) {
    const Vector3 cases[] = {
        {0.3f, -0.2f, 1.1f}, {HalfPi, 0, 0}, {0, HalfPi, 0}, {0, 0, HalfPi}, {-2.5f, 1.0f, 3.0f}};
    for (const Vector3& a : cases) {
        SCOPED_TRACE(::testing::Message() << a.x << " " << a.y << " " << a.z);
        const Matrix rx = EulerTestRotation(0, a.x);
        const Matrix ry = EulerTestRotation(1, a.y);
        const Matrix rz = EulerTestRotation(2, a.z);
        Matrix m;
        EulerXYZToMatrix(m, a);
        ExpectMatrixNear(m, EulerTestChain(rx, ry, rz), 1e-6f);
        EulerZYXToMatrix(m, a);
        ExpectMatrixNear(m, EulerTestChain(rz, ry, rx), 1e-6f);
        ExpectMatrixNear(EulerZYXToMatrixCopy(a), m, 0.0f);
        // The quaternion form gives the XYZ rotation.
        Quat q;
        EulerXYZToQuat(q, a);
        Matrix fromQuat;
        QuatToMatrix(fromQuat, q);
        ExpectMatrixNear(fromQuat, EulerTestChain(rx, ry, rz), 1e-6f);
    }
    Matrix m;
    m[0].x = 5.0f;
    EulerXYZToMatrix(m, Vector3{0, 0, 0, 3});
    ExpectMatrixNear(m, Matrix::Identity(), 0.0f);
    EulerZYXToMatrix(m, Vector3{0, -0.0f, 0});
    ExpectMatrixNear(m, Matrix::Identity(), 0.0f);
}

TEST(EulerTest, AnglesRoundTripAwayFromGimbalLock) {
    const Vector3 cases[] = {{0.3f, -0.2f, 1.1f}, {-3.0f, 1.4f, 2.0f}, {2.9f, -1.2f, -3.1f}, {0, 0, 0}};
    for (const Vector3& a : cases) {
        SCOPED_TRACE(::testing::Message() << a.x << " " << a.y << " " << a.z);
        Matrix m;
        Vector3 back;
        EulerXYZToMatrix(m, a);
        MatrixToEulerXYZ(back, m);
        ExpectVectorNear(back, a, 2e-6f);
        Quat q;
        EulerXYZToQuat(q, a);
        QuatToEulerXYZ(back, q);
        ExpectVectorNear(back, a, 2e-6f);

        EulerZYXToMatrix(m, a);
        MatrixToEulerZYX(back, m);
        ExpectVectorNear(back, a, 2e-6f);
        EXPECT_EQ(back.w, 0.0f);
        ExpectVectorNear(MatrixToEulerZYXCopy(m), back, 0.0f);
        m.GetEulerZYX(back);
        ExpectVectorNear(back, a, 2e-6f);
        QuatToEulerZYX(back, [&] {
            Quat r;
            MatrixToQuat(r, m);
            return r;
        }());
        ExpectVectorNear(back, a, 5e-6f);

        // The same rotation in the other order.
        EulerXYZToZYX(back, a);
        Matrix xyz;
        EulerXYZToMatrix(xyz, a);
        EulerZYXToMatrix(m, back);
        ExpectMatrixNear(m, xyz, 2e-6f);
    }
}

TEST(EulerTest, GimbalLockPutsTheTurnIntoX) {
    for (float y : {HalfPi, -HalfPi}) {
        SCOPED_TRACE(y);
        const Vector3 a{0.4f, y, 0.9f};
        Matrix m;
        EulerXYZToMatrix(m, a);
        Vector3 back;
        MatrixToEulerXYZ(back, m);
        EXPECT_EQ(back.z, 0.0f);
        EXPECT_NEAR(back.y, y, 1e-6f);
        Matrix again;
        EulerXYZToMatrix(again, back);
        ExpectMatrixNear(again, m, 2e-6f);

        EulerZYXToMatrix(m, a);
        MatrixToEulerZYX(back, m);
        EXPECT_EQ(back.z, 0.0f);
        EXPECT_EQ(back.w, 0.0f);
        // The arc sine near +-1 is good to about 1e-3 radians; the matrix follows.
        EXPECT_NEAR(back.y, y, 1e-3f);
        EulerZYXToMatrix(again, back);
        ExpectMatrixNear(again, m, 1e-3f);
    }
}

TEST(EulerTest, FromMatrixConvertsTheKnownOrdersAndStoresAnyOrder) {
    Matrix m;
    EulerXYZToMatrix(m, Vector3{0.3f, -0.2f, 1.1f});
    Euler e;
    e.FromMatrix(m, Euler::OrderXYZ);
    EXPECT_NEAR(e.x, 0.3f, 2e-6f);
    EXPECT_NEAR(e.y, -0.2f, 2e-6f);
    EXPECT_NEAR(e.z, 1.1f, 2e-6f);
    EXPECT_EQ(e.order, 0);

    EulerZYXToMatrix(m, Vector3{-0.5f, 0.25f, 2.0f});
    e.FromMatrix(m, Euler::OrderZYX);
    EXPECT_NEAR(e.x, -0.5f, 2e-6f);
    EXPECT_NEAR(e.y, 0.25f, 2e-6f);
    EXPECT_NEAR(e.z, 2.0f, 2e-6f);
    EXPECT_EQ(e.order, 21);

    e.FromMatrix(Matrix::Identity(), 5);
    EXPECT_NEAR(e.x, -0.5f, 2e-6f);
    EXPECT_NEAR(e.z, 2.0f, 2e-6f);
    EXPECT_EQ(e.order, 5);
}

TEST(EulerTest, DirectionsAsPitchAndHeading) {
    Vector3 out;
    VectorToEuler(Vector3{1, 0, 0}, out);
    ExpectVectorNear(out, Vector3{0, 0, HalfPi}, 1e-6f);
    VectorToEuler(Vector3{0, 1, 1}, out); // 45 degrees up, heading along +y
    ExpectVectorNear(out, Vector3{TwoPi - HalfPi * 0.5f, 0, Pi}, 2e-6f);
    EulerBetweenPoints(Vector3{1, 1, 1}, Vector3{1, 0, 0}, out); // down 45 degrees along -y
    ExpectVectorNear(out, Vector3{HalfPi * 0.5f, 0, 0}, 2e-6f);
}

} // namespace
} // namespace qel
