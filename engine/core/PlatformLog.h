// The engine's road into the platform log.
//
// The engine does not know the porting layer; the process entry installs a sink that forwards each line
// (a tag and the finished text) to the platform log. Without a sink, lines go to standard error as
// "[tag] text", which lands in the log file as well once the platform log has redirected it.
// Any thread may log; the sink must be thread-safe. Install and remove the sink while no other thread logs.
#pragma once

namespace qel {

using PlatformLogSink = void (*)(const char* tag, const char* text);

// Installs the sink (null restores the standard-error fallback); returns the previous one.
PlatformLogSink SetPlatformLogSink(PlatformLogSink sink);

// Formats into a 4096-byte buffer (longer texts are cut) and hands the line to the sink.
void PlatformLog(const char* tag, const char* format, ...) __attribute__((format(printf, 2, 3)));

} // namespace qel
