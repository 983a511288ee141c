#include "engine/core/math/PiecewiseLinearCurve.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace qel {
namespace {

constexpr float kCurveNaN = std::numeric_limits<float>::quiet_NaN();

TEST(PiecewiseLinearCurveTest, NormalizedCurveMapsValuesIntoTheOutputRange) {
    const PiecewiseLinearCurve::Point line[] = {{0.0f, 0.0f}, {1.0f, 1.0f}};
    const PiecewiseLinearCurve::Point bent[] = {{0.0f, 0.0f}, {0.5f, 1.0f}, {1.0f, 0.5f}};
    const PiecewiseLinearCurve::Point lateStart[] = {{0.2f, 0.4f}, {1.0f, 1.0f}};
    struct Case {
        const char* what;
        const PiecewiseLinearCurve::Point* points;
        int32_t count;
        float value;
        float expected;
    };
    const Case cases[] = {
        {"middle", line, 2, 15.0f, 150.0f},
        {"below min", line, 2, 5.0f, 100.0f},
        {"above max", line, 2, 25.0f, 200.0f},
        {"at max", line, 2, 20.0f, 200.0f},
        {"NaN takes the low end", line, 2, kCurveNaN, 100.0f},
        {"second segment", bent, 3, 17.5f, 175.0f},
        {"no segment holds f", lateStart, 2, 11.0f, 0.0f},
        {"one point", line, 1, 15.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FLOAT_EQ(EvaluateCurveNormalized(c.value, 10.0f, 20.0f, 100.0f, 200.0f, c.points, c.count),
                        c.expected);
    }
}

TEST(PiecewiseLinearCurveTest, EvaluateInterpolatesInsideAndClampsOutside) {
    const PiecewiseLinearCurve::Point points[] = {{1.0f, 10.0f}, {3.0f, 30.0f}, {5.0f, -10.0f}};
    PiecewiseLinearCurve curve;
    curve.m_xMin = 0.0f;
    curve.m_xMax = 5.0f;
    curve.m_pointCount = 3;
    curve.m_points = points;
    struct Case {
        float x;
        float expected;
    };
    const Case cases[] = {
        {-1.0f, 10.0f},                                   // below x min: the first y
        {kCurveNaN, 10.0f},                               // NaN counts as below
        {5.0f, -10.0f},                                   // at x max: the last y
        {7.0f, -10.0f},     {2.0f, 20.0f}, {3.0f, 30.0f}, // a point starts its segment
        {4.5f, 0.0f},       {0.5f, 0.0f},                 // inside [x min, x max) but before the first point
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_FLOAT_EQ(curve.Evaluate(c.x), c.expected);
    }
    curve.m_pointCount = 1;
    EXPECT_EQ(curve.Evaluate(2.0f), 0.0f);
}

} // namespace
} // namespace qel
