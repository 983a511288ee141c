#include "engine/stream/StreamLayerClock.h"

#include "engine/core/thread/Clock.h"

#include <x86intrin.h>

namespace qel {

namespace {

StreamTimeStampReader g_streamTimeStampReader = nullptr;
uint64_t g_streamTicksPerUs = 0;

} // namespace

void SetStreamTimeStampReader(StreamTimeStampReader reader, uint64_t ticksPerMicrosecond) {
    g_streamTimeStampReader = reader;
    g_streamTicksPerUs = reader != nullptr ? (ticksPerMicrosecond != 0 ? ticksPerMicrosecond : 1) : 0;
}

uint64_t ReadStreamTimeStamp() {
    return g_streamTimeStampReader != nullptr ? g_streamTimeStampReader() : __rdtsc();
}

int64_t StreamMicrosecondsSince(uint64_t start) {
    if (g_streamTicksPerUs == 0) {
        g_streamTicksPerUs = MeasureTscPerMicrosecond();
    }
    const uint64_t now = ReadStreamTimeStamp();
    return now > start ? int64_t((now - start) / g_streamTicksPerUs) : 0;
}

} // namespace qel
