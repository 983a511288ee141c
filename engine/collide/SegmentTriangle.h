// The segment-triangle test of the collision scene: whether a segment passes through a triangle, and where.
//
// Both faces count (a segment may come from either side); a segment that touches an edge or a corner hits.
// A segment lying in the triangle's plane does not hit (it has no single crossing point), nor does a
// degenerate triangle. Plain arithmetic; any thread.
#pragma once

#include "engine/core/math/Vector3.h"

namespace qel {

// 1 when the segment from start to end crosses the triangle (a, b, c), with *fraction the crossing's
// place along the segment (0 at start, 1 at end); 0 otherwise, *fraction unchanged.
int SegmentTriangleTest(float* fraction, const Vector3& start, const Vector3& end, const Vector3& a,
                        const Vector3& b, const Vector3& c);

} // namespace qel
