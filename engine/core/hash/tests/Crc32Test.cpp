#include "engine/core/hash/Crc32.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

// The checksum one bit at a time, straight from the definition (no tables).
uint32_t Crc32BitwiseReference(const uint8_t* bytes, size_t length) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i) {
        crc ^= uint32_t(bytes[i]) << 24;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
        }
    }
    return ~crc;
}

} // namespace

TEST(Crc32Test, KnownValues) {
    EXPECT_EQ(qel::Crc32("123456789", 9), 0xFC891918u);
    EXPECT_EQ(qel::Crc32("abc", 3), 0x648CBB73u);
    EXPECT_EQ(qel::Crc32(nullptr, 0), 0u);
    EXPECT_EQ(qel::Crc32("", 0), 0u);
}

// The eight-bytes-at-a-time loop must agree with the plain definition for every length and alignment,
// including the tails shorter than eight bytes.
TEST(Crc32Test, MatchesBitwiseDefinitionAtEveryLengthAndAlignment) {
    std::mt19937 random(1234);
    std::vector<uint8_t> data(65536 + 16);
    for (auto& byte : data) {
        byte = uint8_t(random());
    }
    for (size_t offset = 0; offset < 8; ++offset) {
        for (size_t length = 0; length <= 70; ++length) {
            ASSERT_EQ(qel::Crc32(data.data() + offset, uint32_t(length)),
                      Crc32BitwiseReference(data.data() + offset, length))
                << "offset " << offset << " length " << length;
        }
    }
    EXPECT_EQ(qel::Crc32(data.data() + 3, 65536), Crc32BitwiseReference(data.data() + 3, 65536));
}
