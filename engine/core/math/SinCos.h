// Polynomial sine and cosine used throughout the engine's math. Angles are radians; any finite angle is
// reduced to [-pi, pi] first. Pure functions: no state, no failure (non-finite angles give non-finite
// results).
#pragma once

#include "engine/core/math/Vector3.h"

namespace qel {

// Sine and cosine of one angle.
void SinCos(float& sine, float& cosine, float angle);
// The same values, each written to all four lanes.
void SinCosSplat(Vector3& sine, Vector3& cosine, float angle);
// The four-lane variant the Euler-to-matrix conversions use: each of the four lanes of angles reduced by
// rounding to the nearest whole turn (ties to even) and evaluated with its own sine polynomial.
void SinCosLanes(Vector3& sine, Vector3& cosine, const Vector3& angles);

} // namespace qel
