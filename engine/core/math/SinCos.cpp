#include "engine/core/math/SinCos.h"

#include "engine/core/math/MathConstants.h"

#include <cmath>

namespace qel {

namespace {

// Sine polynomial of the scalar form.
constexpr float kSinCosS1 = -0.166666672f;
constexpr float kSinCosS2 = 0.00833333004f;
constexpr float kSinCosS3 = -0.000198407826f;
constexpr float kSinCosS4 = 2.75215575e-06f;
constexpr float kSinCosS5 = -2.38285445e-08f;
// Cosine polynomial shared by both forms.
constexpr float kSinCosC1 = -0.5f;
constexpr float kSinCosC2 = 0.0416666381f;
constexpr float kSinCosC3 = -0.00138883782f;
constexpr float kSinCosC4 = 2.47604949e-05f;
constexpr float kSinCosC5 = -2.60516146e-07f;
// Sine polynomial of the four-lane form.
constexpr float kSinCosLaneS1 = -0.166666672f;
constexpr float kSinCosLaneS2 = 0.00833333097f;
constexpr float kSinCosLaneS3 = -0.000198408743f;
constexpr float kSinCosLaneS4 = 2.75255616e-06f;
constexpr float kSinCosLaneS5 = -2.3889859e-08f;

constexpr float kSinCosTwoPow23 = 8388608.0f;

// Folds x from [-pi, pi] into [-pi/2, pi/2]; sigma becomes -1 when the cosine changes sign.
inline void SinCosFold(float& x, float& sigma) {
    sigma = 1.0f;
    if (x < -HalfPi) {
        x = -Pi - x;
        sigma = -1.0f;
    } else if (x > HalfPi) {
        x = Pi - x;
        sigma = -1.0f;
    }
}

inline float SinCosCosinePoly(float v) {
    return 1.0f + v * (kSinCosC1 + v * (kSinCosC2 + v * (kSinCosC3 + v * (kSinCosC4 + v * kSinCosC5))));
}

void SinCosLane(float& sine, float& cosine, float angle) {
    float q = angle * InvTwoPi;
    if (std::fabs(q) <= kSinCosTwoPow23) {
        // Round to the nearest integer (ties to even) by adding and removing 2^23 with q's sign.
        const float magic = std::copysign(kSinCosTwoPow23, q);
        q = (q + magic) - magic;
    }
    float x = angle - q * TwoPi;
    float sigma;
    SinCosFold(x, sigma);
    const float v = x * x;
    sine = x *
           (1.0f + v * (kSinCosLaneS1 +
                        v * (kSinCosLaneS2 + v * (kSinCosLaneS3 + v * (kSinCosLaneS4 + v * kSinCosLaneS5)))));
    cosine = sigma * SinCosCosinePoly(v);
}

} // namespace

void SinCos(float& sine, float& cosine, float angle) {
    const float q = angle * InvTwoPi;
    // Nearest whole turn, halves rounded away from zero.
    const float k = q >= 0.0f ? std::trunc(q + 0.5f) : std::trunc(q - 0.5f);
    float x = angle + k * -TwoPi;
    float sigma;
    SinCosFold(x, sigma);
    const float v = x * x;
    sine = x * (1.0f + v * (kSinCosS1 + v * (kSinCosS2 + v * (kSinCosS3 + v * (kSinCosS4 + v * kSinCosS5)))));
    cosine = sigma * SinCosCosinePoly(v);
}

void SinCosSplat(Vector3& sine, Vector3& cosine, float angle) {
    float s;
    float c;
    SinCos(s, c, angle);
    sine = {s, s, s, s};
    cosine = {c, c, c, c};
}

void SinCosLanes(Vector3& sine, Vector3& cosine, const Vector3& angles) {
    Vector3 s;
    Vector3 c;
    SinCosLane(s.x, c.x, angles.x);
    SinCosLane(s.y, c.y, angles.y);
    SinCosLane(s.z, c.z, angles.z);
    SinCosLane(s.w, c.w, angles.w);
    sine = s;
    cosine = c;
}

} // namespace qel
