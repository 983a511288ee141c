#include "engine/core/math/Random.h"

#include <atomic>
#include <bit>

namespace qel {

namespace {

constexpr uint64_t kRandomMultiplier = 0x27bb2ee687b0b0fdull;
std::atomic<uint64_t> g_randomState{891723u};

} // namespace

uint32_t Random() {
    uint64_t current = g_randomState.load(std::memory_order_relaxed);
    uint64_t next;
    do {
        next = current * kRandomMultiplier;
    } while (!g_randomState.compare_exchange_weak(current, next, std::memory_order_relaxed));
    return static_cast<uint32_t>(next >> 32);
}

float RandomRange(float a, float b) {
    const uint32_t c = Random() % 8388609u;
    if (c == 8388608u) {
        return b;
    }
    // 1 + c / 2^23, built from its bits.
    const float f = std::bit_cast<float>(0x3f800000u | c);
    return a + (b - a) * (f - 1.0f);
}

} // namespace qel
