// Comparison helpers for the math tests: lane-wise near-equality of vectors, quaternions and matrices,
// reported through GoogleTest with the lane that differs.
#pragma once

#include "engine/core/math/Matrix.h"
#include "engine/core/math/Quat.h"
#include "engine/core/math/Vector3.h"

#include <gtest/gtest.h>

namespace qel::mathtest {

inline void ExpectVectorNear(const Vector3& actual, const Vector3& expected, float tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

inline void ExpectQuatNear(const Quat& actual, const Quat& expected, float tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
    EXPECT_NEAR(actual.w, expected.w, tolerance);
}

// q and -q are the same rotation.
inline void ExpectSameRotation(const Quat& actual, const Quat& expected, float tolerance) {
    const float dot =
        actual.x * expected.x + actual.y * expected.y + actual.z * expected.z + actual.w * expected.w;
    if (dot < 0.0f) {
        ExpectQuatNear(actual, Quat{-expected.x, -expected.y, -expected.z, -expected.w}, tolerance);
    } else {
        ExpectQuatNear(actual, expected, tolerance);
    }
}

// All sixteen lanes.
inline void ExpectMatrixNear(const Matrix& actual, const Matrix& expected, float tolerance) {
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(::testing::Message() << "row " << i);
        ExpectVectorNear(actual[i], expected[i], tolerance);
        EXPECT_NEAR(actual[i].w, expected[i].w, tolerance);
    }
}

} // namespace qel::mathtest
