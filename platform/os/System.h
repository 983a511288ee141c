// Process and machine facts the porting layer asks Windows for: thread ids, a debugger, memory status,
// the local time with milliseconds and the operating-system name. Stateless and thread-safe.
#pragma once

#include <cstdint>
#include <string>

namespace yv::os {

// The kernel id of the calling thread (the id shown in log lines).
uint32_t GetCurrentThreadId();

// True when a tracer (debugger) is attached to the process.
bool IsDebuggerPresent();

struct MemoryStatus {
    uint64_t totalPhysical;
    uint64_t availablePhysical;
    uint64_t totalVirtual;
    uint64_t availableVirtual;
};

// Physical memory from /proc/meminfo; virtual memory is the 47-bit user address space less what the
// process has mapped. False when the figures cannot be read.
bool QueryMemoryStatus(MemoryStatus& status);

struct LocalTime {
    int year, month, day, hour, minute, second, millisecond;
};
LocalTime GetLocalTime();

// "Linux <release>" from uname, with the distribution's PRETTY_NAME in brackets when known.
std::string DescribeOperatingSystem();

} // namespace yv::os
