// The engine's monotonic clock: a running total in microseconds, advanced from the performance counter
// (CLOCK_MONOTONIC, in nanoseconds) and never moved backwards. A reading at or below the previous one
// adds nothing and becomes the new base. Any thread may read; concurrent readers each add their own
// disjoint interval. The counter is replaceable for tests (SetClockCounter).
#pragma once

#include <cstdint>

namespace qel {

// Called once at start-up, before the clock is read (a reading before it counts from the counter's origin).
void InitClock();
uint64_t GetTimeUs();
// The same running total in milliseconds.
uint64_t GetTimeMs();
// The performance counter's value, and its ticks converted to microseconds.
uint64_t GetRawTicks();
uint64_t TicksToMicroseconds(uint64_t ticks);
// Processor time-stamp ticks per microsecond, measured over 10 ms of the performance counter (500 when the
// measurement gives 0 or the counter does not move).
uint64_t MeasureTscPerMicrosecond();

// Replaces the performance counter (null restores the system counter) and its frequency in ticks per
// second; the running total and the last reading are reset to 0. For tests.
using ClockCounter = uint64_t (*)();
void SetClockCounter(ClockCounter counter, uint64_t frequency);

} // namespace qel
