// SincFilter: smooths a stream of samples with sinc weights over the newest samples of a ring of at most
// 100. Plain record owned by its user; not thread-safe.
//
// AddSample needs a ring size of 1 to 100, the write index inside the ring and a window of 0 to the ring
// size; Offset needs a ring size of 0 to 100. A record that breaks these is reported through the
// fatal-error path and left untouched (AddSample then returns the old filtered value), so a bad record
// never reaches outside the ring.
#pragma once

#include <cstdint>

namespace qel {

struct SincFilter {
    static constexpr int32_t Capacity = 100;

    // Stores the sample at the write index, advances it, and returns the new filtered value: the
    // window's samples from oldest to newest weighted by sin(t)/t with t = cutoff * e * pi, e going from
    // -1 in steps of 1 / step divisor, divided by the sum of the weights.
    float AddSample(float sample);
    // Adds d to the filtered value and to the first ring-size samples (the world origin moved).
    void Offset(float d);

    float m_value = 0.0f;
    float m_samples[Capacity] = {};
    int32_t m_writeIndex = 0;
    int32_t m_ringSize = 0;
    int32_t m_window = 0;
    int32_t m_stepDivisor = 1;
    int32_t m_cutoffFactor = 0;

private:
    bool IsValid() const;
};

} // namespace qel
