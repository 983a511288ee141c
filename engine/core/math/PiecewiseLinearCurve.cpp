#include "engine/core/math/PiecewiseLinearCurve.h"

namespace qel {

namespace {

// The y of the first segment holding x, searched from the start; found is false when none holds it.
float CurveInterpolate(const PiecewiseLinearCurve::Point* points, int32_t count, float x, bool& found) {
    for (int32_t i = 1; i < count; ++i) {
        const PiecewiseLinearCurve::Point& p0 = points[i - 1];
        const PiecewiseLinearCurve::Point& p1 = points[i];
        if (p0.x <= x && x < p1.x) {
            found = true;
            return p0.y + (p1.y - p0.y) * ((x - p0.x) / (p1.x - p0.x));
        }
    }
    found = false;
    return 0.0f;
}

} // namespace

float PiecewiseLinearCurve::Evaluate(float x) const {
    if (m_pointCount <= 1) {
        return 0.0f;
    }
    if (!(x >= m_xMin)) {
        return m_points[0].y;
    }
    if (x >= m_xMax) {
        return m_points[m_pointCount - 1].y;
    }
    bool found;
    return CurveInterpolate(m_points, m_pointCount, x, found);
}

float EvaluateCurveNormalized(float value, float min, float max, float low, float high,
                              const PiecewiseLinearCurve::Point* points, int32_t count) {
    if (count <= 1) {
        return 0.0f;
    }
    if (!(value >= min)) {
        return low + (high - low) * points[0].y;
    }
    if (value >= max) {
        return low + (high - low) * points[count - 1].y;
    }
    const float f = (value - min) / (max - min);
    bool found;
    const float y = CurveInterpolate(points, count, f, found);
    return found ? low + (high - low) * y : 0.0f;
}

} // namespace qel
