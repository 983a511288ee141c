// The time-stamp reading that the per-frame streaming budgets (layer updates, placement births) are
// measured with: the processor's time-stamp counter, turned into microseconds with the rate measured once
// at first use. The reading is replaceable (SetStreamTimeStampReader), so budget behaviour can be driven by
// a counter that moves only when told to. Main thread only.
#pragma once

#include <cstdint>

namespace qel {

using StreamTimeStampReader = uint64_t (*)();
// Replaces the counter and its ticks per microsecond (null restores the processor's counter and its measured
// rate; a rate of 0 counts as 1).
void SetStreamTimeStampReader(StreamTimeStampReader reader, uint64_t ticksPerMicrosecond);
uint64_t ReadStreamTimeStamp();
// Whole microseconds since a reading taken with ReadStreamTimeStamp.
int64_t StreamMicrosecondsSince(uint64_t start);

} // namespace qel
