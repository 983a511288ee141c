// The game's services that the stream system calls: the engine does not know the game, so the game
// installs these at start-up. An entry that is not installed is skipped and its query answers as its
// comment says. Main thread only; install before the first level load.
#pragma once

#include <cstdint>

namespace qel {

struct StreamGameHooks {
    // The current game state id (2 Menuing, 3 Loading, 5 Playing, ...); -1 when not installed.
    int32_t (*getGameState)() = nullptr;
    // Requests a game state; the missing-file report's answer requests 2 (Menuing).
    void (*requestGameState)(int32_t state) = nullptr;
    // Whether this machine is a client of a co-op session (false when not installed).
    bool (*isSessionClient)() = nullptr;
    // One loading frame of the game shell, run on every pass of the level load's wait.
    void (*loadingFrame)() = nullptr;
    // Whether the game shell still runs; the level load's wait ends when it answers false (true when not
    // installed).
    bool (*isShellRunning)() = nullptr;
};

void SetStreamGameHooks(const StreamGameHooks& hooks);
const StreamGameHooks& GetStreamGameHooks();

} // namespace qel
