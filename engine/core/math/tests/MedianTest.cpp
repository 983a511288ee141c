#include "engine/core/math/Median.h"

#include <gtest/gtest.h>

namespace qel {
namespace {

TEST(MedianTest, BisectsTowardTheMedian) {
    // Tries 22, 11.5, 6.25, 3.625 and 2.3125 (all five steps) and returns the next guess.
    const float skewed[] = {1.0f, 2.0f, 3.0f, 4.0f, 100.0f};
    EXPECT_EQ(EstimateMedian(skewed, 5, 22.0f, 1.0f, 100.0f, 1, 5), 2.96875f);
    // Fewer steps stop earlier on the same path.
    EXPECT_EQ(EstimateMedian(skewed, 5, 22.0f, 1.0f, 100.0f, 1, 2), 6.25f);
    EXPECT_EQ(EstimateMedian(skewed, 5, 22.0f, 1.0f, 100.0f, 1, 0), 22.0f);
}

TEST(MedianTest, ReturnsAGuessThatBalancesTheValues) {
    // Equal values count nothing: 3 balances {1, 3, 5}.
    const float values[] = {1.0f, 3.0f, 5.0f};
    EXPECT_EQ(EstimateMedian(values, 3, 3.0f, 1.0f, 5.0f, 1, 5), 3.0f);
    // A wider tolerance accepts an imbalance below it: 2 has one value below and two above.
    EXPECT_EQ(EstimateMedian(values, 3, 2.0f, 1.0f, 5.0f, 2, 5), 2.0f);
    // With tolerance 1 the same guess moves up: low = 2, next guess 3.5 has two below, one above.
    EXPECT_EQ(EstimateMedian(values, 3, 2.0f, 1.0f, 5.0f, 1, 1), 3.5f);
}

} // namespace
} // namespace qel
