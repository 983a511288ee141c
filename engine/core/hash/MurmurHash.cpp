#include "engine/core/hash/MurmurHash.h"

namespace qel {

namespace {

inline uint32_t MurmurLoad32(const uint8_t* bytes) {
    return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) |
           (uint32_t(bytes[3]) << 24);
}

inline uint64_t MurmurLoad64(const uint8_t* bytes) {
    return uint64_t(MurmurLoad32(bytes)) | (uint64_t(MurmurLoad32(bytes + 4)) << 32);
}

inline uint64_t MurmurRotl64(uint64_t value, int bits) {
    return (value << bits) | (value >> (64 - bits));
}

inline uint64_t MurmurFinalMix64(uint64_t k) {
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdull;
    k ^= k >> 33;
    k *= 0xc4ceb9fe1a85ec53ull;
    k ^= k >> 33;
    return k;
}

} // namespace

uint32_t MurmurHash2Seeded(const void* data, int32_t length, uint32_t seed) {
    constexpr uint32_t m = 0x5bd1e995u;
    constexpr int r = 24;
    const auto* bytes = static_cast<const uint8_t*>(data);
    uint32_t h = seed ^ uint32_t(length);
    int32_t remaining = length;
    while (remaining >= 4) {
        uint32_t k = MurmurLoad32(bytes);
        k *= m;
        k ^= k >> r;
        k *= m;
        h *= m;
        h ^= k;
        bytes += 4;
        remaining -= 4;
    }
    switch (remaining) {
    case 3:
        h ^= uint32_t(bytes[2]) << 16;
        [[fallthrough]];
    case 2:
        h ^= uint32_t(bytes[1]) << 8;
        [[fallthrough]];
    case 1:
        h ^= uint32_t(bytes[0]);
        h *= m;
        break;
    default:
        break;
    }
    h ^= h >> 13;
    h *= m;
    h ^= h >> 15;
    return h;
}

uint32_t MurmurHash2(const void* data, int32_t length) {
    return MurmurHash2Seeded(data, length, 4);
}

void MurmurHash3_x64_128(const void* data, int32_t length, uint32_t seed, uint64_t out[2]) {
    constexpr uint64_t c1 = 0x87c37b91114253d5ull;
    constexpr uint64_t c2 = 0x4cf5ad432745937full;
    const auto* bytes = static_cast<const uint8_t*>(data);
    const int32_t byteCount = length > 0 ? length : 0;
    const int32_t blockCount = byteCount / 16;

    uint64_t h1 = seed;
    uint64_t h2 = seed;

    for (int32_t i = 0; i < blockCount; ++i) {
        uint64_t k1 = MurmurLoad64(bytes + i * 16);
        uint64_t k2 = MurmurLoad64(bytes + i * 16 + 8);

        k1 *= c1;
        k1 = MurmurRotl64(k1, 31);
        k1 *= c2;
        h1 ^= k1;
        h1 = MurmurRotl64(h1, 27);
        h1 += h2;
        h1 = h1 * 5 + 0x52dce729;

        k2 *= c2;
        k2 = MurmurRotl64(k2, 33);
        k2 *= c1;
        h2 ^= k2;
        h2 = MurmurRotl64(h2, 31);
        h2 += h1;
        h2 = h2 * 5 + 0x38495ab5;
    }

    const uint8_t* tail = bytes + blockCount * 16;
    uint64_t k1 = 0;
    uint64_t k2 = 0;
    switch (byteCount & 15) {
    case 15:
        k2 ^= uint64_t(tail[14]) << 48;
        [[fallthrough]];
    case 14:
        k2 ^= uint64_t(tail[13]) << 40;
        [[fallthrough]];
    case 13:
        k2 ^= uint64_t(tail[12]) << 32;
        [[fallthrough]];
    case 12:
        k2 ^= uint64_t(tail[11]) << 24;
        [[fallthrough]];
    case 11:
        k2 ^= uint64_t(tail[10]) << 16;
        [[fallthrough]];
    case 10:
        k2 ^= uint64_t(tail[9]) << 8;
        [[fallthrough]];
    case 9:
        k2 ^= uint64_t(tail[8]);
        k2 *= c2;
        k2 = MurmurRotl64(k2, 33);
        k2 *= c1;
        h2 ^= k2;
        [[fallthrough]];
    case 8:
        k1 ^= uint64_t(tail[7]) << 56;
        [[fallthrough]];
    case 7:
        k1 ^= uint64_t(tail[6]) << 48;
        [[fallthrough]];
    case 6:
        k1 ^= uint64_t(tail[5]) << 40;
        [[fallthrough]];
    case 5:
        k1 ^= uint64_t(tail[4]) << 32;
        [[fallthrough]];
    case 4:
        k1 ^= uint64_t(tail[3]) << 24;
        [[fallthrough]];
    case 3:
        k1 ^= uint64_t(tail[2]) << 16;
        [[fallthrough]];
    case 2:
        k1 ^= uint64_t(tail[1]) << 8;
        [[fallthrough]];
    case 1:
        k1 ^= uint64_t(tail[0]);
        k1 *= c1;
        k1 = MurmurRotl64(k1, 31);
        k1 *= c2;
        h1 ^= k1;
        break;
    default:
        break;
    }

    // The length enters the final mix as the algorithm's signed int, widened with its sign.
    h1 ^= uint64_t(int64_t(length));
    h2 ^= uint64_t(int64_t(length));
    h1 += h2;
    h2 += h1;
    h1 = MurmurFinalMix64(h1);
    h2 = MurmurFinalMix64(h2);
    h1 += h2;
    h2 += h1;
    out[0] = h1;
    out[1] = h2;
}

uint64_t MurmurHash3_64(const void* data, int32_t length) {
    uint64_t out[2];
    MurmurHash3_x64_128(data, length, uint32_t(length ^ 8), out);
    return out[0];
}

} // namespace qel
