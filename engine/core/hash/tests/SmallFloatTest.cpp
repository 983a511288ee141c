#include "engine/core/hash/SmallFloat.h"

#include <bit>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

TEST(SmallFloatTest, FloatToHalf) {
    struct Case {
        float value;
        uint16_t half;
    };
    const Case cases[] = {
        {1.0f, 0x3C00},
        {-2.0f, 0xC000},
        {65536.0f, 0x7C00},  // exponent 31 is an ordinary exponent
        {131072.0f, 0x7FFF}, // above range: saturates
        {-131072.0f, 0xFFFF},
        {std::numeric_limits<float>::infinity(), 0x7FFF},
        {0.00001f, 0x0000}, // below range: signed zero
        {-0.00001f, 0x8000},
        {0.0f, 0x0000},
        {-0.0f, 0x0000}, // zero of either sign gives 0
        {std::numeric_limits<float>::quiet_NaN(), 0x0000},
        {1.0f + 1.0f / 1024 + 1.0f / 4096, 0x3C01}, // truncated, not rounded
        {std::ldexp(1.0f, -15), 0x0000},            // the smallest exponent maps to field 0
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qel::FloatToHalf(c.value), c.half) << c.value;
    }
}

TEST(SmallFloatTest, HalfToFloat) {
    EXPECT_EQ(qel::HalfToFloat(0x7C00), 65536.0f);
    EXPECT_EQ(qel::HalfToFloat(0x3C00), 1.0f);
    EXPECT_EQ(qel::HalfToFloat(0xC000), -2.0f);
    EXPECT_EQ(qel::HalfToFloat(0x0001), std::ldexp(1.0f, -15) * (1.0f + 1.0f / 1024));
    EXPECT_EQ(std::bit_cast<uint32_t>(qel::HalfToFloat(0x8000)), 0x80000000u); // -0.0
    EXPECT_EQ(std::bit_cast<uint32_t>(qel::HalfToFloat(0x0000)), 0u);
}

// Every encoding with a non-zero exponent or mantissa survives the round trip.
TEST(SmallFloatTest, HalfRoundTrip) {
    for (uint32_t h = 1; h < 0x10000; ++h) {
        if ((h & 0x7FFF) == 0) {
            continue;
        }
        ASSERT_EQ(qel::FloatToHalf(qel::HalfToFloat(uint16_t(h))), h) << std::hex << h;
    }
}

TEST(SmallFloatTest, ElevenAndTenBitFloats) {
    EXPECT_EQ(qel::Float11ToFloat(0x3C0), 1.0f);
    EXPECT_EQ(qel::Float11ToFloat(0x3C1), 1.0f + 1.0f / 64);
    EXPECT_EQ(qel::Float11ToFloat(0), 0.0f);
    EXPECT_EQ(qel::Float11ToFloat(0x001), std::ldexp(1.0f, -15) * (1.0f + 1.0f / 64));
    EXPECT_EQ(qel::Float10ToFloat(0x1E0), 1.0f);
    EXPECT_EQ(qel::Float10ToFloat(0x1E1), 1.0f + 3.0f / 64); // bit 0 is copied into the widened bit 0
    EXPECT_EQ(qel::Float10ToFloat(0), 0.0f);
    // Stray high bits do not leak into the sign or exponent.
    EXPECT_EQ(qel::Float11ToFloat(0xF800 | 0x3C0), 1.0f);
    EXPECT_EQ(qel::Float10ToFloat(0xFC00 | 0x1E0), 1.0f);
}
