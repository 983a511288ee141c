#include "platform/os/CrashSignals.h"

#include <cstdlib>
#include <cstring>
#include <ucontext.h>

namespace yv::os {

namespace {

constexpr int CrashSignalList[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT};
constexpr size_t CrashAltStackSize = 256 * 1024;
constexpr uint64_t StackOverflowReach = 64 * 1024;

CrashHandler s_crashHandler = nullptr;
alignas(16) char s_crashAltStack[CrashAltStackSize];

void OnCrashSignal(int signal, siginfo_t* info, void* context) {
    const ucontext_t* uc = static_cast<const ucontext_t*>(context);
    CrashException exception = {};
    exception.signal = signal;
    exception.context = context;
    exception.address = uc != nullptr ? static_cast<uint64_t>(uc->uc_mcontext.gregs[REG_RIP]) : 0;
    const bool memoryFault = signal == SIGSEGV || signal == SIGBUS;
    exception.faultAddress = memoryFault && info != nullptr ? reinterpret_cast<uint64_t>(info->si_addr) : 0;
    const uint64_t stackPointer = uc != nullptr ? static_cast<uint64_t>(uc->uc_mcontext.gregs[REG_RSP]) : 0;
    exception.code = ExceptionCodeForSignal(signal, info != nullptr ? info->si_code : 0,
                                            exception.faultAddress, stackPointer);
    if (s_crashHandler != nullptr) {
        s_crashHandler(exception);
    }
    // The handler did not end the process: let the signal do it.
    struct sigaction fallback;
    std::memset(&fallback, 0, sizeof(fallback));
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    raise(signal);
}

} // namespace

uint32_t ExceptionCodeForSignal(int signal, int code, uint64_t faultAddress, uint64_t stackPointer) {
    switch (signal) {
    case SIGSEGV:
        if (faultAddress != 0 && faultAddress < stackPointer + 4096 &&
            faultAddress + StackOverflowReach >= stackPointer) {
            return 0xC00000FD; // stack overflow
        }
        return 0xC0000005; // access violation
    case SIGBUS:
        return code == BUS_ADRALN ? 0x80000002 : 0xC0000006;
    case SIGTRAP:
        return code == TRAP_TRACE ? 0x80000004 : 0x80000003;
    case SIGFPE:
        switch (code) {
        case FPE_INTDIV:
            return 0xC0000094;
        case FPE_INTOVF:
            return 0xC0000095;
        case FPE_FLTDIV:
            return 0xC000008E;
        case FPE_FLTOVF:
            return 0xC0000091;
        case FPE_FLTUND:
            return 0xC0000093;
        case FPE_FLTRES:
            return 0xC000008F;
        case FPE_FLTINV:
            return 0xC0000090;
        case FPE_FLTSUB:
            return 0xC000008C;
        default:
            return 0xC0000090;
        }
    case SIGILL:
        return code == ILL_PRVOPC || code == ILL_PRVREG ? 0xC0000096 : 0xC000001D;
    default:
        return 0xE0000000u | static_cast<uint32_t>(signal); // outside the named codes: an abort
    }
}

bool InstallCrashHandler(CrashHandler handler) {
    s_crashHandler = handler;
    stack_t stack;
    std::memset(&stack, 0, sizeof(stack));
    stack.ss_sp = s_crashAltStack;
    stack.ss_size = sizeof(s_crashAltStack);
    bool ok = sigaltstack(&stack, nullptr) == 0;
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_sigaction = &OnCrashSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : CrashSignalList) {
        ok = sigaction(signal, &action, nullptr) == 0 && ok;
    }
    return ok;
}

} // namespace yv::os
