#include "engine/core/math/Angle.h"

#include "engine/core/math/MathConstants.h"
#include "engine/core/math/tests/MathTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace qel {
namespace {

TEST(AngleTest, WrapsIntoTheirRanges) {
    struct Case {
        float angle;
        float twoPi; // WrapAngleTwoPi
        float pi;    // WrapAnglePi
    };
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f},
        {Pi, Pi, Pi},
        {-Pi, Pi, Pi}, // -pi wraps to +pi, the closed end of (-pi, pi]
        {-HalfPi, 3.0f * HalfPi, -HalfPi},
        {5.0f * Pi, Pi, Pi},
        {7.5f, 7.5f - TwoPi, 7.5f - TwoPi},
        {-7.5f, 2.0f * TwoPi - 7.5f, TwoPi - 7.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        EXPECT_NEAR(WrapAngleTwoPi(c.angle), c.twoPi, 2e-6f);
        EXPECT_NEAR(WrapAnglePi(c.angle), c.pi, 2e-6f);
    }
    EXPECT_EQ(WrapAnglePi(Pi), Pi);
    EXPECT_EQ(WrapAnglePi(-Pi), Pi);
}

TEST(AngleTest, DifferenceTakesTheShorterTurn) {
    EXPECT_NEAR(AngleDifference(0.1f, TwoPi - 0.1f), -0.2f, 1e-6f);
    EXPECT_NEAR(AngleDifference(TwoPi - 0.1f, 0.1f), 0.2f, 1e-6f);
    EXPECT_NEAR(AngleDifference(1.0f, 2.5f), 1.5f, 1e-6f);
    EXPECT_NEAR(AngleDifference(0.0f, 4.0f), 4.0f - TwoPi, 1e-6f);
}

TEST(AngleTest, ApproachStepsAlongTheShorterTurnOrLands) {
    struct Case {
        float current;
        float target;
        float step;
        float expected;
    };
    const Case cases[] = {
        {0.1f, TwoPi - 0.1f, 0.05f, 0.05f},       // backward through 0
        {0.1f, TwoPi - 0.1f, 1.0f, TwoPi - 0.1f}, // within step: the target itself
        {0.05f, TwoPi - 0.1f, 0.1f, TwoPi - 0.05f},
        {1.0f, 2.0f, 0.25f, 1.25f},
        {-1.0f, -1.0f, 0.25f, -1.0f}, // no difference: the target as given
        {7.0f, 1.0f, 0.1f, 7.1f - TwoPi},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current);
        float current = c.current;
        ApproachAngle(current, c.target, c.step);
        EXPECT_NEAR(current, c.expected, 2e-6f);
    }
    float exact = 0.1f;
    ApproachAngle(exact, -0.2f, 1.0f);
    EXPECT_EQ(exact, -0.2f);
}

TEST(AngleTest, ArcMembership) {
    struct Case {
        float start;
        float end;
        float a;
        bool inside;
    };
    const Case cases[] = {
        {3.0f * HalfPi, HalfPi, 0.0f, true}, // the arc passes 0
        {HalfPi, 3.0f * HalfPi, 0.0f, false}, {HalfPi, 3.0f * HalfPi, Pi, true},
        {3.0f * HalfPi, HalfPi, Pi, false},   {-HalfPi, HalfPi, 0.1f, true}, // -pi/2 wraps to 3 pi/2
        {1.0f, 2.0f, 1.5f + TwoPi, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.start << " " << c.end << " " << c.a);
        EXPECT_EQ(IsAngleInArc(c.start, c.end, c.a), c.inside);
    }
}

TEST(AngleTest, AnglesBetweenVectors) {
    struct Case {
        Vector3 a;
        Vector3 b;
        float expected;
    };
    const Case cases[] = {
        {{1, 0, 0}, {5, 0, 0}, 0.0f},
        {{1, 0, 0}, {-2, 0, 0}, Pi},
        {{1, 0, 0}, {0, 0, 3}, HalfPi},
        {{1, 1, 0}, {0, 1, 0}, HalfPi * 0.5f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(AngleBetweenVectors(c.a, c.b), c.expected, 1e-6f);
    }
    float out = -1.0f;
    ASSERT_TRUE(AngleBetweenVectorsXY(out, Vector3{1, 0, 7}, Vector3{0, -2, -3}));
    EXPECT_NEAR(out, HalfPi, 1e-6f);
    ASSERT_TRUE(AngleBetweenVectorsXY(out, Vector3{2, 0, 0}, Vector3{-3, 0, 5}));
    EXPECT_EQ(out, Pi);
    ASSERT_TRUE(AngleBetweenVectorsXY(out, Vector3{1, 1, 0}, Vector3{0, 1, 5}));
    EXPECT_NEAR(out, HalfPi * 0.5f, 1e-6f);

    // An x-y part without a usable length leaves out untouched.
    const float inf = std::numeric_limits<float>::infinity();
    const Vector3 unusable[] = {{0, 0, 1}, {1e-20f, 0, 0}, {inf, 0, 0}, {std::nanf(""), 1, 0}};
    for (const Vector3& v : unusable) {
        out = -1.0f;
        EXPECT_FALSE(AngleBetweenVectorsXY(out, v, Vector3{1, 0, 0}));
        EXPECT_FALSE(AngleBetweenVectorsXY(out, Vector3{1, 0, 0}, v));
        EXPECT_EQ(out, -1.0f);
    }
}

TEST(AngleTest, RotateVectorAboutZAndX) {
    Vector3 out;
    RotateVectorZ(out, Vector3{1, 0, 2, 9}, HalfPi);
    mathtest::ExpectVectorNear(out, Vector3{0, 1, 2}, 1e-6f);
    EXPECT_EQ(out.w, 9.0f);
    RotateVectorZ(out, Vector3{0, 1, 0}, HalfPi);
    mathtest::ExpectVectorNear(out, Vector3{-1, 0, 0}, 1e-6f);
    RotateVectorX(out, Vector3{3, 1, 0, 9}, HalfPi);
    mathtest::ExpectVectorNear(out, Vector3{3, 0, 1}, 1e-6f);
    EXPECT_EQ(out.w, 9.0f);
    RotateVectorX(out, Vector3{0, 0, 1}, HalfPi);
    mathtest::ExpectVectorNear(out, Vector3{0, -1, 0}, 1e-6f);
}

} // namespace
} // namespace qel
