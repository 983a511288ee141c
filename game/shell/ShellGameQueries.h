// What the game shell and the main loop ask of other game services (the game-state machine, the menu
// states, the death reset, the co-op session) and of the game window. An installed function replaces the
// service's own answer (tests, services that come later); without one the answers come from the network
// manager (current and next game state, Default without a manager; the co-op session), the menu-state
// manager, the game window's focus, and "nothing running" for the death reset and the members screen.
// Main thread only; installed before the first frame.
#pragma once

#include <cstdint>

struct ShellGameQueries {
    int32_t (*currentGameState)() = nullptr; // GameStateID
    int32_t (*nextGameState)() = nullptr;
    int32_t (*currentMenuState)() = nullptr; // -1: none
    bool (*isMembersScreenBusy)() = nullptr; // the busy field of the members screen (menu state 60)
    bool (*isDeathResetRunning)() = nullptr;
    bool (*isCoopSession)() = nullptr;
    bool (*isGameWindowInForeground)() = nullptr;
};

void SetShellGameQueries(const ShellGameQueries& queries);
const ShellGameQueries& GetShellGameQueries();

int32_t ShellCurrentGameState();
int32_t ShellNextGameState();
int32_t ShellCurrentMenuState();
bool ShellIsMembersScreenBusy();
bool ShellIsDeathResetRunning();
bool ShellIsCoopSession();
// The game window has the focus (and so is the foreground window); false without a window; always true
// when no one can see the window (SDL's offscreen or dummy video driver).
bool ShellIsGameWindowInForeground();
