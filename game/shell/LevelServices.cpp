#include "game/shell/LevelServices.h"

#include "engine/core/event/EventSystem.h"
#include "engine/core/thread/Clock.h"
#include "engine/files/FileSystemChain.h"
#include "engine/stream/FrameJobs.h"
#include "engine/stream/PauseManager.h"
#include "game/net/NetManager.h"
#include "game/shell/FrameServices.h"
#include "game/shell/GameFrameState.h"
#include "game/shell/GameStates.h"
#include "game/shell/Gameloop.h"
#include "game/shell/GameloopLevel.h"
#include "game/shell/PCGameShell.h"
#include "game/ui/UiMenuStateManager.h"
#include "platform/app/IYvGameState.h"
#include "platform/app/YvComponents.h"

#include <cstdio>
#include <ctime>

namespace {

LevelServices g_levelServices;

void LevelSystemSleep(uint32_t milliseconds) {
    timespec wait{static_cast<time_t>(milliseconds / 1000),
                  static_cast<long>(milliseconds % 1000) * 1000000L};
    nanosleep(&wait, nullptr);
}

// Operations the main loop's frame services already reach: asked of that record at call time, so that
// whichever order the two records are connected in, one connection serves both.
void LevelForwardHandleSaveStatus() {
    LevelServiceCall(GetFrameServices().handleSaveStatus);
}
void LevelForwardProcessSaveQueue() {
    LevelServiceCall(GetFrameServices().processSaveQueue);
}
void LevelForwardUpdateWidgets() {
    LevelServiceCall(GetFrameServices().updateWidgets);
}
void LevelForwardUpdateUiMovies() {
    LevelServiceCall(GetFrameServices().updateMovieManager);
}
void LevelForwardUpdateMacroPermutations() {
    LevelServiceCall(GetFrameServices().updateMacroPermutations);
}
void LevelForwardPausePadVibration() {
    LevelServiceCall(GetFrameServices().pausePadVibration);
}
void LevelForwardResumeSoundByKind(int32_t kind) {
    LevelServiceCall(GetFrameServices().resumeSoundByKind, kind);
}

void LevelPushPlatformState(const char* name) {
    if (yv::IYvGameState* states = yv::GetGameState()) {
        states->PushState(name);
    }
}

void LevelPopPlatformState(const char* name, bool unused) {
    if (yv::IYvGameState* states = yv::GetGameState()) {
        states->PopState(name, unused);
    }
}

void LevelWaitFileSystemIdle() {
    if (qel::FileSystem* fs = GetMultiFileSystem()) {
        fs->WaitIdle();
    }
}

void LevelSendEvent(const char* name) {
    if (EventSystem* events = EventSystem::Get()) {
        events->SendEventByNameNoPayload(name, nullptr, 0);
    }
}

// The network manager's level change: the next-level buffer as given (the level change lowers it).
void LevelWriteNextLevel(const char* level, const char*, bool) {
    std::snprintf(GetGameFrameState().nextUnitName, sizeof(GameFrameState::nextUnitName), "%s", level);
}

// A level is present when its unit file "<data root><name>.drm" exists in the top file system.
bool LevelIsUnitFilePresent(const char* level) {
    qel::FileSystem* fs = GetMultiFileSystem();
    if (fs == nullptr) {
        return false;
    }
    char path[qel::PCGameShell::PathBufferSize];
    qel::PCGameShell::BuildResourcePath(path, level);
    return fs->FileExists(path);
}

void LevelStartScreenFade(float target, float frames) {
    LevelServiceCall(GetLevelServices().startGlobalRamp, Gameloop::ScreenFadeRamp, target, frames, 0.0f);
}

} // namespace

void SetLevelServices(const LevelServices& services) {
    g_levelServices = services;
}

const LevelServices& GetLevelServices() {
    return g_levelServices;
}

void ConnectLevelServices() {
    LevelServices s = GetLevelServices();
    s.isShellRunning = &qel::PCGameShell::IsRunning;
    s.sleep = &LevelSystemSleep;
    s.shellFrame = &qel::PCGameShell::Frame;
    s.pumpResourceLoading = &Gameloop::PumpResourceLoading;
    s.updateNetwork = &NetManager::Update;
    s.updateMacroPermutations = &LevelForwardUpdateMacroPermutations;
    s.finishFrameJobs = &qel::FinishFrameJobs;
    s.loadGlobalData = &Gameloop::LoadGlobalData;
    s.waitFileSystemIdle = &LevelWaitFileSystemIdle;
    s.pushPlatformState = &LevelPushPlatformState;
    s.popPlatformState = &LevelPopPlatformState;
    s.currentGameState = [] { return int32_t(NetManager::GetCurrentGameStateID()); };
    s.previousGameState = [] { return int32_t(NetManager::GetPreviousGameStateID()); };
    s.pushMenuState = [](int32_t state, float transition) {
        UiMenuStateManager::Get().PushMenuState(state, transition);
    };
    s.updateMenuStates = [] { UiMenuStateManager::Get().Update(); };
    s.currentMenuState = [] { return UiMenuStateManager::Get().GetCurrentMenuState(); };
    s.exitMenus = [](bool mark) { UiMenuStateManager::Get().ExitMenus(mark); };
    s.clearMenuStack = [] { UiMenuStateManager::Get().ClearMenuStack(); };
    s.enableStatusScreen = [] { UiMenuStateManager::Get().statusScreenEnabled = true; };
    s.pausePadVibration = &LevelForwardPausePadVibration;
    s.resumeSoundByKind = &LevelForwardResumeSoundByKind;
    s.isHost = &NetManager::IsHost;
    s.isClient = &NetManager::IsClient;
    s.sendEvent = &LevelSendEvent;
    s.setLevelLoading = &qel::SetLevelLoading;
    s.resetGameTime = &ResetGameTime;
    s.timeUs = &qel::GetTimeUs;
    s.handleSaveStatus = &LevelForwardHandleSaveStatus;
    s.processSaveQueue = &LevelForwardProcessSaveQueue;
    s.updateWidgets = &LevelForwardUpdateWidgets;
    s.updateUiMovies = &LevelForwardUpdateUiMovies;
    s.frameStep = &Gameloop::FrameStep;
    s.tickEvents = &EventSystem::Tick;
    SetLevelServices(s);

    GameStateHooks hooks = GetGameStateHooks();
    hooks.loadLevel = [] { Gameloop::LoadLevel(); };
    hooks.loadLevelChecked = &Gameloop::LoadLevel;
    hooks.startLoadScreen = &Gameloop::StartLoadScreen;
    hooks.loadingFrame = [] { Gameloop::LoadingFrame(); };
    hooks.endLoadScreen = &Gameloop::EndLoadingScreen;
    hooks.requestLevelChangeByName = &Gameloop::RequestLevelChangeByName;
    hooks.resetLevelManagers = &ResetLevelManagers;
    hooks.setLevelChangeKind = [](int32_t kind) { GetGameFrameState().levelChangeKind = uint8_t(kind); };
    if (hooks.pushPlatformState == nullptr) {
        hooks.pushPlatformState = &LevelPushPlatformState;
    }
    if (hooks.popPlatformState == nullptr) {
        hooks.popPlatformState = &LevelPopPlatformState;
    }
    SetGameStateHooks(hooks);

    NetManager::LevelChangeHooks net = NetManager::GetLevelChangeHooks();
    net.writeNextLevel = &LevelWriteNextLevel;
    net.isLevelFilePresent = &LevelIsUnitFilePresent;
    net.startScreenFade = &LevelStartScreenFade;
    NetManager::SetLevelChangeHooks(net);
}
