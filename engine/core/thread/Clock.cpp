#include "engine/core/thread/Clock.h"

#include <atomic>
#include <ctime>
#include <x86intrin.h>

namespace qel {

namespace {

constexpr uint64_t SystemCounterFrequency = 1000000000; // nanoseconds

uint64_t SystemClockCounter() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

std::atomic<ClockCounter> s_clockCounter{SystemClockCounter};
std::atomic<uint64_t> s_clockFrequency{SystemCounterFrequency};
std::atomic<double> s_ticksPerMicrosecond{SystemCounterFrequency * 0.000001};
std::atomic<uint64_t> s_lastReadingUs{0};
std::atomic<uint64_t> s_runningTotalUs{0};

// Counter to microseconds; the product is taken in 128 bits, so it does not wrap.
uint64_t ClockReadingUs() {
    const uint64_t ticks = s_clockCounter.load(std::memory_order_relaxed)();
    const uint64_t frequency = s_clockFrequency.load(std::memory_order_relaxed);
    return static_cast<uint64_t>(static_cast<unsigned __int128>(ticks) * 1000000u / frequency);
}

uint64_t AdvanceClock() {
    const uint64_t now = ClockReadingUs();
    const uint64_t last = s_lastReadingUs.exchange(now, std::memory_order_relaxed);
    const auto delta = static_cast<int64_t>(now - last);
    if (delta > 0) {
        return s_runningTotalUs.fetch_add(static_cast<uint64_t>(delta), std::memory_order_relaxed) +
               static_cast<uint64_t>(delta);
    }
    return s_runningTotalUs.load(std::memory_order_relaxed);
}

} // namespace

void InitClock() {
    s_ticksPerMicrosecond.store(static_cast<double>(s_clockFrequency.load()) * 0.000001);
    s_lastReadingUs.store(ClockReadingUs());
}

uint64_t GetTimeUs() {
    return AdvanceClock();
}

uint64_t GetTimeMs() {
    return AdvanceClock() / 1000;
}

uint64_t GetRawTicks() {
    return s_clockCounter.load(std::memory_order_relaxed)();
}

uint64_t TicksToMicroseconds(uint64_t ticks) {
    return static_cast<uint64_t>(static_cast<double>(ticks) /
                                 s_ticksPerMicrosecond.load(std::memory_order_relaxed));
}

uint64_t MeasureTscPerMicrosecond() {
    // Counter readings in a row without a change after which the counter is taken for stopped (a test's
    // fixed counter): the wait ends and the measurement gives the fallback instead of spinning for ever. A
    // running counter changes within a few reads.
    constexpr uint32_t StoppedReads = 100000;
    constexpr uint64_t Fallback = 500;
    const uint64_t frequency = s_clockFrequency.load(std::memory_order_relaxed);
    const auto wait = static_cast<uint64_t>(static_cast<float>(frequency) * 0.01f);
    const uint64_t tscStart = __rdtsc();
    const uint64_t start = GetRawTicks();
    uint64_t last = start;
    uint32_t unchanged = 0;
    uint64_t now = start;
    while (now - start < wait) {
        now = GetRawTicks();
        if (now != last) {
            last = now;
            unchanged = 0;
        } else if (++unchanged >= StoppedReads) {
            return Fallback;
        }
    }
    const uint64_t tscEnd = __rdtsc();
    // Divided by the time that really passed, not the 10 ms asked for: a thread descheduled inside the wait
    // comes back long after it, and both counters have moved on by then.
    const double elapsedUs = static_cast<double>(now - start) * 1000000.0 / static_cast<double>(frequency);
    const auto perMicrosecond =
        elapsedUs > 0.0 ? static_cast<uint64_t>(static_cast<double>(tscEnd - tscStart) / elapsedUs) : 0;
    return perMicrosecond != 0 ? perMicrosecond : Fallback;
}

void SetClockCounter(ClockCounter counter, uint64_t frequency) {
    s_clockCounter.store(counter != nullptr ? counter : SystemClockCounter);
    s_clockFrequency.store(counter != nullptr && frequency != 0 ? frequency : SystemCounterFrequency);
    s_ticksPerMicrosecond.store(static_cast<double>(s_clockFrequency.load()) * 0.000001);
    s_lastReadingUs.store(0);
    s_runningTotalUs.store(0);
}

} // namespace qel
