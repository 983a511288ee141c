#include "engine/core/PlatformLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace qel {

namespace {
std::atomic<PlatformLogSink> s_sink{nullptr};
} // namespace

PlatformLogSink SetPlatformLogSink(PlatformLogSink sink) {
    return s_sink.exchange(sink);
}

void PlatformLog(const char* tag, const char* format, ...) {
    char text[4096];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);

    if (PlatformLogSink sink = s_sink.load()) {
        sink(tag, text);
    } else if (tag[0] != '\0') {
        fprintf(stderr, "[%s] %s\n", tag, text);
    } else {
        fprintf(stderr, "%s\n", text);
    }
}

} // namespace qel
