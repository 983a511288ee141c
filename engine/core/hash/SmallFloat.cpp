#include "engine/core/hash/SmallFloat.h"

#include <bit>

namespace qel {

namespace {

// Distance between the float exponent bias (127) and the small floats' bias (15).
constexpr int32_t SmallFloatBiasShift = 112;

} // namespace

uint16_t FloatToHalf(float value) {
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    if ((bits & 0x7FFFFFFFu) == 0 || value != value) {
        return 0;
    }
    const uint16_t sign = uint16_t((bits >> 16) & 0x8000u);
    const int32_t exponent = int32_t((bits >> 23) & 0xFFu) - SmallFloatBiasShift;
    if (exponent > 31) {
        return uint16_t(sign | 0x7FFFu);
    }
    if (exponent < 0) {
        return sign;
    }
    return uint16_t(sign | (uint32_t(exponent) << 10) | ((bits >> 13) & 0x3FFu));
}

float HalfToFloat(uint16_t half) {
    const uint32_t sign = uint32_t(half & 0x8000u) << 16;
    if ((half & 0x7FFFu) == 0) {
        return std::bit_cast<float>(sign);
    }
    const uint32_t exponent = ((half >> 10) & 0x1Fu) + SmallFloatBiasShift;
    const uint32_t mantissa = uint32_t(half & 0x3FFu) << 13;
    return std::bit_cast<float>(sign | (exponent << 23) | mantissa);
}

float Float11ToFloat(uint16_t value) {
    const uint32_t bits = value & 0x7FFu;
    if (bits == 0) {
        return 0.0f;
    }
    const uint32_t exponent = ((bits >> 6) & 0x1Fu) + SmallFloatBiasShift;
    const uint32_t mantissa = (bits & 0x3Fu) << 17;
    return std::bit_cast<float>((exponent << 23) | mantissa);
}

float Float10ToFloat(uint16_t value) {
    const uint32_t bits = value & 0x3FFu;
    const uint32_t widened = (bits << 1) | (bits & 1u);
    return Float11ToFloat(uint16_t(widened));
}

} // namespace qel
