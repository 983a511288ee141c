#include "engine/core/math/Quat.h"

#include "engine/core/math/MathConstants.h"
#include "engine/core/math/tests/MathTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>

namespace qel {
namespace {

using mathtest::ExpectMatrixNear;
using mathtest::ExpectQuatNear;
using mathtest::ExpectSameRotation;
using mathtest::ExpectVectorNear;

Quat QuatAbout(Vector3 axis, float angle) {
    Quat q;
    QuatFromAxisAngle(q, axis, angle);
    return q;
}

TEST(QuatTest, NinetyDegreeTurnsAboutEachAxis) {
    // A positive turn about an axis takes the next axis toward the one after.
    struct Case {
        Vector3 axis;
        Vector3 from;
        Vector3 to;
    };
    const Case cases[] = {
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {{0, 0, 2}, {0, 1, 0}, {-1, 0, 0}}, // the axis need not be unit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.axis.x << c.axis.y << c.axis.z);
        const Quat q = QuatAbout(c.axis, HalfPi);
        Vector3 out;
        QuatRotateVector(out, q, c.from * 3.0f);
        ExpectVectorNear(out, c.to * 3.0f, 2e-6f);
        // The matrix does the same to a row vector.
        Matrix m;
        QuatToMatrix(m, q);
        const Vector3 row = m[0] * c.from.x + m[1] * c.from.y + m[2] * c.from.z;
        ExpectVectorNear(row, c.to, 1e-6f);
        EXPECT_EQ(m[0].w, 0.0f);
        EXPECT_TRUE(m[3] == (Vector3{0, 0, 0}) && m[3].w == 1.0f);
    }
}

TEST(QuatTest, MultiplyComposesAndInverts) {
    const Quat a = QuatAbout(Vector3{1, 2, 3}, 0.7f);
    const Quat b = QuatAbout(Vector3{0, 0, 1}, HalfPi);
    Quat out;
    QuatMultiply(out, a, Quat::Identity());
    ExpectQuatNear(out, a, 0.0f);
    QuatMultiply(out, Quat::Identity(), a);
    ExpectQuatNear(out, a, 0.0f);

    // a b applies b first: rotating by the product equals rotating by b, then by a.
    QuatMultiply(out, a, b);
    const Vector3 v{1, -2, 0.5f};
    Vector3 once;
    QuatRotateVector(once, out, v);
    Vector3 first;
    Vector3 twice;
    QuatRotateVector(first, b, v);
    QuatRotateVector(twice, a, first);
    ExpectVectorNear(once, twice, 2e-6f);

    // The inverse undoes, also for a quaternion that is not unit.
    const Quat scaled{a.x * 2, a.y * 2, a.z * 2, a.w * 2};
    Quat inverse;
    QuatInverse(inverse, scaled);
    QuatMultiply(out, scaled, inverse);
    ExpectQuatNear(out, Quat::Identity(), 1e-6f);
    // Output may alias an input.
    Quat alias = a;
    QuatMultiply(alias, alias, b);
    Quat expected;
    QuatMultiply(expected, a, b);
    ExpectQuatNear(alias, expected, 0.0f);
}

TEST(QuatTest, MatrixRoundTripReachesEveryBranch) {
    const Quat cases[] = {
        QuatAbout(Vector3{1, 0, 0}, Pi),              // trace -1, x largest
        QuatAbout(Vector3{0, 1, 0}, Pi),              // y largest
        QuatAbout(Vector3{0, 0, 1}, Pi),              // z largest
        QuatAbout(Vector3{1, 1, 0}, 0.01f),           // small rotation: trace > 0
        QuatAbout(Vector3{-0.3f, 0.5f, 0.8f}, 2.9f),  // general, near a half turn
        QuatAbout(Vector3{0.2f, -0.9f, 0.1f}, -1.3f), // general
    };
    for (const Quat& q : cases) {
        SCOPED_TRACE(::testing::Message() << q.x << " " << q.y << " " << q.z << " " << q.w);
        Matrix m;
        QuatToMatrix(m, q);
        Quat back;
        MatrixToQuat(back, m);
        ExpectSameRotation(back, q, 2e-6f);
        EXPECT_NEAR(back.x * back.x + back.y * back.y + back.z * back.z + back.w * back.w, 1.0f, 1e-6f);
        Matrix again;
        QuatToMatrix(again, back);
        ExpectMatrixNear(again, m, 2e-6f);

        // Scaled rows give the same rotation once the scale is divided out.
        Matrix scaled = m;
        scaled[0] = scaled[0] * 2.0f;
        scaled[1] = scaled[1] * 0.5f;
        scaled[2] = scaled[2] * 3.0f;
        MatrixToQuatScaled(back, scaled, Vector3{2.0f, 0.5f, 3.0f});
        ExpectSameRotation(back, q, 2e-6f);
        Matrix uniform = m;
        for (int i = 0; i < 3; ++i) {
            uniform[i] = uniform[i] * 4.0f;
        }
        MatrixToQuatUniformScale(back, uniform, 4.0f);
        ExpectSameRotation(back, q, 2e-6f);
    }
}

TEST(QuatTest, AxisAngleBothWays) {
    const Quat q = QuatAbout(Vector3{0, 3, 4}, 1.2f);
    Vector3 axis;
    float angle = -1.0f;
    QuatToAxisAngle(q, axis, angle, false);
    ExpectVectorNear(axis, Vector3{0, 0.6f, 0.8f}, 2e-6f);
    EXPECT_NEAR(angle, 1.2f, 2e-6f);

    // A rotation whose half angle's sine is below 1e-6.
    const Quat tiny{4e-7f, 0, 0, 1};
    QuatToAxisAngle(tiny, axis, angle, false);
    EXPECT_TRUE(axis == (Vector3{0, 0, 0}) && axis.w == 0.0f);
    EXPECT_EQ(angle, 0.0f);
    // With the small-angle flag only a vector part of at least 1e-6 gives an axis.
    const Quat small{0, 2e-6f, 0, 1};
    QuatToAxisAngle(small, axis, angle, true);
    ExpectVectorNear(axis, Vector3{0, 1, 0}, 0.0f);
    EXPECT_EQ(angle, 4e-6f);
    QuatToAxisAngle(tiny, axis, angle, true);
    EXPECT_TRUE(axis == (Vector3{0, 0, 0}));
    EXPECT_EQ(angle, 0.0f);
    // The identity has no axis either way.
    QuatToAxisAngle(Quat::Identity(), axis, angle, true);
    EXPECT_EQ(angle, 0.0f);
}

TEST(QuatTest, FromVectorsTurnsOneDirectionIntoTheOther) {
    struct Case {
        Vector3 from;
        Vector3 to;
    };
    const Case cases[] = {
        {{1, 0, 0}, {0, 1, 0}},
        {{2, 2, 0}, {0, 0, -5}},
        {{1, 0, 0}, {-1, 0, 0}},  // opposite, e.z = 0: half turn about z
        {{0, 0, 1}, {0, 0, -3}},  // opposite, |e.z| > 0.5
        {{3, 0, 1}, {-3, 0, -1}}, // opposite, 0 < |e.z| <= 0.5
        {{0.3f, -1, 0.2f}, {0.3f, -1, 0.2f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.from.x << " " << c.from.y << " " << c.from.z);
        Quat q;
        QuatFromVectors(q, c.from, c.to);
        EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-6f);
        Vector3 turned;
        QuatRotateVector(turned, q, EstimateNormalize(c.from));
        ExpectVectorNear(turned, EstimateNormalize(c.to), 2e-6f);
    }
    Quat q;
    QuatFromVectors(q, Vector3{1, 0, 0}, Vector3{-1, 0, 0});
    ExpectQuatNear(q, Quat{0, 0, 1, 0}, 0.0f);
    QuatFromVectors(q, Vector3{0.3f, -1, 0.2f}, Vector3{0.6f, -2, 0.4f});
    ExpectQuatNear(q, Quat::Identity(), 1e-6f);
    // A zero vector on either side gives the identity.
    QuatFromVectors(q, Vector3{0, 0, 0}, Vector3{1, 0, 0});
    ExpectQuatNear(q, Quat::Identity(), 0.0f);
    QuatFromVectors(q, Vector3{1, 0, 0}, Vector3{0, 0, 0});
    ExpectQuatNear(q, Quat::Identity(), 0.0f);
}

TEST(QuatTest, SlerpFollowsTheShorterArc) {
    const Quat q0 = QuatAbout(Vector3{0, 0, 1}, 0.2f);
    const Quat q1 = QuatAbout(Vector3{0, 0, 1}, 1.4f);
    Quat out;
    QuatSlerp(out, q0, q1, 0.0f);
    ExpectSameRotation(out, q0, 1e-6f);
    QuatSlerp(out, q0, q1, 1.0f);
    ExpectSameRotation(out, q1, 1e-6f);
    QuatSlerp(out, q0, q1, 0.25f);
    ExpectSameRotation(out, QuatAbout(Vector3{0, 0, 1}, 0.5f), 2e-6f);
    // The far representation of q1 takes the same, shorter path.
    QuatSlerp(out, q0, Quat{-q1.x, -q1.y, -q1.z, -q1.w}, 0.25f);
    ExpectSameRotation(out, QuatAbout(Vector3{0, 0, 1}, 0.5f), 2e-6f);
    // Nearly equal rotations interpolate linearly.
    const Quat near = QuatAbout(Vector3{0, 0, 1}, 0.206f);
    QuatSlerp(out, q0, near, 0.5f);
    ExpectSameRotation(out, QuatAbout(Vector3{0, 0, 1}, 0.203f), 1e-6f);
    // q1 = -q0 is the same rotation: every t gives it.
    const Quat minus{-q0.x, -q0.y, -q0.z, -q0.w};
    for (float t : {0.0f, 0.3f, 1.0f}) {
        QuatSlerp(out, q0, minus, t);
        ExpectSameRotation(out, q0, 0.0f);
    }
}

TEST(QuatTest, RotateTowardsStepsByTheHalfAngle) {
    const Quat from = Quat::Identity();
    const Quat to = QuatAbout(Vector3{1, 0, 0}, 1.0f); // half angle 0.5
    Quat out;
    QuatRotateTowards(out, from, to, 0.1f); // 0.1 of half angle: 0.2 of angle
    ExpectSameRotation(out, QuatAbout(Vector3{1, 0, 0}, 0.2f), 2e-6f);
    QuatRotateTowards(out, from, to, 0.6f);
    ExpectQuatNear(out, to, 0.0f);
    // The nearer representation is reached.
    const Quat far{-to.x, -to.y, -to.z, -to.w};
    QuatRotateTowards(out, from, far, 0.6f);
    ExpectQuatNear(out, to, 0.0f);
    QuatRotateTowards(out, from, far, 0.1f);
    ExpectSameRotation(out, QuatAbout(Vector3{1, 0, 0}, 0.2f), 2e-6f);
    EXPECT_GT(out.w, 0.0f);
}

TEST(QuatTest, RotationVectorsBothWays) {
    Vector3 v;
    QuatToRotationVector(v, Quat::Identity());
    EXPECT_TRUE(v == (Vector3{0, 0, 0}) && v.w == 0.0f);
    Quat q;
    QuatFromRotationVector(q, Vector3{0, 0, 0});
    ExpectQuatNear(q, Quat::Identity(), 0.0f);

    const Vector3 cases[] = {{0, 0, HalfPi}, {0.3f, -0.4f, 1.2f}, {-2.0f, 1.0f, 0.5f}, {1e-3f, 0, 0}};
    for (const Vector3& r : cases) {
        SCOPED_TRACE(::testing::Message() << r.x << " " << r.y << " " << r.z);
        QuatFromRotationVector(q, r);
        ExpectSameRotation(q, QuatAbout(r, Length(r)), 2e-6f);
        QuatToRotationVector(v, q);
        ExpectVectorNear(v, r, 5e-6f);
        // The negated quaternion gives the same vector.
        QuatToRotationVector(v, Quat{-q.x, -q.y, -q.z, -q.w});
        ExpectVectorNear(v, r, 5e-6f);
    }
}

TEST(QuatTest, RotationVectorToMatrixMatchesTheQuaternionOnBothSidesOfTheSeries) {
    const Vector3 cases[] = {
        {0.01f, 0.02f, -0.01f}, {0.3f, 0.1f, -0.2f}, {0.5f, 0.1f, 0.1f}, {1.0f, -2.0f, 0.5f}};
    for (const Vector3& r : cases) {
        SCOPED_TRACE(LengthSquared(r));
        Matrix out;
        out[3] = {7, 8, 9, 0};
        RotationVectorToMatrix(out, r);
        Quat q;
        QuatFromRotationVector(q, r);
        Matrix expected;
        QuatToMatrix(expected, q);
        expected[3] = {7, 8, 9, 1}; // the translation stays
        ExpectMatrixNear(out, expected, 2e-6f);
    }
    Matrix out;
    out[3] = {7, 8, 9, 1};
    RotationVectorToMatrix(out, Vector3{1e-4f, 0, 0});
    ExpectMatrixNear(out, Matrix::Identity(), 0.0f);
}

TEST(QuatTest, UnwrapShiftsWholeTurnsAlongTheReferenceAxis) {
    Vector3 out;
    UnwrapRotationVector(out, Vector3{0, 0, 3}, Vector3{0, 0, -3});
    ExpectVectorNear(out, Vector3{0, 0, 3 - TwoPi}, 1e-5f);
    UnwrapRotationVector(out, Vector3{0, 0, 3}, Vector3{0, 0, -9.5f}); // two turns
    ExpectVectorNear(out, Vector3{0, 0, 3 - 2 * TwoPi}, 1e-5f);
    UnwrapRotationVector(out, Vector3{0, 0, 3}, Vector3{0, 0, 1}); // within pi: unchanged
    ExpectVectorNear(out, Vector3{0, 0, 3}, 0.0f);
    UnwrapRotationVector(out, Vector3{0, 0, 1e-3f}, Vector3{0, 0, -5}); // no usable axis
    ExpectVectorNear(out, Vector3{0, 0, 1e-3f}, 0.0f);
}

TEST(QuatTest, RotateVectorTowardsTurnsByAFractionKeepingLength) {
    Vector3 out;
    RotateVectorTowards(out, Vector3{2, 0, 0}, Vector3{0, 5, 0}, 0.5f);
    ExpectVectorNear(out, Vector3{std::sqrt(2.0f), std::sqrt(2.0f), 0}, 2e-6f);
    RotateVectorTowards(out, Vector3{2, 0, 0}, Vector3{0, 5, 0}, 3.0f); // clamped to 1
    ExpectVectorNear(out, Vector3{0, 2, 0}, 2e-6f);
    RotateVectorTowards(out, Vector3{2, 0, 0}, Vector3{0, 5, 0}, -1.0f); // clamped to 0
    ExpectVectorNear(out, Vector3{2, 0, 0}, 2e-6f);
    RotateVectorTowards(out, Vector3{0, 0, 0}, Vector3{0, 5, 0}, 0.5f);
    ExpectVectorNear(out, Vector3{0, 0, 0}, 0.0f);
}

} // namespace
} // namespace qel
