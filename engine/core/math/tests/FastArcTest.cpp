#include "engine/core/math/FastArc.h"

#include "engine/core/math/MathConstants.h"

#include <cmath>
#include <gtest/gtest.h>

namespace qel {
namespace {

TEST(FastArcTest, EndPointsAndMiddleAreExact) {
    EXPECT_EQ(FastACos(1.0f), 0.0f);
    EXPECT_EQ(FastACos(0.0f), 1.57079625f);
    EXPECT_EQ(FastACos(-1.0f), Pi);
    EXPECT_EQ(FastASin(1.0f), HalfPi);
    EXPECT_EQ(FastASin(-1.0f), -HalfPi);
    // Beyond [-1, 1] the root term is 0: the end-point values, not a NaN.
    EXPECT_EQ(FastACos(1.5f), 0.0f);
    EXPECT_EQ(FastACos(-1.5f), Pi);
    EXPECT_EQ(FastASin(2.0f), HalfPi);
}

TEST(FastArcTest, FollowsTheLibraryArcFunctionsAcrossTheRange) {
    for (int i = -1000; i <= 1000; ++i) {
        const float x = static_cast<float>(i) / 1000.0f;
        SCOPED_TRACE(x);
        EXPECT_NEAR(FastACos(x), std::acos(static_cast<double>(x)), 5e-7);
        EXPECT_NEAR(FastASin(x), std::asin(static_cast<double>(x)), 5e-7);
    }
}

} // namespace
} // namespace qel
