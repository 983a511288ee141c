// Point, line, segment and plane queries over Vector3 values. Each returns its result through its return
// value and output arguments; none reports an error or allocates. Degenerate input (a zero-length line
// or segment, parallel lines) takes the documented fallback.
#pragma once

#include "engine/core/math/Vector3.h"

namespace qel {

// Projects p onto the line through a and b: t = ((p - a) . d) / (d . d), d = b - a (0 when a = b),
// out = a + t d. With clamp, t is limited to [0, 1] (a NaN t counts as 0) and out to the segment.
// Returns t.
float ProjectPointOnLine(Vector3& out, const Vector3& a, const Vector3& b, const Vector3& p, bool clamp);
// out = a + s (b - a) with s = ((p - a) . (b - a)) / |b - a|^2, not limited to the segment; a when a = b.
void ProjectPointOnLineUnclamped(Vector3& out, const Vector3& a, const Vector3& b, const Vector3& p);
// p moved onto the plane n . x = d (n a unit normal).
void ProjectPointOnPlane(Vector3& out, const Vector3& n, float d, const Vector3& p);
// q moved onto the plane of the triangle p0, p1, p2.
void ProjectPointOnTrianglePlane(Vector3& out, const Vector3& p0, const Vector3& p1, const Vector3& p2,
                                 const Vector3& q);
// Distance from p to the segment start-end.
float DistancePointToSegment(const Vector3& start, const Vector3& end, const Vector3& p);
// The closest points of segments p0-p1 and q0-q1 (written to the outputs that are not null) and their
// distance. Nearly parallel segments are measured from p0.
float ClosestPointsSegmentSegment(const Vector3& p0, const Vector3& p1, const Vector3& q0, const Vector3& q1,
                                  Vector3* outOnFirst, Vector3* outOnSecond);
// The same for a ray (unit direction) and a segment: the ray is cut at the distance of the segment's far
// end.
float ClosestPointsRaySegment(const Vector3& origin, const Vector3& direction, const Vector3& q0,
                              const Vector3& q1, Vector3* outOnRay, Vector3* outOnSegment);
// The closest points of the infinite lines through p0, p1 and q0, q1 with their parameters s and t
// (point = p0 + s (p1 - p0), q0 + t (q1 - q0)). False, writing nothing, when either line is degenerate or
// the lines are parallel.
bool ClosestPointsLineLine(const Vector3& p0, const Vector3& p1, const Vector3& q0, const Vector3& q1,
                           Vector3& outOnFirst, Vector3& outOnSecond, float& s, float& t);

} // namespace qel
