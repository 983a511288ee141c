#include "engine/core/math/Quat.h"

#include "engine/core/math/FastArc.h"
#include "engine/core/math/MathConstants.h"
#include "engine/core/math/SinCos.h"

#include <algorithm>
#include <cmath>

namespace qel {

namespace {

inline float QuatDot4(const Quat& a, const Quat& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

inline Quat QuatNegated(const Quat& q) {
    return {-q.x, -q.y, -q.z, -q.w};
}

// q divided by its exact four-dimensional length.
inline Quat QuatUnit(const Quat& q) {
    const float length = std::sqrt(QuatDot4(q, q));
    return {q.x / length, q.y / length, q.z / length, q.w / length};
}

inline float QuatSine(float angle) {
    float s;
    float c;
    SinCos(s, c, angle);
    return s;
}

} // namespace

void QuatMultiply(Quat& out, const Quat& a, const Quat& b) {
    // w = aw bw - a.b; vector = aw b + bw a + a x b.
    const Quat r = {
        a.w * b.x + b.w * a.x + (a.y * b.z - a.z * b.y), a.w * b.y + b.w * a.y + (a.z * b.x - a.x * b.z),
        a.w * b.z + b.w * a.z + (a.x * b.y - a.y * b.x), a.w * b.w - (a.x * b.x + a.y * b.y + a.z * b.z)};
    out = r;
}

void QuatInverse(Quat& out, const Quat& q) {
    const float n = QuatDot4(q, q);
    out = {-q.x / n, -q.y / n, -q.z / n, q.w / n};
}

void QuatRotateVector(Vector3& out, const Quat& q, const Vector3& v) {
    Quat t;
    QuatMultiply(t, q, Quat{v.x, v.y, v.z, 0.0f});
    Quat r;
    QuatMultiply(r, t, Quat{-q.x, -q.y, -q.z, q.w});
    out = {r.x, r.y, r.z, r.w};
}

void QuatToMatrix(Matrix& out, const Quat& q) {
    const float x = q.x;
    const float y = q.y;
    const float z = q.z;
    const float w = q.w;
    out[0] = {1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y + z * w), 2.0f * (x * z - y * w), 0.0f};
    out[1] = {2.0f * (x * y - z * w), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z + x * w), 0.0f};
    out[2] = {2.0f * (x * z + y * w), 2.0f * (y * z - x * w), 1.0f - 2.0f * (x * x + y * y), 0.0f};
    out[3] = {0.0f, 0.0f, 0.0f, 1.0f};
}

void MatrixToQuat(Quat& out, const Matrix& m) {
    const float m00 = m[0].x, m01 = m[0].y, m02 = m[0].z;
    const float m10 = m[1].x, m11 = m[1].y, m12 = m[1].z;
    const float m20 = m[2].x, m21 = m[2].y, m22 = m[2].z;
    const float t = m00 + m11 + m22;
    Quat q;
    if (t > 0.0f) {
        q = {m12 - m21, m20 - m02, m01 - m10, t + 1.0f};
    } else {
        const float largest = std::max(m00, m11);
        if (m22 > largest) {
            q = {m20 + m02, m21 + m12, 1.0f - m00 - m11 + m22, m01 - m10};
        } else if (m00 >= m11) {
            q = {m00 - m11 - m22 + 1.0f, m10 + m01, m20 + m02, m12 - m21};
        } else {
            q = {m10 + m01, 1.0f - m00 + m11 - m22, m21 + m12, m20 - m02};
        }
    }
    out = QuatUnit(q);
}

void MatrixToQuatScaled(Quat& out, const Matrix& m, const Vector3& scale) {
    Matrix r = m;
    r[0] = {m[0].x / scale.x, m[0].y / scale.x, m[0].z / scale.x, m[0].w / scale.x};
    r[1] = {m[1].x / scale.y, m[1].y / scale.y, m[1].z / scale.y, m[1].w / scale.y};
    r[2] = {m[2].x / scale.z, m[2].y / scale.z, m[2].z / scale.z, m[2].w / scale.z};
    MatrixToQuat(out, r);
}

void MatrixToQuatUniformScale(Quat& out, const Matrix& m, float s) {
    MatrixToQuatScaled(out, m, Vector3{s, s, s, s});
}

void QuatFromAxisAngle(Quat& out, const Vector3& axis, float angle) {
    const Vector3 n = EstimateNormalize(axis);
    float s;
    float c;
    SinCos(s, c, angle * 0.5f);
    out = {n.x * s, n.y * s, n.z * s, c};
}

void QuatToAxisAngle(const Quat& q, Vector3& axis, float& angle, bool smallAngle) {
    const float h = FastACos(q.w);
    const float s = QuatSine(h);
    if (s >= 1e-6f) {
        axis = {q.x / s, q.y / s, q.z / s, q.w / s};
        angle = 2.0f * h;
        return;
    }
    if (smallAngle) {
        const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
        if (length >= 1e-6f) {
            axis = {q.x / length, q.y / length, q.z / length, q.w / length};
            angle = 2.0f * length;
            return;
        }
    }
    axis = {0.0f, 0.0f, 0.0f, 0.0f};
    angle = 0.0f;
}

