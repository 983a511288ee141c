// Local minidump files: at most one per run, named "<product>-<version> YYYY-MM-DD-hh-mm-ss.mdmp", written
// to the application's documents folder, with the log's tail as its comment. Safe to call on a crashing
// thread. Implemented once by yv::YvMiniDumpImpl, reached through yv::GetMiniDump.
#pragma once

#include "platform/crash/IYvExceptions.h"
#include "platform/os/System.h"

#include <cstddef>

namespace yv {

class IYvMiniDump {
public:
    virtual ~IYvMiniDump() = default;

    // exception may be null (the calling thread's registers are used). False when a dump was already
    // written in this run, when asking for a path was declined, or when the file cannot be created.
    virtual bool Write(const ExceptionPointers* exception, const os::LocalTime& time, const char* comment,
                       size_t commentSize, bool askPath) = 0;
};

} // namespace yv
