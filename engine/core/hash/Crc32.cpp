#include "engine/core/hash/Crc32.h"

#include <array>
#include <cstddef>

namespace qel {

namespace {

constexpr uint32_t Crc32Polynomial = 0x04C11DB7u;

using Crc32TableSet = std::array<std::array<uint32_t, 256>, 8>;

// Table 0 holds the polynomial's remainder for each top byte (eight shift-and-conditional-XOR rounds).
// Table k holds the remainder of a byte followed by k zero bytes, which lets the fast loop fold eight
// input bytes per step (slice-by-8) with the same result as the byte loop.
constexpr Crc32TableSet MakeCrc32Tables() {
    Crc32TableSet tables{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t crc = i << 24;
        for (int round = 0; round < 8; ++round) {
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ Crc32Polynomial : crc << 1;
        }
        tables[0][i] = crc;
    }
    for (size_t k = 1; k < tables.size(); ++k) {
        for (uint32_t i = 0; i < 256; ++i) {
            const uint32_t previous = tables[k - 1][i];
            tables[k][i] = (previous << 8) ^ tables[0][previous >> 24];
        }
    }
    return tables;
}

constexpr Crc32TableSet s_crc32Tables = MakeCrc32Tables();

static_assert(s_crc32Tables[0][1] == Crc32Polynomial);

inline uint32_t Crc32Step(uint32_t crc, uint8_t byte) {
    return (crc << 8) ^ s_crc32Tables[0][(crc >> 24) ^ byte];
}

inline uint32_t Crc32LoadBigEndian(const uint8_t* bytes) {
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
}

} // namespace

uint32_t Crc32(const void* data, uint32_t length) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    const auto& t = s_crc32Tables;
    uint32_t crc = 0xFFFFFFFFu;
    while (length >= 8) {
        const uint32_t high = crc ^ Crc32LoadBigEndian(bytes);
        const uint32_t low = Crc32LoadBigEndian(bytes + 4);
        crc = t[7][high >> 24] ^ t[6][(high >> 16) & 0xFF] ^ t[5][(high >> 8) & 0xFF] ^ t[4][high & 0xFF] ^
              t[3][low >> 24] ^ t[2][(low >> 16) & 0xFF] ^ t[1][(low >> 8) & 0xFF] ^ t[0][low & 0xFF];
        bytes += 8;
        length -= 8;
    }
    while (length-- > 0) {
        crc = Crc32Step(crc, *bytes++);
    }
    return ~crc;
}

} // namespace qel
