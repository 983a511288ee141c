// The game's own game states for the network manager, the process-wide values they share, and the calls
// they make into parts of the game that the shell connects at start-up (the level change and level load,
// the main loop's world update, the game notifier, the save and stream services).
//
// Main thread only. Every hook is optional: until the shell installs it, the call does nothing (and the
// level load counts as done), so the states run without the services that are not built yet.
#pragma once

#include "game/net/GameState.h"

#include <cstdint>

struct GameStateHooks {
    void (*pushPlatformState)(const char* name) = nullptr;             // yv::IYvGameState::PushState
    void (*popPlatformState)(const char* name, bool unused) = nullptr; // yv::IYvGameState::PopState
    void (*resetAutosaveState)() = nullptr;                            // SAVE_ResetAutosaveState
    void (*resetMacroPermutations)() = nullptr;                        // qel::MacroPermutationManager::Reset
    void (*resetLevelManagers)() = nullptr;                            // ResetLevelManagers
    void (*setLevelChangeKind)(int32_t kind) = nullptr;                // the level change's kind
    void (*exitLevel)() = nullptr;                                     // Gameloop::ExitLevel
    void (*setNetStreamEnabled)(bool enabled) = nullptr;               // qel::NetStreamManager::SetEnabled
    void (*clearPauseRequests)() = nullptr;                            // qel::PauseManager::ClearAllRequests
    // The front end's UI: unload the game-HUD and multiplayer-HUD collections, load the front-end collection,
    // open and show root widget 3 (fade 0.25) and show root widget 11 (fade 0.25).
    void (*openFrontEndUi)() = nullptr;
    void (*resetMap)() = nullptr; // MapManager::ResetMap
    // Recreate and open the button legend, create and open the infocast and new-challenge widgets when
    // missing; with returnedFromGame set the infocast's returned-from-game flag.
    void (*createFrontEndWidgets)(bool returnedFromGame) = nullptr;
    // Destroy the button legend and new-challenge widgets, hide and destroy the map-vote dialog, hide and
    // close root widget 3, destroy the infocast widget.
    void (*destroyFrontEndWidgets)() = nullptr;
    void (*clearFrontEndInstances)() = nullptr; // the front-end menus' instance list
    void (*loadFrontEndCollection)() = nullptr; // the front-end collection (flush, no user data, priority 3)
    void (*clearLevelRunnable)() = nullptr;     // LevelRunnable::Clear
    void (*setLevelRunnableFrontEnd)() = nullptr;         // the runnable's front-end flag
    void (*loadLevel)() = nullptr;                        // LoadLevel: loads the level of nextUnitName
    void (*endLoadScreen)() = nullptr;                    // the end of the load screen
    void (*clearMenuCache)() = nullptr;                   // MenuManager::ClearCache
    void (*onGameStateProcess)(GameStateID id) = nullptr; // IGameNotifier::OnGameStateProcess
    void (*updateWorld)() = nullptr;                      // Gameloop::UpdateWorld
};

void SetGameStateHooks(const GameStateHooks& hooks);
const GameStateHooks& GetGameStateHooks();

// The front-end start flag: set at the start of game initialisation, cleared when Menuing or the object
// viewer is left.
void SetFrontEndStart(bool start);
bool IsFrontEndStart();

// Copies the game shell's default level name (its start unit; empty without a shell) into the next-level
// buffer (GameFrameState::nextUnitName).
void CopyDefaultLevelToNextLevel();

// The network manager's state factory: Booting, Menuing and the object viewer; null for the other ids.
GameState* CreateGameState(GameStateID id);
// Builds the network manager with the game's states (Booting current).
void CreateGameStates();
// The first real game-state request, at the end of game initialisation: the network manager's Init with
// the front-end start flag and the game shell's host and join requests (neither without a shell).
void RequestFirstGameState();
