#include "engine/core/math/Heading.h"

#include "engine/core/math/MathConstants.h"
#include "engine/core/math/tests/MathTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>

namespace qel {
namespace {

TEST(HeadingTest, HeadingsOfTheAxesAndBack) {
    struct Case {
        Vector3 direction;
        float heading;
    };
    const Case cases[] = {
        {{0, -1, 0}, 0.0f},          {{1, 0, 0}, HalfPi},         {{0, 1, 0}, Pi},
        {{-1, 0, 0}, 3.0f * HalfPi}, {{1, -1, 0}, HalfPi * 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heading);
        EXPECT_NEAR(HeadingFromVector(c.direction), c.heading, 1e-6f);
        // Length and height do not matter.
        EXPECT_NEAR(HeadingFromVector(c.direction * 7.0f + Vector3{0, 0, 3}), c.heading, 1e-6f);
        Vector3 back{5, 5, 5, 42};
        VectorFromHeading(back, c.heading);
        mathtest::ExpectVectorNear(back, EstimateNormalize(c.direction), 1e-6f);
        EXPECT_EQ(back.w, 42.0f);
    }
    EXPECT_EQ(HeadingFromVector(Vector3{0, -1, 0}), 0.0f);
}

TEST(HeadingTest, HeadingsBetweenPointsAndVectors) {
    EXPECT_NEAR(HeadingToPoint(Vector3{1, 1, 0}, Vector3{3, 1, 5}), HalfPi, 1e-6f);
    EXPECT_NEAR(HeadingToPoint(Vector3{1, 1, 0}, Vector3{1, 4, 0}), Pi, 1e-6f);
    // Not wrapped: from 3 pi/2 back to 0 is -3 pi/2.
    EXPECT_NEAR(HeadingBetweenVectors(Vector3{-1, 0, 0}, Vector3{0, -1, 0}), -3.0f * HalfPi, 1e-6f);
    EXPECT_NEAR(HeadingBetweenVectors(Vector3{0, -1, 0}, Vector3{0, 1, 0}), Pi, 1e-6f);
    // Degenerate x-y parts give 0.
    EXPECT_EQ(HeadingBetweenVectors(Vector3{0, 0, 1}, Vector3{1, 0, 0}), 0.0f);
    EXPECT_EQ(HeadingBetweenVectors(Vector3{1, 0, 0}, Vector3{0, 0, 0}), 0.0f);
    EXPECT_EQ(HeadingBetweenVectors(Vector3{INFINITY, 0, 0}, Vector3{0, 1, 0}), 0.0f);
}

TEST(HeadingTest, PitchesAndElevation) {
    struct Case {
        Vector3 direction;
        float pitch;
    };
    const float sixth = Pi / 6.0f;
    const Case cases[] = {
        {{0, 0, 1}, 3.0f * HalfPi},
        {{0, 0, -1}, HalfPi},
        {{1, 0, 0}, 0.0f},
        {{0, std::cos(sixth), std::sin(sixth)}, TwoPi - sixth}, // 30 degrees up
        {{std::cos(sixth), 0, -std::sin(sixth)}, sixth},        // 30 degrees down
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pitch);
        EXPECT_NEAR(PitchFromVector(c.direction), c.pitch, 2e-6f);
        EXPECT_NEAR(PitchToPoint(Vector3{1, 2, 3}, Vector3{1, 2, 3} + c.direction * 4.0f), c.pitch, 2e-6f);
    }
    EXPECT_NEAR(ElevationAngle(Vector3{1, 1, 1}, Vector3{4, 5, 6}), std::atan(1.0f), 1e-6f);
    EXPECT_NEAR(ElevationAngle(Vector3{0, 0, 2}, Vector3{0, 3, 2 - std::sqrt(3.0f)}), -sixth, 1e-6f);
    EXPECT_EQ(ElevationAngle(Vector3{1, 1, 1}, Vector3{1, 1, 9}), 0.0f); // straight up: r = 0
}

} // namespace
} // namespace qel
