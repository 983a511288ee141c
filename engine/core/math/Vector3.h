// Vector3: the engine's 3D vector, four 32-bit float lanes x, y, z, w, 16-byte aligned. The value is
// (x, y, z); w is a spare lane that operations may overwrite unless they say otherwise, and equality
// ignores it. Plain value type and free functions: nothing allocates, locks or reports failure.
//
// EstimateNormalize scales by the reciprocal square root of the squared length without any guard: a zero
// vector gives non-finite lanes, and callers that can meet one test the length first.
#pragma once

namespace qel {

struct alignas(16) Vector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;
};
static_assert(sizeof(Vector3) == 16 && alignof(Vector3) == 16);

// Equal when x, y and z are equal; w is not compared.
inline bool operator==(const Vector3& a, const Vector3& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// Lane-wise arithmetic over all four lanes.
inline Vector3 operator+(const Vector3& a, const Vector3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}
inline Vector3 operator-(const Vector3& a, const Vector3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
}
inline Vector3 operator-(const Vector3& a) {
    return {-a.x, -a.y, -a.z, -a.w};
}
inline Vector3 operator*(const Vector3& a, float s) {
    return {a.x * s, a.y * s, a.z * s, a.w * s};
}
inline Vector3 operator*(float s, const Vector3& a) {
    return a * s;
}

// Dot product of x, y, z.
inline float Dot(const Vector3& a, const Vector3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// Cross product of x, y, z; w = 0.
inline Vector3 Cross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}
inline float LengthSquared(const Vector3& v) {
    return Dot(v, v);
}
float Length(const Vector3& v);
// (x, y, z) scaled to unit length by the reciprocal square root of the squared length; w = 0.
Vector3 EstimateNormalize(const Vector3& v);

// Two records of two vectors each (a scale and an offset, say) are equal when both pairs of vectors are
// equal in x, y and z.
bool EqualVector3Pairs(const Vector3 (&a)[2], const Vector3 (&b)[2]);

} // namespace qel
