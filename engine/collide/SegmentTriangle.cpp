#include "engine/collide/SegmentTriangle.h"

#include <cmath>

namespace qel {

int SegmentTriangleTest(float* fraction, const Vector3& start, const Vector3& end, const Vector3& a,
                        const Vector3& b, const Vector3& c) {
    // Solved in barycentric form: start + t (end - start) = a + u (b - a) + v (c - a).
    const Vector3 direction = end - start;
    const Vector3 edge1 = b - a;
    const Vector3 edge2 = c - a;
    const Vector3 p = Cross(direction, edge2);
    const float determinant = Dot(edge1, p);
    // Parallel to the plane (or a degenerate triangle): no single crossing point.
    const float scale = Length(edge1) * Length(edge2) * Length(direction);
    if (!(std::fabs(determinant) > 1e-7f * scale)) {
        return 0;
    }
    const float inverse = 1.0f / determinant;
    const Vector3 s = start - a;
    const float u = Dot(s, p) * inverse;
    if (u < 0.0f || u > 1.0f) {
        return 0;
    }
    const Vector3 q = Cross(s, edge1);
    const float v = Dot(direction, q) * inverse;
    if (v < 0.0f || u + v > 1.0f) {
        return 0;
    }
    const float t = Dot(edge2, q) * inverse;
    if (t < 0.0f || t > 1.0f) {
        return 0;
    }
    *fraction = t;
    return 1;
}

} // namespace qel
