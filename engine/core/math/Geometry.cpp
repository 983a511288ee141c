#include "engine/core/math/Geometry.h"

#include <cmath>

namespace qel {

namespace {

constexpr float kGeometryTolerance = 1e-5f;

bool GeometryIsTiny(const Vector3& v) {
    return std::fabs(v.x) < kGeometryTolerance && std::fabs(v.y) < kGeometryTolerance &&
           std::fabs(v.z) < kGeometryTolerance;
}

} // namespace

float ProjectPointOnLine(Vector3& out, const Vector3& a, const Vector3& b, const Vector3& p, bool clamp) {
    const Vector3 d = b - a;
    const float dd = Dot(d, d);
    const float t = dd == 0.0f ? 0.0f : (Dot(p, d) - Dot(a, d)) / dd;
    if (clamp) {
        if (!(t > 0.0f)) {
            out = a;
            return 0.0f;
        }
        if (t >= 1.0f) {
            out = b;
            return 1.0f;
        }
    }
    out = a + d * t;
    return t;
}

void ProjectPointOnLineUnclamped(Vector3& out, const Vector3& a, const Vector3& b, const Vector3& p) {
    const Vector3 d = b - a;
    const float dd = Dot(d, d);
    const float s = Dot(p - a, d);
    out = a + d * (dd == 0.0f ? s : s / dd);
}

void ProjectPointOnPlane(Vector3& out, const Vector3& n, float d, const Vector3& p) {
    out = p - n * (Dot(n, p) - d);
}

void ProjectPointOnTrianglePlane(Vector3& out, const Vector3& p0, const Vector3& p1, const Vector3& p2,
                                 const Vector3& q) {
    const Vector3 n = EstimateNormalize(Cross(p2 - p1, p1 - p0));
    out = q - n * Dot(q - p0, n);
}

float DistancePointToSegment(const Vector3& start, const Vector3& end, const Vector3& p) {
    const Vector3 d = end - start;
    const float dd = Dot(d, d);
    Vector3 closest = start;
    if (dd != 0.0f) {
        const float t = (Dot(p, d) - Dot(start, d)) / dd;
        if (t > 0.0f) {
            closest = t >= 1.0f ? end : start + d * t;
        }
    }
    return Length(p - closest);
}

float ClosestPointsSegmentSegment(const Vector3& p0, const Vector3& p1, const Vector3& q0, const Vector3& q1,
                                  Vector3* outOnFirst, Vector3* outOnSecond) {
    const Vector3 u = p1 - p0;
    const Vector3 v = q1 - q0;
    const Vector3 w = p0 - q0;
    const float a = Dot(u, u);
    const float b = Dot(u, v);
    const float c = Dot(v, v);
    const float d = Dot(u, w);
    const float e = Dot(v, w);
    const float D = a * c - b * b;
    float sN;
    float sD;
    float tN;
    float tD;
    if (D < kGeometryTolerance) {
        // Nearly parallel: measure from p0.
        sN = 0.0f;
        sD = 1.0f;
        tN = e;
        tD = c;
    } else {
        sN = b * e - c * d;
        tN = a * e - b * d;
        sD = D;
        tD = D;
        if (sN < 0.0f) {
            sN = 0.0f;
            tN = e;
            tD = c;
        } else if (sN > sD) {
            sN = sD;
            tN = e + b;
            tD = c;
        }
    }
    if (tN < 0.0f) {
        tN = 0.0f;
        if (-d < 0.0f) {
            sN = 0.0f;
        } else if (-d > a) {
            sN = sD;
        } else {
            sN = -d;
            sD = a;
        }
    } else if (tN > tD) {
        tN = tD;
        if (-d + b < 0.0f) {
            sN = 0.0f;
        } else if (-d + b > a) {
            sN = sD;
        } else {
            sN = -d + b;
            sD = a;
        }
    }
    const float s = std::fabs(sN) < kGeometryTolerance ? 0.0f : sN / sD;
    const float t = std::fabs(tN) < kGeometryTolerance ? 0.0f : tN / tD;
    if (outOnFirst != nullptr) {
        *outOnFirst = p0 + u * s;
    }
    if (outOnSecond != nullptr) {
        *outOnSecond = q0 + v * t;
    }
    return Length(w + u * s - v * t);
}

float ClosestPointsRaySegment(const Vector3& origin, const Vector3& direction, const Vector3& q0,
                              const Vector3& q1, Vector3* outOnRay, Vector3* outOnSegment) {
    const float reach = std::fmax(Length(q1 - origin), Length(q0 - origin));
    return ClosestPointsSegmentSegment(origin, origin + direction * reach, q0, q1, outOnRay, outOnSegment);
}

bool ClosestPointsLineLine(const Vector3& p0, const Vector3& p1, const Vector3& q0, const Vector3& q1,
                           Vector3& outOnFirst, Vector3& outOnSecond, float& s, float& t) {
    const Vector3 u = p1 - p0;
    const Vector3 v = q1 - q0;
    if (GeometryIsTiny(v) || GeometryIsTiny(u)) {
        return false;
    }
    const Vector3 w = p0 - q0;
    const float a = Dot(u, u);
    const float b = Dot(u, v);
    const float c = Dot(v, v);
    const float d = Dot(u, w);
    const float e = Dot(v, w);
    const float D = a * c - b * b;
    if (std::fabs(D) < kGeometryTolerance) {
        return false;
    }
    s = (b * e - c * d) / D;
    t = (b * s + e) / c;
    outOnFirst = p0 + u * s;
    outOnSecond = q0 + v * t;
    return true;
}

} // namespace qel
