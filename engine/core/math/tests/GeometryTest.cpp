#include "engine/core/math/Geometry.h"

#include "engine/core/math/tests/MathTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>

namespace qel {
namespace {

using mathtest::ExpectVectorNear;

TEST(GeometryTest, ProjectPointOnLine) {
    struct Case {
        const char* what;
        Vector3 a;
        Vector3 b;
        Vector3 p;
        bool clamp;
        float t;
        Vector3 out;
    };
    const Case cases[] = {
        {"inside", {0, 0, 0}, {4, 0, 0}, {1, 3, 0}, true, 0.25f, {1, 0, 0}},
        {"beyond b, clamped", {0, 0, 0}, {4, 0, 0}, {9, 1, 0}, true, 1.0f, {4, 0, 0}},
        {"beyond b, free", {0, 0, 0}, {4, 0, 0}, {9, 1, 0}, false, 2.25f, {9, 0, 0}},
        {"before a, clamped", {1, 1, 1}, {1, 1, 3}, {0, 0, -5}, true, 0.0f, {1, 1, 1}},
        {"before a, free", {1, 1, 1}, {1, 1, 3}, {0, 0, -5}, false, -3.0f, {1, 1, -5}},
        {"a = b", {2, 2, 2}, {2, 2, 2}, {5, 0, 0}, false, 0.0f, {2, 2, 2}},
        {"a = b, clamped", {2, 2, 2}, {2, 2, 2}, {5, 0, 0}, true, 0.0f, {2, 2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Vector3 out{-7, -7, -7};
        EXPECT_FLOAT_EQ(ProjectPointOnLine(out, c.a, c.b, c.p, c.clamp), c.t);
        ExpectVectorNear(out, c.out, 1e-6f);
    }
}

TEST(GeometryTest, ProjectPointOnPlanes) {
    Vector3 out;
    // The plane z = 2.
    ProjectPointOnPlane(out, Vector3{0, 0, 1}, 2.0f, Vector3{3, 4, 10});
    ExpectVectorNear(out, Vector3{3, 4, 2}, 0.0f);
    ProjectPointOnPlane(out, Vector3{0, 0, -1}, -2.0f, Vector3{3, 4, -1});
    ExpectVectorNear(out, Vector3{3, 4, 2}, 0.0f);
    // The triangle lies in x + y = 2 (either winding).
    const Vector3 p0{2, 0, 0};
    const Vector3 p1{0, 2, 0};
    const Vector3 p2{1, 1, 5};
    ProjectPointOnTrianglePlane(out, p0, p1, p2, Vector3{3, 3, 7});
    ExpectVectorNear(out, Vector3{1, 1, 7}, 2e-6f);
    ProjectPointOnTrianglePlane(out, p0, p2, p1, Vector3{0, 0, -1});
    ExpectVectorNear(out, Vector3{1, 1, -1}, 2e-6f);
}

TEST(GeometryTest, DistancePointToSegmentMeasuresToTheNearestPart) {
    struct Case {
        Vector3 p;
        float distance;
    };
    const Case cases[] = {
        {{2, 3, 0}, 3.0f},  // beside the middle
        {{7, 4, 0}, 5.0f},  // beyond the end: to the end (4, 0, 0)
        {{-3, 0, 4}, 5.0f}, // before the start
        {{4, 0, 0}, 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(DistancePointToSegment(Vector3{0, 0, 0}, Vector3{4, 0, 0}, c.p), c.distance);
    }
    EXPECT_FLOAT_EQ(DistancePointToSegment(Vector3{1, 1, 1}, Vector3{1, 1, 1}, Vector3{1, 4, 5}), 5.0f);
}

TEST(GeometryTest, ClosestPointsOfSegments) {
    struct Case {
        const char* what;
        Vector3 p0, p1, q0, q1;
        float distance;
        Vector3 onFirst, onSecond;
    };
    const Case cases[] = {
        {"crossing", {-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, 0.0f, {0, 0, 0}, {0, 0, 0}},
        {"skew", {-1, 0, 0}, {1, 0, 0}, {0.5f, -1, 2}, {0.5f, 1, 2}, 2.0f, {0.5f, 0, 0}, {0.5f, 0, 2}},
        {"parallel", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, 1.0f, {0, 0, 0}, {0, 1, 0}},
        {"parallel, apart", {0, 0, 0}, {1, 0, 0}, {3, 0, 0}, {5, 0, 0}, 2.0f, {1, 0, 0}, {3, 0, 0}},
        {"end to end", {0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {2, 5, 0}, std::sqrt(2.0f), {1, 0, 0}, {2, 1, 0}},
        {"past the far end",
         {0, 0, 0},
         {0, 0, 1},
         {-1, 5, 3},
         {1, 5, 3},
         std::sqrt(29.0f),
         {0, 0, 1},
         {0, 5, 3}},
        {"point segment", {2, 0, 0}, {2, 0, 0}, {0, -1, 0}, {0, 1, 0}, 2.0f, {2, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Vector3 onFirst;
        Vector3 onSecond;
        EXPECT_NEAR(ClosestPointsSegmentSegment(c.p0, c.p1, c.q0, c.q1, &onFirst, &onSecond), c.distance,
                    1e-5f);
        ExpectVectorNear(onFirst, c.onFirst, 1e-5f);
        ExpectVectorNear(onSecond, c.onSecond, 1e-5f);
        // Outputs are optional.
        EXPECT_NEAR(ClosestPointsSegmentSegment(c.p0, c.p1, c.q0, c.q1, nullptr, nullptr), c.distance, 1e-5f);
    }
}

TEST(GeometryTest, ClosestPointsOfARayAndASegment) {
    Vector3 onRay;
    Vector3 onSegment;
    // The segment crosses the ray's path far ahead.
    EXPECT_NEAR(ClosestPointsRaySegment(Vector3{0, 0, 0}, Vector3{1, 0, 0}, Vector3{10, -1, 1},
                                        Vector3{10, 1, 1}, &onRay, &onSegment),
                1.0f, 1e-5f);
    ExpectVectorNear(onRay, Vector3{10, 0, 0}, 1e-5f);
    ExpectVectorNear(onSegment, Vector3{10, 0, 1}, 1e-5f);
    // Behind the origin the ray's start is closest.
    EXPECT_NEAR(ClosestPointsRaySegment(Vector3{0, 0, 0}, Vector3{1, 0, 0}, Vector3{-3, -1, 0},
                                        Vector3{-3, 1, 0}, &onRay, nullptr),
                3.0f, 1e-5f);
    ExpectVectorNear(onRay, Vector3{0, 0, 0}, 1e-5f);
}

TEST(GeometryTest, ClosestPointsOfLines) {
    Vector3 onFirst;
    Vector3 onSecond;
    float s = 0.0f;
    float t = 0.0f;
    // Unclamped: the closest points lie outside both given segments.
    ASSERT_TRUE(ClosestPointsLineLine(Vector3{0, 0, 0}, Vector3{1, 0, 0}, Vector3{5, 1, 2}, Vector3{5, 2, 2},
                                      onFirst, onSecond, s, t));
    EXPECT_NEAR(s, 5.0f, 1e-5f);
    EXPECT_NEAR(t, -1.0f, 1e-5f);
    ExpectVectorNear(onFirst, Vector3{5, 0, 0}, 1e-5f);
    ExpectVectorNear(onSecond, Vector3{5, 0, 2}, 1e-5f);

    // Parallel or degenerate lines write nothing.
    struct Case {
        const char* what;
        Vector3 p0, p1, q0, q1;
    };
    const Case cases[] = {
        {"parallel", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 1, 0}},
        {"first degenerate", {1, 1, 1}, {1, 1, 1}, {0, 1, 0}, {2, 1, 0}},
        {"second degenerate", {0, 0, 0}, {1, 0, 0}, {3, 3, 3}, {3, 3, 3.000001f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Vector3 a{9, 9, 9};
        Vector3 b{9, 9, 9};
        float ps = 9.0f;
        float pt = 9.0f;
        EXPECT_FALSE(ClosestPointsLineLine(c.p0, c.p1, c.q0, c.q1, a, b, ps, pt));
        EXPECT_TRUE(a == (Vector3{9, 9, 9}) && b == (Vector3{9, 9, 9}) && ps == 9.0f && pt == 9.0f);
    }
}

} // namespace
} // namespace qel
