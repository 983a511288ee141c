// Fatal signals turned into exception records as the original platform reports them: the signal and its
// cause map to an exception code (access violation, stack overflow, integer divide by zero ...), the
// address is the faulting instruction's, and the processor context is the handler's ucontext_t.
//
// Install sets one process-wide handler for SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP and SIGABRT, run on
// an alternate signal stack of the installing thread (so a stack overflow can still be reported). When
// the handler returns, the signal's default action ends the process.
#pragma once

#include <csignal>
#include <cstdint>

namespace yv::os {

struct CrashException {
    uint32_t code;
    uint64_t address;      // the instruction that faulted
    uint64_t faultAddress; // the data address of a memory fault, else 0
    int signal;
    const void* context; // ucontext_t
};

using CrashHandler = void (*)(const CrashException& exception);

// Installs (or replaces) the handler; true when every signal could be hooked.
bool InstallCrashHandler(CrashHandler handler);

// The exception code of a signal and its si_code. A segmentation fault whose address lies within 64 KiB
// below the stack pointer is a stack overflow.
uint32_t ExceptionCodeForSignal(int signal, int code, uint64_t faultAddress, uint64_t stackPointer);

} // namespace yv::os
