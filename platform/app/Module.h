// Module records: what the porting layer knows of a loaded module (the game executable, the porting
// layer itself). A module handle points at one of these static records; the version information of the
// executable is compiled into it.
#pragma once

#include <cstdint>

namespace yv {

struct VersionInfo {
    const char* productName;
    uint16_t major;
    uint16_t minor;
    uint16_t build;
    uint16_t revision;
};

struct Module {
    const char* name;
    const VersionInfo* version; // null when the module carries no version information
};

using ModuleHandle = const Module*;

} // namespace yv
