#include "engine/core/math/Vector3.h"

#include <cmath>

namespace qel {

float Length(const Vector3& v) {
    return std::sqrt(LengthSquared(v));
}

Vector3 EstimateNormalize(const Vector3& v) {
    // An exact reciprocal square root: the same result on every processor, within the estimate's error.
    const float r = 1.0f / std::sqrt(LengthSquared(v));
    return {v.x * r, v.y * r, v.z * r, 0.0f};
}

bool EqualVector3Pairs(const Vector3 (&a)[2], const Vector3 (&b)[2]) {
    return a[0] == b[0] && a[1] == b[1];
}

} // namespace qel
