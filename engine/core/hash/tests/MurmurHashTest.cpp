#include "engine/core/hash/MurmurHash.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

// The standard verification of a hash family: hash the keys {}, {0}, {0,1}, ... {0..254} with seeds
// 256 - length, then hash the concatenated results with seed 0; the first four bytes (little-endian)
// are the algorithm's published verification value. This checks blocks, tails and seeding at once.
TEST(MurmurHashTest, PublishedVerificationValues) {
    uint8_t key[256];
    std::vector<uint8_t> results2(256 * 4);
    std::vector<uint8_t> results3(256 * 16);
    for (int i = 0; i < 256; ++i) {
        key[i] = uint8_t(i);
        const uint32_t h2 = qel::MurmurHash2Seeded(key, i, uint32_t(256 - i));
        std::memcpy(&results2[size_t(i) * 4], &h2, 4);
        uint64_t h3[2];
        qel::MurmurHash3_x64_128(key, i, uint32_t(256 - i), h3);
        std::memcpy(&results3[size_t(i) * 16], h3, 16);
    }
    EXPECT_EQ(qel::MurmurHash2Seeded(results2.data(), int32_t(results2.size()), 0), 0x27864C1Eu);
    uint64_t final3[2];
    qel::MurmurHash3_x64_128(results3.data(), int32_t(results3.size()), 0, final3);
    EXPECT_EQ(uint32_t(final3[0]), 0x6384BA69u);
}

// The engine's fixed seeds (4, and length XOR 8 with the first half answered), on fixed inputs whose
// values come from an independent implementation.
TEST(MurmurHashTest, EngineSeedsOnFixedInputs) {
    struct Case {
        const char* text;
        uint32_t murmur2;
        uint64_t murmur3;
    };
    const Case cases[] = {
        {"", 0x6f4778dbu, 0x28df63b7cc57c3cbull},
        {"a", 0xb9b6c23eu, 0x1d6b151fcd2c9960ull},
        {"ab", 0xc71ed951u, 0x5ee6bfd28e626235ull},
        {"abc", 0x7b6745a1u, 0x5a63ebac790b4a1full},
        {"abcd", 0x642ad6b6u, 0x6e47aa6b0dc3d1fcull},
        {"The quick brown fox jumps over the lazy dog", 0xcc3ee497u, 0xd7a41f9dedc3874eull},
        {"0123456789abcdefX", 0x5131d644u, 0x40ca3962762c53f3ull},
    };
    for (const Case& c : cases) {
        const int32_t length = int32_t(std::strlen(c.text));
        EXPECT_EQ(qel::MurmurHash2(c.text, length), c.murmur2) << c.text;
        EXPECT_EQ(qel::MurmurHash3_64(c.text, length), c.murmur3) << c.text;
    }
}

// A negative length reads nothing (the sanitizer build would catch a read outside the buffer).
TEST(MurmurHashTest, NegativeLengthReadsNoBytes) {
    const char bytes[3] = {1, 2, 3};
    EXPECT_EQ(qel::MurmurHash3_64(bytes, -5), qel::MurmurHash3_64(nullptr, -5));
    EXPECT_EQ(qel::MurmurHash2(bytes, -1), qel::MurmurHash2(nullptr, -1));
}
