// The shift-add-xor hash of a RefString's text: h = h ^ ((h << 5) + (h >> 2) + c) for each byte c taken
// as a signed value, in unsigned 64-bit arithmetic from h = 0. Pure function, safe from any thread.
#pragma once

#include <cstdint>

namespace qel {

class RefString;

uint64_t HashRefString(const RefString& text);

} // namespace qel
