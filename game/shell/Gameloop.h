// Gameloop: the main loop of the game on the main thread, its loop-mode operations and the frame step.
//
// Run initialises the game, then runs one iteration per frame (the per-frame services, the shell frame
// with the previous frame's scaled step, the end-of-frame job wait) until the shell frame answers false,
// and ends the process through Exit (exit code 0, no static destructors). FrameStep measures the frame
// time into a ring of the last six frame times and turns it into the world step and the game clocks of
// GameFrameState. Everything here runs on the main thread.
#pragma once

#include <cstdint>

namespace Gameloop {

// The game-state ids the frame step needs (the game-state machine owns them).
enum GameStateIDValue : int32_t {
    GameState_Default = 0,
    GameState_Menuing = 2,
    GameState_Loading = 3,
    GameState_Playing = 5,
};

constexpr uint32_t FrameRingSize = 6;
constexpr uint32_t NominalFrameUs = 33333;
constexpr uint64_t MaxFrameDeltaUs = 1000000;
constexpr uint32_t MaxStepUs = 66666;
constexpr float MicrosecondsToFrames = 3.0000001e-5f;

// The game's initialisation (InitGame), then the frame clock started; true when the game is ready.
bool Init(void* context);
// Starts measuring frames from now: the frame-time ring back to its start and the clock read; a co-op input
// lock left from an earlier run is dropped.
void StartFrameClock();
// Runs Init, then frames until the shell frame answers false, then Exit; returns 0 only when Init fails.
int Run(void* context);
// One frame of the main loop: the per-frame services in their fixed order (saves, UI input, the photo step
// turned into the pause, menu states, widgets, movies, images, users, movie playback, macro permutations,
// challenge mode, online layer, build points, proximity indicators, warnings, player infos, resource
// loading, downloadable content; those not connected in FrameServices are skipped), the network manager's
// update with the game-state machine (after the scene's job flush in a co-op session; the frame step where
// no network manager exists), the notifications, the shell frame with the scaled step, then the
// end-of-frame job wait; answers the shell frame's result.
bool RunFrame();
// Runs the exit handler the process entry installed (the application's shutdown), then ends the process
// with exit code 0 without static destructors.
[[noreturn]] void Exit();
using ExitHandler = void (*)();
void SetExitHandler(ExitHandler handler);

// Pause and resume of the world: the loop mode, the paused flag, the game-clock hold, the time-scale
// manager's slot 1, sound by kind, pad vibration, the input state and the scripts; a pause without
// keepMenus leaves the menus and clears their stack; resuming clears the players' paused bits. Sound and
// pads resume only when the mode was paused.
void ModeStartPause(bool keepMenus, int32_t soundKind);
void ModeStartRunning(int32_t soundKind);

// The pause manager's listener (registered by Init): flag 1 pauses the world outside a co-op session (in a
// session only under the vote screen while playing, else the player's input is locked once), 2 resumes it,
// 0x40 forces the running mode back; 4 pauses sound and pads while playing or loading outside a session; 8
// resumes them by group, or only posts the sound resume event. The render device's pause display follows
// the pause (shown for groups above 1, kind 4 for group 4).
constexpr uint32_t PauseFlagBegin = 0x1;
constexpr uint32_t PauseFlagEnd = 0x2;
constexpr uint32_t PauseFlagSoundPause = 0x4;
constexpr uint32_t PauseFlagSoundResume = 0x8;
constexpr uint32_t PauseFlagForcedResume = 0x40;
constexpr int32_t MultiplayerVoteMenuState = 105;
void OnPauseChange(uint32_t flags, uint32_t group);

// Called by the user manager's per-frame update: while the notification display manager still queues or
// shows the notice the user manager holds, dismisses it whatever its kind and forgets the held id (-1);
// otherwise nothing.
void DismissUserNotice();

void FrameStep();
// Puts the frame-time ring, its index and the post-pause flag back to their start values.
void ResetFrameStep();

// The current game state, asked by the frame step's clock advance (ShellGameQueries::currentGameState);
// answers Default until installed.
using GameStateQuery = int32_t (*)();
void SetGameStateQuery(GameStateQuery query);
// The main thread's short sleeps (milliseconds) of the frame step and of the level load's waits: the system
// sleep unless replaced (null restores it).
using SleepFunction = void (*)(uint32_t milliseconds);
void Sleep(uint32_t milliseconds);
void SetSleepFunction(SleepFunction sleep);

} // namespace Gameloop

