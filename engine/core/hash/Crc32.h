// CRC-32/BZIP2 checksum (polynomial 0x04C11DB7, most significant bit first, initial value 0xFFFFFFFF,
// result inverted, no reflection). Check value of "123456789": 0xFC891918.
//
// Pure functions over caller-owned bytes; no state, safe from any thread (the lookup tables are
// constant data built at compile time).
#pragma once

#include <cstdint>

namespace qel {

// Checksum of `length` bytes at `data` (data may be null when length is 0). Zero bytes give 0.
uint32_t Crc32(const void* data, uint32_t length);

} // namespace qel
