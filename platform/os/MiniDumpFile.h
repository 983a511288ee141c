// A minimal minidump in the public Microsoft format, written by our own code: header, system info, the
// exception with the crashing thread's processor context, that thread with up to 64 KiB of its stack, the
// module list (from /proc/self/maps) and an optional ANSI comment stream (type 10).
//
// Safe to call from a signal handler: it uses static buffers, open/read/write and no allocation. Not
// reentrant: one dump at a time per process.
#pragma once

#include <cstddef>
#include <cstdint>

namespace yv::os {

// Stream types of the format.
constexpr uint32_t MiniDumpThreadListStream = 3;
constexpr uint32_t MiniDumpModuleListStream = 4;
constexpr uint32_t MiniDumpExceptionStream = 6;
constexpr uint32_t MiniDumpSystemInfoStream = 7;
constexpr uint32_t MiniDumpCommentStreamA = 10;
constexpr uint32_t MiniDumpSignature = 0x504D444D; // "MDMP"
constexpr uint32_t MiniDumpVersion = 0xA793;

struct MiniDumpContent {
    uint32_t exceptionCode;
    uint64_t exceptionAddress;
    const void* context; // a signal handler's ucontext_t; null: the calling thread's registers now
    uint32_t threadId;
    const char* comment; // null for no comment stream
    size_t commentSize;  // bytes, terminator included when the caller wants it
};

// Writes the dump to an open file descriptor; false when a write fails.
bool WriteMiniDump(int fd, const MiniDumpContent& content);

} // namespace yv::os
