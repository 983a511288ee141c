// EstimateMedian: a bisection estimate of the median of a set of values. Pure function over the caller's
// values (a plain array of count floats); no failure.
#pragma once

#include <cstdint>

namespace qel {

// Starting at m = start, at most iterations times: s = (values above m) - (values below m), equal values
// counting nothing; s <= -tolerance moves high to m, s >= tolerance moves low to m, otherwise m is
// returned; then m = (low + high) / 2. Returns the last m (start when iterations <= 0).
float EstimateMedian(const float* values, int32_t count, float start, float low, float high,
                     int32_t tolerance, int32_t iterations);

} // namespace qel
