// The level change, the level load and the loading frames of the main loop.
//
// A level change writes the next unit's name into the frame record and sets the change up; the Loading
// state then runs LoadLevel, which shows the load screen, tears the old level down, streams the new one in,
// places the local player, waits until streaming and rendering have settled and fades the picture in.
// Every wait is a loop that keeps the game alive with one LoadingFrame per pass and ends early when the
// game shell stops running. Everything here runs on the main thread inside a game state's Process; the
// other subsystems are reached through LevelServices (unconnected operations are skipped).
#pragma once

#include "game/shell/LevelServices.h"

#include <cstdint>

namespace Gameloop {

constexpr int32_t LevelChangeKindWithFrames = 4; // the request's resource wait shows loading frames
constexpr int32_t MenuStateLoading = 71;
constexpr int32_t MenuStateLegal = 0;
constexpr int32_t MenuStateMainMenuSkip = 14;
constexpr int32_t LoadMoviePlayMode = 3;
constexpr int32_t LoadMovieSoundKind = 3;
constexpr int32_t ScreenFadeRamp = 9;
constexpr uint32_t SettleBudgetUs = 30000;
constexpr uint64_t SettleTimeLimitUs = 30000000;
constexpr const char* LoadingPlatformState = "Loading";
constexpr const char* GameRulesChangedEvent = "evGameRulesChanged";
constexpr int32_t NoLoadMovie = -1;

// Queues a change to the unit name (written lower case into nextUnitName) after waiting for outstanding
// resource loads (with loading frames when kind is 4); dropped while a change is in progress.
void RequestLevelChangeByName(const char* name, int32_t kind);
// The set-up of a level change: pause requests, watch list, widgets, conversations, checkpoint set, pads,
// levelChangeInProgress set with loopMode 0 (running), the kind, ResetLevelManagers, motion blur back on.
void BeginLevelChange(int32_t kind);
// Loads the level of nextUnitName; true when the game shell still runs at the end (a missing unit still
// counts as loaded).
bool LoadLevel();
// Shows the load screen: the platform state "Loading", the load movie the level runnable names, or the
// loading menu (the legal menu on the very first load after booting).
void StartLoadScreen(const char* unitName);
// Builds the per-level tables, unloads the old level and waits for the new one; the wait's result.
bool SwitchLevel(const char* unitName);
void BroadcastGameRulesChanged();
void RegisterGameModeRules();
// Resets the per-level state of the other subsystems and requests the named unit.
void UnloadLevel(const char* unitName);
// Waits for the unit to stream in and finishes its load; false when the unit does not exist.
bool WaitForLevel(const char* unitName);
void FinishLevelLoad(LevelUnit unit);
// Applies the items of every reward the active profile has unlocked to the player instance.
void GiveRewardItems(uint64_t playerInstance);
// Waits until resource loading is idle and both of the render device's command rings are empty.
void WaitForRenderQueues();

// One substitute frame of a wait: true while the wait should go on showing frames (always without a load
// movie; with one, whether the movie still plays).
bool LoadingFrame();
// The frame the stream layer manager runs while it waits for stream work inside the world update.
void StreamWaitFrame(bool showWaitWidget);
// Takes the load screen down (waits for a load movie that still plays).
void EndLoadingScreen();

// The load-screen values: the load movie's id (-1 none), the load-screen flag, the load's start time in
// nanoseconds and the unloading flag (set while the old level is torn down).
int32_t GetLoadMovieId();
bool IsLoadScreenActive();
int64_t GetLoadStartTimeNs();
bool IsLevelUnloading();
bool IsLevelLoadWait();
// Puts the load-screen values and the level-load wait flag back to their start values (tests).
void ResetLoadScreenState();

} // namespace Gameloop

// Per-level managers reset by every level change and by the front end.
void ResetLevelManagers();
// While set (and the shell runs) the level load waits before fading in; cleared when a load movie ends.
void SetLevelLoadWait(bool wait);
