#include "engine/core/GameShell.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace qel {

namespace {
// Read from any thread that reports a fatal error, so kept atomic.
std::atomic<GameShell*> s_gameShell{nullptr};
} // namespace

GameShell* GetGameShell() {
    return s_gameShell.load(std::memory_order_acquire);
}

void SetGameShell(GameShell* shell) {
    s_gameShell.store(shell, std::memory_order_release);
}

void PumpGameShellWhileWaiting() {
    if (GameShell* shell = GetGameShell()) {
        shell->PumpWhileWaiting();
    }
}

void ReportGameDataError(const char* format, ...) {
    GameShell* shell = GetGameShell();
    if (shell == nullptr) {
        return;
    }
    char details[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(details, sizeof(details), format, arguments);
    va_end(arguments);
    shell->ReportDataError(details);
}

} // namespace qel
