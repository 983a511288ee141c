// Piecewise-linear curves: a record of points in increasing x evaluated by linear interpolation, and the
// normalised form that maps a value range onto a curve over [0, 1] and rescales the result.
// The record does not own its points; evaluation reads them only and never fails (fewer than two points,
// or an x that no segment holds, give 0).
#pragma once

#include <cstdint>

namespace qel {

struct PiecewiseLinearCurve {
    struct Point {
        float x;
        float y;
    };

    // The first point's y below x min (or for a NaN), the last point's y at or above x max, else the
    // interpolation of the first segment [x(i-1), x(i)) that holds x.
    float Evaluate(float x) const;

    float m_xMin = 0.0f;
    float m_xMax = 0.0f;
    int32_t m_pointCount = 0;
    const Point* m_points = nullptr;
};

// Maps value from [min, max] to f in [0, 1], evaluates the points at f and returns low + (high - low) * y;
// below min (or NaN) the first point's y and at or above max the last point's y are used.
float EvaluateCurveNormalized(float value, float min, float max, float low, float high,
                              const PiecewiseLinearCurve::Point* points, int32_t count);

} // namespace qel
