// MurmurHash2 (32-bit) and MurmurHash3 (x64, 128-bit) over caller-owned bytes, little-endian blocks.
//
// The engine's hashes fix the seed from the input: MurmurHash2 uses seed 4, MurmurHash3_64 starts both
// halves at length XOR 8 and answers the first half. The seeded forms are the plain algorithms.
// Pure functions, safe from any thread. A negative length reads no bytes (it still enters the seed and
// the final mix, as the algorithms define).
#pragma once

#include <cstdint>

namespace qel {

// MurmurHash2 with seed 4: the starting value is length XOR 4.
uint32_t MurmurHash2(const void* data, int32_t length);

// First 64-bit half of MurmurHash3_x64_128 with both halves seeded with length XOR 8.
uint64_t MurmurHash3_64(const void* data, int32_t length);

// The plain MurmurHash2 with a caller-chosen seed.
uint32_t MurmurHash2Seeded(const void* data, int32_t length, uint32_t seed);

// The plain MurmurHash3_x64_128 with a caller-chosen seed; out[0] is h1, out[1] is h2.
void MurmurHash3_x64_128(const void* data, int32_t length, uint32_t seed, uint64_t out[2]);

} // namespace qel
