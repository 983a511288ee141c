// What the game shell and the main loop ask of game services that are installed later (the game-state
// machine, the menu states, the death reset, the co-op session) and of the game window. Each answer is a
// function the owning service installs at start-up; until then the shell hears "no such thing": game state
// Default, no menu state, nothing running, no session, and the game window's own focus for the foreground.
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
// The game window has the focus (and so is the foreground window); false without a window.
bool ShellIsGameWindowInForeground();
