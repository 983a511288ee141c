#include "engine/collide/SegmentTriangle.h"

#include <gtest/gtest.h>

namespace qel {
namespace {

struct SegmentCase {
    const char* what;
    Vector3 start;
    Vector3 end;
    int hit;
    float fraction;
};

// The triangle (0,0,0), (10,0,0), (0,0,10) in the plane y = 0.
TEST(SegmentTriangleTest, HitsFromEitherSideAndOnEdgesButNotBesideOrInThePlane) {
    const Vector3 a{0, 0, 0}, b{10, 0, 0}, c{0, 0, 10};
    const SegmentCase cases[] = {
        {"through the middle from the front", {2, -4, 2}, {2, 4, 2}, 1, 0.5f},
        {"through the middle from the back", {2, 6, 2}, {2, -2, 2}, 1, 0.75f},
        {"on the long edge", {5, -1, 5}, {5, 1, 5}, 1, 0.5f},
        {"at a corner", {0, -1, 0}, {0, 3, 0}, 1, 0.25f},
        {"ending on the plane", {1, -2, 1}, {1, 0, 1}, 1, 1.0f},
        {"beside the long edge", {6, -1, 6}, {6, 1, 6}, 0, -1.0f},
        {"stopping short of the plane", {1, -3, 1}, {1, -1, 1}, 0, -1.0f},
        {"lying in the plane", {-1, 0, 1}, {11, 0, 1}, 0, -1.0f},
        {"zero length", {1, 0, 1}, {1, 0, 1}, 0, -1.0f},
    };
    for (const SegmentCase& c0 : cases) {
        float fraction = -1.0f;
        EXPECT_EQ(SegmentTriangleTest(&fraction, c0.start, c0.end, a, b, c), c0.hit) << c0.what;
        EXPECT_FLOAT_EQ(fraction, c0.fraction) << c0.what;
    }
}

TEST(SegmentTriangleTest, DegenerateTriangleNeverHits) {
    float fraction = -1.0f;
    EXPECT_EQ(SegmentTriangleTest(&fraction, {1, -1, 0}, {1, 1, 0}, {0, 0, 0}, {2, 0, 0}, {4, 0, 0}), 0);
}

} // namespace
} // namespace qel
