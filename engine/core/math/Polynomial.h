// Real roots of quadratics and cubics in 32-bit floats. Pure functions, no failure.
#pragma once

namespace qel {

// Roots of a x^2 + b x + c = 0: returns how many (0, 1 or 2) were written to root1 and root2. A double
// root is written twice (2 roots); with a = 0 the linear equation is solved (all three 0 gives the one
// root 0, a nonzero constant none).
int SolveQuadratic(float a, float b, float c, float& root1, float& root2);
// Real roots of a x^3 + b x^2 + c x + d = 0 by Cardano's method: returns 1 or 3 (a double root appears
// twice among the three). With a = 0 the quadratic b x^2 + c x + d is solved instead (0, 1 or 2 roots).
int SolveCubic(float roots[3], float a, float b, float c, float d);

} // namespace qel
