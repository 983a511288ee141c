// The game's own game states for the network manager, the process-wide values they share, and the calls
// they make into parts of the game that the shell connects at start-up (the level change and level load,
// the main loop's world update, the game notifier, the save and stream services).
//
// Main thread only. Every hook is optional: until the shell installs it, the call does nothing, so the
// states run without the services that are not built yet. A missing query answers as if the service had
// nothing to say: level loads and streaming count as done, replicated instances as created, no save is
// pending, no movie or notification plays, no profile is active, no widget can be created (-1), no zone is
// collected and the game is not in the multiplayer game mode.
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
    void (*clearLevelRunnable)() = nullptr;     // Runnables::Clear
    void (*setLevelRunnableFrontEnd)() = nullptr;         // the runnable's front-end flag
    void (*loadLevel)() = nullptr;                        // LoadLevel: loads the level of nextUnitName
    void (*endLoadScreen)() = nullptr;                    // the end of the load screen
    void (*clearMenuCache)() = nullptr;                   // MenuManager::ClearCache
    void (*onGameStateProcess)(GameStateID id) = nullptr; // IGameNotifier::OnGameStateProcess
    void (*updateWorld)() = nullptr;                      // Gameloop::UpdateWorld

    // Loading and Waiting.
    void (*setPhotoCaptureActive)(bool active) = nullptr; // yv::IYvAnsel::SetActive
    void (*broadcastEvent)(const char* name) = nullptr;   // EventSystem::BroadcastEvent of the named event
    void (*waitForSave)(bool wait) = nullptr;             // SAVE_WaitForSave
    // UiWidgetManager::Update and the unload of the front-end collection.
    void (*leaveFrontEndUi)() = nullptr;
    // SAVE_ReloadProfileData (signed-in user only), SAVE_RestoreGameData (false, false), then the current
    // checkpoint of the saved global-state record becomes (startRef, zone) with the zone's name as unit name.
    void (*restoreStartPoint)(int32_t zone, uint64_t startRef) = nullptr;
    void (*setNetStreamLoadFlag)(bool on) = nullptr;         // the network stream manager's load flag
    void (*resetNetStreamUnits)() = nullptr;                 // qel::NetStreamManager::ResetUnits
    bool (*isMultiplayerGameMode)() = nullptr;               // IsMultiplayerGameMode (false when missing)
    void (*startLoadScreen)(const char* unitName) = nullptr; // Gameloop::StartLoadScreen
    void (*loadingFrame)() = nullptr;                        // Gameloop::LoadingFrame
    bool (*isSavePending)() = nullptr;            // the save/load coordinator has an operation pending
    void (*serviceSave)() = nullptr;              // one pass of the save back end
    void (*startMultiplayerGameData)() = nullptr; // SAVE_StartMultiplayerGameData
    void (*applyBarrowPlayerType)() = nullptr;    // the challenge-mode manager's ApplyBarrowPlayerType
    void (*requestLevelChangeByName)(const char* name,
                                     int32_t kind) = nullptr; // Gameloop::RequestLevelChangeByName
    // Gameloop::LoadLevel: false when the game shell stopped during the load (true when missing).
    bool (*loadLevelChecked)() = nullptr;
    void (*updateStreamUnits)() = nullptr;  // Gameloop::UpdateStreamUnits
    bool (*isLevelDataMissing)() = nullptr; // StreamLoadLevel's missing-data flag (false when missing)
    bool (*areListedUnitsLoaded)() =
        nullptr; // qel::NetStreamManager::AreListedUnitsLoaded (true when missing)
    bool (*isStreamingIdle)(bool includeQueued) = nullptr; // qel::IsStreamingIdle (true when missing)
    void (*pumpStreamUnits)() = nullptr;                   // qel::StreamUnit::Pump (false, false)
    // When root widget 7 is open: qel::SubtitlesManager::SetVisible (false) and closing root widget 7.
    void (*closeSubtitleRoot)() = nullptr;
    // In a session: every replicated net instance has its live, initialised local instance (true when
    // missing).
    bool (*areReplicatedInstancesCreated)() = nullptr;
    bool (*isMoviePlaying)() = nullptr; // qel::MovieManager::IsPlaying

    // Playing.
    void (*clearSubtitlesSuppressed)() = nullptr;
    void (*openHighlightsGroup)(const char* name) = nullptr;  // yv::IYvNvShadowPlay::OpenGroup
    void (*closeHighlightsGroup)(const char* name) = nullptr; // yv::IYvNvShadowPlay::CloseGroup (name, 0)
    // UiWidgetManager::CreateWidget (type, parent = the root widget's id): the id, -1 when the widget
    // cannot be created (and when missing).
    int32_t (*createWidget)(int32_t type, int32_t rootWidget) = nullptr;
    void (*openWidget)(int32_t id) = nullptr;    // qel::UiWidgetBase::Open when the widget exists
    void (*destroyWidget)(int32_t id) = nullptr; // UiWidgetManager::DestroyWidget
    // qel::UiWidgetBase::Hide (fade; release true) when the widget exists.
    void (*hideWidget)(int32_t id, float fade) = nullptr;
    void (*showWidget)(int32_t id, float fade) = nullptr; // qel::UiWidgetBase::Show when the widget exists
    void (*closeWidget)(int32_t id) = nullptr;            // qel::UiWidgetBase::Close
    void (*showRootWidget)(int32_t root, float fade) = nullptr; // UiWidgetManager::ShowRootWidget
    void (*setMainFocusUnit)(const char* unitName) = nullptr;   // the main focus unit, when the name is known
    // The game HUD's collection (the multiplayer HUD's in the multiplayer game mode), the level runnable's
    // name emptied, root widget 14 opened and every root widget but 1 shown.
    void (*openPlayingHud)(bool multiplayer) = nullptr;
    // Multiplayer game mode: with the current multiplayer entry flag, LockPlayerInput and
    // SetLocalChallengeState (3); otherwise StartGameplay.
    void (*startChallengeGameplay)() = nullptr;
    // When the network stream manager's main focus unit is a known unit: SetStreamFocusFromPlayer.
    void (*focusStreamOnPlayer)() = nullptr;
    void (*startGlobalRamp)(int32_t ramp, float value, float frames, int32_t mode) = nullptr;
    bool (*isGameFrameOptionOn)(bool* on) = nullptr; // false without an active profile; else the option
    void (*bindPlayerNotifications)(int32_t widget) = nullptr; // PlayerNotificationManager::BindWidget
    void (*syncAchievementStoreStats)() = nullptr;
    void (*setChallengeRunPaused)(bool paused) = nullptr; // the challenge manager's runPaused
    // The broadcast prompt's "yes": the profile's "Broadcast_Interactions" option on and a profile save.
    void (*enableBroadcastInteractions)() = nullptr;
    void (*releaseGameplayHeldZones)() = nullptr; // GameplayHeldZones::ReleaseAll
    void (*clearPlayerNotifications)() = nullptr; // PlayerNotificationManager::Clear
    // The middle of closing the HUD: notifications, shop and challenge widgets closed, the inventory helper
    // reset, the children of root widgets 3, 6, 4, 5, 13 and 8 destroyed and flushed, root widget 14
    // closed, the hide counts reset and the movie queue cleared.
    void (*closePlayingHud)() = nullptr;
    // When menu state 86 exists: UiMenuStateStatus::DestroyWidgets and UiMenuStateStatus::Close (-1).
    void (*closeStatusMenu)() = nullptr;
    void (*clearActiveObjectives)() = nullptr;   // MissionObjectiveManager::ClearActive
    bool (*isLocalPlayerInputBound)() = nullptr; // the local player's input component is active and bound

    // ResetIntros.
    // InventoryComponent::CollectZones of the local player's instance: at most max zones into zones.
    uint32_t (*collectInventoryZones)(int32_t* zones, uint32_t max) = nullptr;
    void (*requestZone)(int32_t zone) = nullptr; // qel::ObjectZoneManager::RequestZone (id, false, none, 3)
    void (*releaseZone)(int32_t zone) = nullptr; // qel::ObjectZoneManager::ReleaseZone (id, false, none)
    void (*prepareLevelReload)() = nullptr;      // LevelReload::Prepare (snapshot, true, false)
    void (*runLevelReload)(bool respawnAtStart) = nullptr; // LevelReload::Run, then the snapshot freed
    void (*showHiddenRootWidgets)() = nullptr;
    void (*resetAllInputDevices)() = nullptr; // qel::ResetAllInputDevices

    // Quitting.
    // The host-lost notification: whether a notification is still on screen
    // (qel::NotificationDisplayManagerBase::IsShowing), whether the user manager's own one is, and showing
    // the localized "connection_lost" (type 17) with its id (-1 when none was shown).
    bool (*isNotificationShowing)(int32_t id) = nullptr;
    bool (*isUserNotificationShowing)() = nullptr;
    int32_t (*showConnectionLost)() = nullptr;
    // MarkupManager::ClearAddedMarkups, MissionObjectiveManager::ClearActive, qel::StreamUnit::DumpAll (0,
    // 0).
    void (*clearLevelForQuit)() = nullptr;
    // NetObject::DestroyIfFree on every master net object that is not a local player's info.
    void (*destroyFreeNetObjects)() = nullptr;
    void (*exitChallengeMode)() = nullptr; // ExitChallengeMode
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

// The network manager's state factory: the game's state for every id but Default (null for it).
GameState* CreateGameState(GameStateID id);
// Builds the network manager with the game's states (Booting current).
void CreateGameStates();
// The first real game-state request, at the end of game initialisation: the network manager's Init with
// the front-end start flag and the game shell's host and join requests (neither without a shell).
void RequestFirstGameState();
