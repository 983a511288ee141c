#include "engine/core/math/Polynomial.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace qel {
namespace {

TEST(PolynomialTest, QuadraticRoots) {
    struct Case {
        float a, b, c;
        int count;
        float root1, root2;
    };
    const Case cases[] = {
        {1, -3, 2, 2, 2, 1},
        {2, 0, -8, 2, -2, 2},                  // b = 0 counts as positive
        {1, -2, 1, 2, 1, 1},                   // a double root, written twice
        {1, 0, 1, 0, 0, 0},                    // no real roots
        {3, 0, 0, 1, 0, 0},                    // q = 0
        {0, 2, -4, 1, 2, 0},                   // linear
        {0, 0, 5, 0, 0, 0},                    // no equation left
        {0, 0, 0, 1, 0, 0},                    // everything is a root: 0 is reported
        {1e-3f, 1, 1, 2, -999.0f, -1.001002f}, // no cancellation on the small root
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a << " " << c.b << " " << c.c);
        float r1 = 77.0f;
        float r2 = 77.0f;
        ASSERT_EQ(SolveQuadratic(c.a, c.b, c.c, r1, r2), c.count);
        if (c.count >= 1) {
            EXPECT_NEAR(r1, c.root1, 1e-4f * std::max(1.0f, std::fabs(c.root1)));
        }
        if (c.count == 2) {
            EXPECT_NEAR(r2, c.root2, 1e-6f * std::max(1.0f, std::fabs(c.root2)));
        } else {
            EXPECT_EQ(r2, 77.0f);
        }
    }
}

TEST(PolynomialTest, CubicRoots) {
    struct Case {
        float a, b, c, d;
        std::vector<float> roots; // sorted
    };
    const std::vector<Case> cases = {
        {1, -6, 11, -6, {1, 2, 3}}, {1, 0, 0, -8, {2}},    {2, -12, 22, -12, {1, 2, 3}}, // scaled by a
        {1, 0, -3, 2, {-2, 1, 1}},                         // double root: discriminant 0
        {1, 0, 0, 0, {0, 0, 0}},                           // triple root
        {1, 1, 1, 1, {-1}},                                // one real root and a complex pair
        {-1, 0, 0, -27, {-3}},      {0, 1, -3, 2, {1, 2}}, // not a cubic: the quadratic's roots
        {0, 1, 0, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a << " " << c.b << " " << c.c << " " << c.d);
        float roots[3] = {77, 77, 77};
        const int count = SolveCubic(roots, c.a, c.b, c.c, c.d);
        ASSERT_EQ(count, static_cast<int>(c.roots.size()));
        std::vector<float> found(roots, roots + count);
        std::sort(found.begin(), found.end());
        for (int i = 0; i < count; ++i) {
            EXPECT_NEAR(found[i], c.roots[i], 2e-5f);
        }
    }
}

} // namespace
} // namespace qel
