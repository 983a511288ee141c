#include "engine/core/math/Median.h"

namespace qel {

float EstimateMedian(const float* values, int32_t count, float start, float low, float high,
                     int32_t tolerance, int32_t iterations) {
    float m = start;
    for (int32_t step = 0; step < iterations; ++step) {
        int32_t s = 0;
        for (int32_t i = 0; i < count; ++i) {
            if (values[i] > m) {
                ++s;
            } else if (values[i] < m) {
                --s;
            }
        }
        if (s <= -tolerance) {
            high = m;
        } else if (s >= tolerance) {
            low = m;
        } else {
            return m;
        }
        m = (low + high) * 0.5f;
    }
    return m;
}

} // namespace qel
