#include "engine/core/math/FastArc.h"

#include "engine/core/math/MathConstants.h"

#include <algorithm>
#include <cmath>

namespace qel {

namespace {

// sqrt(1 - |x|) * p(|x|): the arc cosine of |x|.
float FastArcRoot(float x) {
    const float u = std::fabs(x);
    const float p =
        1.57079625f + u * (-0.214598805f +
                           u * (0.0889789909f +
                                u * (-0.0501743034f +
                                     u * (0.0308918804f +
                                          u * (-0.0170881264f + u * (0.0066700899f + u * -0.0012624911f))))));
    return std::sqrt(std::max(1.0f - u, 0.0f)) * p;
}

} // namespace

float FastACos(float x) {
    const float r = FastArcRoot(x);
    return x >= 0.0f ? r : Pi - r;
}

float FastASin(float x) {
    const float r = FastArcRoot(x);
    return x >= 0.0f ? HalfPi - r : r - HalfPi;
}

} // namespace qel
