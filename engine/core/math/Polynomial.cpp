#include "engine/core/math/Polynomial.h"

#include <cmath>

namespace qel {

namespace {

constexpr float kPolynomialThird = 0.33333334f;
constexpr float kPolynomialTwentySeventh = 0.037037037f;
constexpr float kPolynomialSqrt3 = 1.7320508f;

// The real cube root of x: of the magnitude, with x's sign.
float PolynomialCubeRoot(float x) {
    return std::copysign(std::pow(std::fabs(x), kPolynomialThird), x);
}

} // namespace

int SolveQuadratic(float a, float b, float c, float& root1, float& root2) {
    if (a != 0.0f) {
        const float D = b * b - 4.0f * a * c;
        if (D < 0.0f) {
            return 0;
        }
        // The sign choice avoids cancelling b against the root.
        const float q = -(b + (b >= 0.0f ? 1.0f : -1.0f) * std::sqrt(D)) * 0.5f;
        if (q != 0.0f) {
            root1 = q / a;
            root2 = c / q;
            return 2;
        }
        root1 = 0.0f;
        return 1;
    }
    if (b != 0.0f) {
        root1 = -c / b;
        return 1;
    }
    if (c != 0.0f) {
        return 0;
    }
    root1 = 0.0f;
    return 1;
}

int SolveCubic(float roots[3], float a, float b, float c, float d) {
    if (a == 0.0f) {
        // Not a cubic: dividing by a would give non-finite "roots" counted as found.
        return SolveQuadratic(b, c, d, roots[0], roots[1]);
    }
    if (a != 1.0f) {
        b /= a;
        c /= a;
        d /= a;
    }
    // Depressed cubic y^3 + p y + q = 0 with x = y - b / 3.
    const float p = (3.0f * c - b * b) * kPolynomialThird;
    const float q = (2.0f * b * b * b - 9.0f * b * c) * kPolynomialTwentySeventh + d;
    const float delta = p * p * p * kPolynomialTwentySeventh + q * q * 0.25f;
    const float shift = b * kPolynomialThird;
    if (delta < 0.0f) {
        const float phi = std::atan2(std::sqrt(-delta), -q * 0.5f) * kPolynomialThird;
        const float r = std::sqrt(-p * kPolynomialThird);
        const float cosPhi = std::cos(phi);
        const float sinPhi = std::sin(phi);
        roots[0] = 2.0f * r * cosPhi - shift;
        roots[1] = -shift - r * (kPolynomialSqrt3 * sinPhi + cosPhi);
        roots[2] = -shift - r * (cosPhi - kPolynomialSqrt3 * sinPhi);
        return 3;
    }
    if (delta > 0.0f) {
        const float s = std::sqrt(delta);
        roots[0] = PolynomialCubeRoot(s - q * 0.5f) + PolynomialCubeRoot(-q * 0.5f - s) - shift;
        return 1;
    }
    const float f = -PolynomialCubeRoot(q * 0.5f);
    roots[0] = 2.0f * f - shift;
    roots[1] = -f - shift;
    roots[2] = -f - shift;
    return 3;
}

} // namespace qel