// Game initialisation (Gameloop_Init.cpp): the game-wide systems created once before the first frame, in
// their fixed order, never destroyed. Main thread only. A required global data object that the object
// list does not name, or whose file is missing, is reported through the fatal path and stays null.
class IDMap;
namespace qel {
struct ObjectRecord;
}

namespace Gameloop {

// The whole initialisation (the main thread's id, the file-system layers, the event system with its
// hooks, the script symbols, the game types, the resource root with the section and resource types, the
// sound manager, CreateGameSystems, the start unit and one shell frame of 0.5); false only when the event
// system cannot be created. The process entry calls it once, through Init.
bool InitGame(void* context);
// The gameplay, UI, save and network managers that exist, the object and zone lists, the optional shader
// library, LoadGlobalResources, the game time and the first game-state request.
void CreateGameSystems();
// Loads "generalbank", "globalsoundinfo", "globalaniminfo", "globaluiinfo", then "globallocalization", and
// keeps their records; called by CreateGameSystems.
void LoadGlobalResources();
// The named values of the world: the global named-value table and the named-value components' spare pool
// blocks. CreateGameSystems makes the table, connects the replication of named values to the networking
// information and the game clock, and builds the named-value catalogue; ResetWorldNamedValues (the world
// teardown of a level change and the intro reset) releases the pool's spare blocks and makes the table
// anew, so every global named value is forgotten.
void CreateWorldNamedValues();
void ResetWorldNamedValues();
// The second group of global data, on the first level load (once per process; later calls do nothing):
// "globalweather", "globalcrafting", "globalweaponupgrades", "globalObjectives", "globalCollectibleInfo",
// "globalPhotoMode", "globalChallengeBarrowModeInfo" (required), then "GlobalPACInfo", "GlobalGameFlow" and
// "GlobalNetworkingInfo" when the object list names them. Waits with PumpResourceLoading and the network
// manager's update.
void LoadGlobalData();
bool IsGlobalDataLoaded();
enum GlobalDataIndex : int32_t {
    GlobalData_Weather = 0,
    GlobalData_Crafting,
    GlobalData_WeaponUpgrades,
    GlobalData_Objectives,
    GlobalData_CollectibleInfo,
    GlobalData_PhotoMode,
    GlobalData_ChallengeBarrowModeInfo,
    GlobalData_PACInfo,
    GlobalData_GameFlow,
    GlobalData_NetworkingInfo,
    GlobalData_Count,
};
// One step of resource loading; true while work is in flight.
bool PumpResourceLoading();
// True on the thread that ran InitGame.
bool IsMainThread();

enum GlobalResourceIndex : int32_t {
    GlobalResource_GeneralBank = 0,
    GlobalResource_SoundInfo = 1,
    GlobalResource_AnimInfo = 2,
    GlobalResource_Localization = 3,
    GlobalResource_UiInfo = 4,
    GlobalResource_Count = 5,
};
// A loaded global data object: its object record and the data record its main-data pointer leads to.
struct GlobalResourceRecord {
    qel::ObjectRecord* object = nullptr;
    void* data = nullptr;
};
const GlobalResourceRecord& GetGlobalResource(GlobalResourceIndex index);
const GlobalResourceRecord& GetGlobalData(GlobalDataIndex index);
// The script symbol table read from "<data root>symbol.ids" (null before InitGame).
const IDMap* GetSymbolIds();

// Tests: called with the name of each initialisation step as it starts (null: none).
using InitStepObserver = void (*)(const char* step);
void SetInitStepObserver(InitStepObserver observer);

} // namespace Gameloop

// The game's component types and per-process values (locked step, world step, time scales, the pause
// listener); called by InitGame.
void RegisterGameTypes();
// The game clocks, play time and loop flags from the saved global-state record (0 without one), and the
// player's object id; called by CreateGameSystems and the level unload.
void ResetGameTime();
