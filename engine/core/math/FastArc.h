// Polynomial arc cosine and arc sine (absolute error about 1e-7 over [-1, 1]). Pure functions, no
// failure. Inputs outside [-1, 1] are not clamped: beyond 1 in magnitude the root term is taken as 0.
// The value is returned as a scalar (the four-lane form of the same value is a splat of it).
#pragma once

namespace qel {

float FastACos(float x);
float FastASin(float x);

} // namespace qel