void QuatFromVectors(Quat& out, const Vector3& from, const Vector3& to) {
    // A NaN squared length is not positive either.
    if (!(LengthSquared(from) > 0.0f) || !(LengthSquared(to) > 0.0f)) {
        out = Quat::Identity();
        return;
    }
    const Vector3 e = EstimateNormalize(from);
    const Vector3 f = EstimateNormalize(to);
    const Vector3 h = (e + f) * 0.5f;
    Quat q;
    bool opposite = true;
    if (LengthSquared(h) >= 1e-5f) {
        const Vector3 axis = Cross(e, h);
        q = {axis.x, axis.y, axis.z, Dot(e, h)};
        constexpr float tiny = 1.0f / 65536.0f;
        opposite =
            std::fabs(q.x) < tiny && std::fabs(q.y) < tiny && std::fabs(q.z) < tiny && std::fabs(q.w) < tiny;
    }
    if (opposite) {
        // A half turn about an axis perpendicular to e.
        if (e.z != 0.0f) {
            q = std::fabs(e.z) > 0.5f ? Quat{e.z, 0.0f, -e.x, 0.0f} : Quat{e.y, -e.x, 0.0f, 0.0f};
        } else {
            q = {0.0f, 0.0f, 1.0f, 0.0f};
        }
    }
    out = QuatUnit(q);
}

void QuatSlerp(Quat& out, const Quat& q0, const Quat& q1, float t) {
    float d = QuatDot4(q0, q1);
    Quat b = q1;
    if (d < 0.0f) {
        b = QuatNegated(q1);
        d = -d;
    }
    if (d == 1.0f || std::isnan(d)) {
        out = b;
        return;
    }
    float w0;
    float w1;
    if (d >= 0.99999f) {
        w0 = 1.0f - t;
        w1 = t;
    } else {
        const float theta = FastACos(d);
        const float s = QuatSine(theta);
        w0 = QuatSine((1.0f - t) * theta) / s;
        w1 = QuatSine(t * theta) / s;
    }
    const Quat a = q0;
    out = QuatUnit({w0 * a.x + w1 * b.x, w0 * a.y + w1 * b.y, w0 * a.z + w1 * b.z, w0 * a.w + w1 * b.w});
}

void QuatRotateTowards(Quat& out, const Quat& from, const Quat& to, float step) {
    float d = QuatDot4(from, to);
    Quat b = to;
    if (d < 0.0f) {
        b = QuatNegated(to);
        d = -d;
    }
    if (1.0f - d <= 1e-5f) {
        out = b;
        return;
    }
    const float theta = FastACos(d);
    if (theta < step) {
        out = b;
        return;
    }
    const float t = std::fabs(step / theta);
    const float s = QuatSine(theta);
    if (std::fabs(s) < 1e-5f) {
        out = b;
        return;
    }
    const float w0 = QuatSine((1.0f - t) * theta);
    const float w1 = QuatSine(t * theta);
    const Quat a = from;
    out = {(w0 * a.x + w1 * b.x) / s, (w0 * a.y + w1 * b.y) / s, (w0 * a.z + w1 * b.z) / s,
           (w0 * a.w + w1 * b.w) / s};
}

void QuatToRotationVector(Vector3& out, const Quat& q) {
    const Quat p = q.w < 0.0f ? QuatNegated(q) : q;
    const float theta = FastACos(p.w);
    const float s = QuatSine(theta);
    if (s < 1.0f / 65536.0f) {
        out = {0.0f, 0.0f, 0.0f, 0.0f};
        return;
    }
    const float k = 2.0f * theta / s;
    out = {p.x * k, p.y * k, p.z * k, 0.0f};
}

void QuatFromRotationVector(Quat& out, const Vector3& v) {
    const float length = Length(v);
    if (length <= SmallestNormal) {
        out = Quat::Identity();
        return;
    }
    Vector3 s;
    Vector3 c;
    SinCosSplat(s, c, length * 0.5f);
    out = {v.x / length * s.x, v.y / length * s.y, v.z / length * s.z, c.w};
}

void RotationVectorToMatrix(Matrix& out, const Vector3& v) {
    const float d = LengthSquared(v);
    if (d < 1.0000001e-6f) {
        out = Matrix::Identity();
        return;
    }
    float e;
    float c;
    if (d >= 0.2741557f) {
        const float root = std::sqrt(d);
        float s;
        SinCos(s, c, root * 0.5f);
        e = s / root;
    } else {
        // Series of sin(r / 2) / r and of cos(r / 2) = sqrt(1 - sin^2(r / 2)) for small r.
        e = 0.5f - (0.020833334f - d * 0.00026041668f) * d;
        const float s2 = e * e * d;
        c = 1.0f - ((s2 * 0.0625f + 0.125f) * s2 + 0.5f) * s2;
    }
    const Vector3 translation = out[3];
    QuatToMatrix(out, Quat{e * v.x, e * v.y, e * v.z, c});
    out[3] = {translation.x, translation.y, translation.z, 1.0f};
}

void UnwrapRotationVector(Vector3& out, const Vector3& reference, const Vector3& v) {
    const Vector3 r = reference;
    out = r;
    const float gap2 = LengthSquared(v - r);
    if (gap2 > 9.869605f && LengthSquared(r) >= 1.0f / 65536.0f) {
        const float k = std::floor(std::sqrt(gap2) / TwoPi + 0.5f);
        out = r - EstimateNormalize(r) * (k * TwoPi);
    }
}

void RotateVectorTowards(Vector3& out, const Vector3& v, const Vector3& direction, float t) {
    const float fraction = std::clamp(t, 0.0f, 1.0f);
    Quat arc;
    QuatFromVectors(arc, EstimateNormalize(v), EstimateNormalize(direction));
    arc = QuatUnit(arc);
    Quat turn;
    QuatSlerp(turn, Quat::Identity(), arc, fraction);
    QuatRotateVector(out, turn, v);
}

} // namespace qel
