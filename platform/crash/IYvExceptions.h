// Crash handling: installs the process's fatal-signal handler, starts crash reporting (a handler process
// that uploads reports with the log attached) and keeps the annotations every report carries (system
// description, display settings, values set by the game).
//
// Install runs once, early in pre-initialisation on the main thread; SetAnnotation and RefreshAnnotations
// run on the main thread. HandleUnhandledException runs on the crashing thread and ends the process; a
// second crash while one is handled ends it at once.
// Implemented once by yv::YvExceptionsImpl, reached through yv::GetExceptions.
#pragma once

#include "platform/app/YvAllocator.h"
#include "platform/os/CrashSignals.h"

namespace yv {

// An exception as the signal handler reports it: code, instruction address, processor context.
using ExceptionPointers = os::CrashException;

class IYvExceptions {
public:
    virtual ~IYvExceptions() = default;

    virtual void Install() = 0;
    // Does nothing.
    virtual void ParseCommandLine(const char* commandLine) = 0;
    // The name of the exception's code, or "Unknown exception".
    virtual void GetExceptionName(String& out, const ExceptionPointers& exception) = 0;
    // Returns 1 only when a crash is already being handled; otherwise the process ends here.
    virtual int HandleUnhandledException(const ExceptionPointers& exception) = 0;
    // False for an empty key or an unchanged value; true when the game's annotations changed.
    virtual bool SetAnnotation(const char* key, const char* value) = 0;
    virtual void RefreshAnnotations() = 0;
};

} // namespace yv
