// Conversions of the health code that stay defined for any design-data value: floats truncated toward zero
// into the 32-bit range (not-a-number gives 0), seconds to milliseconds, sums kept in the 32-bit range.
#pragma once

#include <cstdint>

namespace qel {

inline int32_t HealthTrunc(float v) {
    if (!(v == v)) {
        return 0;
    }
    if (v >= 2147483520.0f) {
        return INT32_MAX;
    }
    if (v <= -2147483648.0f) {
        return INT32_MIN;
    }
    return int32_t(v);
}

inline int32_t HealthClamp(int64_t v) {
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
}

// Whole milliseconds of a duration in seconds, as a 32-bit clock offset.
inline uint32_t HealthMsFromSeconds(float seconds) {
    return uint32_t(HealthTrunc(seconds * 1000.0f));
}

} // namespace qel
