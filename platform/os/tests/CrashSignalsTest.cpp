#include "platform/os/CrashSignals.h"

#include "testing/ChildProcess.h"

#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

namespace yv::os {
namespace {

TEST(CrashSignalsTest, SignalsMapToExceptionCodes) {
    const struct {
        int signal, code;
        uint64_t fault, stack;
        uint32_t expected;
    } cases[] = {
        {SIGSEGV, SEGV_MAPERR, 0, 0x7fff0000, 0xC0000005},
        {SIGSEGV, SEGV_ACCERR, 0x7ffeff00, 0x7fff0000, 0xC00000FD}, // just below the stack pointer
        {SIGSEGV, SEGV_MAPERR, 0x1000, 0x7fff0000, 0xC0000005},
        {SIGBUS, BUS_ADRALN, 8, 0, 0x80000002},
        {SIGBUS, BUS_ADRERR, 8, 0, 0xC0000006},
        {SIGTRAP, TRAP_BRKPT, 0, 0, 0x80000003},
        {SIGTRAP, TRAP_TRACE, 0, 0, 0x80000004},
        {SIGFPE, FPE_INTDIV, 0, 0, 0xC0000094},
        {SIGFPE, FPE_INTOVF, 0, 0, 0xC0000095},
        {SIGFPE, FPE_FLTDIV, 0, 0, 0xC000008E},
        {SIGFPE, FPE_FLTOVF, 0, 0, 0xC0000091},
        {SIGFPE, FPE_FLTUND, 0, 0, 0xC0000093},
        {SIGFPE, FPE_FLTRES, 0, 0, 0xC000008F},
        {SIGFPE, FPE_FLTINV, 0, 0, 0xC0000090},
        {SIGFPE, FPE_FLTSUB, 0, 0, 0xC000008C},
        {SIGILL, ILL_PRVOPC, 0, 0, 0xC0000096},
        {SIGILL, ILL_PRVREG, 0, 0, 0xC0000096},
        {SIGILL, ILL_ILLOPC, 0, 0, 0xC000001D},
        {SIGABRT, 0, 0, 0, 0xE0000000u | SIGABRT},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExceptionCodeForSignal(c.signal, c.code, c.fault, c.stack), c.expected)
            << c.signal << "/" << c.code;
    }
}

uint32_t g_crashSignalsSeenCode = 0;
void RecordCrashAndExit(const CrashException& exception) {
    _exit(exception.code == 0xC0000005 && exception.faultAddress == 0 && exception.address != 0 ? 42 : 1);
}

TEST(CrashSignalsTest, NullDereferenceReachesTheHandler) {
    const int code = ash::testing::RunInChild([] {
        InstallCrashHandler(&RecordCrashAndExit);
        volatile int* nowhere = nullptr;
        *nowhere = g_crashSignalsSeenCode;
        return 0;
    });
    EXPECT_EQ(code, 42);
}

void RecordStackOverflowAndExit(const CrashException& exception) {
    _exit(exception.code == 0xC00000FD ? 42 : 1);
}

// Far deeper than any stack: each level keeps a buffer alive on the stack until the stack runs out.
volatile int g_crashSignalsDepthLimit = 1 << 30;

__attribute__((noinline)) int RecurseUntilTheStackRunsOut(int depth) {
    if (depth == g_crashSignalsDepthLimit) {
        return 0;
    }
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    return RecurseUntilTheStackRunsOut(depth + 1) + frame[0];
}

TEST(CrashSignalsTest, StackOverflowIsReportedFromTheAlternateStack) {
    const int code = ash::testing::RunInChild([] {
        InstallCrashHandler(&RecordStackOverflowAndExit);
        return RecurseUntilTheStackRunsOut(0);
    });
    EXPECT_EQ(code, 42);
}

} // namespace
} // namespace yv::os
