#include "engine/core/math/Vector3.h"

#include <cmath>
#include <gtest/gtest.h>

namespace qel {
namespace {

TEST(Vector3Test, EqualityIgnoresTheFourthLane) {
    EXPECT_TRUE((Vector3{1, 2, 3, 4}) == (Vector3{1, 2, 3, -9}));
    EXPECT_FALSE((Vector3{1, 2, 3, 4}) == (Vector3{1, 2, 3.5f, 4}));
    EXPECT_FALSE((Vector3{0, 2, 3}) == (Vector3{-1, 2, 3}));
    const Vector3 a[2] = {{1, 2, 3, 0}, {4, 5, 6, 0}};
    const Vector3 b[2] = {{1, 2, 3, 7}, {4, 5, 6, 8}};
    const Vector3 c[2] = {{1, 2, 3, 0}, {4, 5, 6.5f, 0}};
    const Vector3 d[2] = {{1, 2.5f, 3, 0}, {4, 5, 6, 0}};
    EXPECT_TRUE(EqualVector3Pairs(a, b));
    EXPECT_FALSE(EqualVector3Pairs(a, c));
    EXPECT_FALSE(EqualVector3Pairs(a, d));
}

TEST(Vector3Test, ProductsAndNormalising) {
    // Right-handed: x cross y = z, and so on around.
    EXPECT_TRUE(Cross(Vector3{1, 0, 0}, Vector3{0, 1, 0}) == (Vector3{0, 0, 1}));
    EXPECT_TRUE(Cross(Vector3{0, 1, 0}, Vector3{0, 0, 1}) == (Vector3{1, 0, 0}));
    EXPECT_TRUE(Cross(Vector3{0, 0, 1}, Vector3{1, 0, 0}) == (Vector3{0, 1, 0}));
    EXPECT_EQ(Dot(Vector3{1, 2, 3, 100}, Vector3{4, -5, 6, 100}), 12.0f);
    const Vector3 n = EstimateNormalize(Vector3{3, 0, -4, 9});
    EXPECT_NEAR(n.x, 0.6f, 1e-6f);
    EXPECT_NEAR(n.z, -0.8f, 1e-6f);
    EXPECT_EQ(n.w, 0.0f);
    // A zero vector is not guarded.
    EXPECT_FALSE(std::isfinite(EstimateNormalize(Vector3{0, 0, 0}).x));
}

} // namespace
} // namespace qel
