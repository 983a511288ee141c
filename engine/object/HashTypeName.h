// The component-type name hash: the 32-bit fold that keys design-data entries, component lists and zone
// kinds ("object", "unit", "collisionbox" ...). Letter case is kept. A constexpr header-only function, so
// that lower subsystems (the zone section of the resolve system) can use it without linking this library.
#pragma once

#include <cstdint>

namespace qel {

// h = 0; for each byte c (taken as a signed value): h ^= h * 32 + h / 4 + c, in unsigned 32-bit arithmetic.
constexpr uint32_t HashTypeName(const char* name) {
    uint32_t h = 0;
    for (const char* p = name; p != nullptr && *p != '\0'; ++p) {
        const uint32_t c = uint32_t(int32_t(static_cast<signed char>(*p)));
        h ^= h * 32u + h / 4u + c;
    }
    return h;
}

} // namespace qel
