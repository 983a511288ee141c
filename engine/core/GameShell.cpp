#include "engine/core/GameShell.h"

#include <atomic>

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

} // namespace qel
