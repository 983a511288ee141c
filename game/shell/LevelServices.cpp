#include "game/shell/LevelServices.h"

#include "engine/core/event/EventSystem.h"
#include "engine/core/thread/Clock.h"
#include "engine/files/FileSystemChain.h"
#include "engine/files/lang/LocalizationTable.h"
#include "engine/fx/GlobalRamps.h"
#include "engine/fx/MovieManager.h"
#include "engine/fx/MoviePlayback.h"
#include "engine/input/Padshock.h"
#include "engine/input/PlayerInput.h"
#include "engine/instance/Instance.h"
#include "engine/instance/timeline/TimelinePlacement.h"
#include "engine/object/ObjectList.h"
#include "engine/stream/FrameJobs.h"
#include "engine/stream/Runnables.h"
#include "engine/stream/NotificationDisplayManagerBase.h"
#include "engine/stream/PauseManager.h"
#include "engine/stream/StreamGameHooks.h"
#include "engine/stream/StreamLayerManager.h"
#include "engine/stream/StreamLevelLoad.h"
#include "engine/stream/StreamUnit.h"
#include "engine/stream/WorldFrame.h"
#include "game/net/NetManager.h"
#include "game/render/GameRender.h"
#include "game/shell/FrameServices.h"
#include "game/shell/GameFrameState.h"
#include "game/shell/GameStateLoading.h"
#include "game/shell/GameStates.h"
#include "game/shell/Gameloop.h"
#include "game/shell/GameloopLevel.h"
#include "game/shell/PCGameShell.h"
#include "game/ui/NuiServices.h"
#include "game/ui/UiMenuStateManager.h"
#include "game/ui/UiWidgetManager.h"
#include "platform/app/IYvGameState.h"
#include "platform/app/YvComponentTable.h"
#include "platform/app/YvComponents.h"

#include <cmath>
#include <cstdio>

namespace {

LevelServices g_levelServices;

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
void LevelForwardResumeSoundByKind(int32_t kind) {
    LevelServiceCall(GetFrameServices().resumeSoundByKind, kind);
}

// The platform game-state stack, when the platform components exist.
yv::IYvGameState* LevelPlatformStates() {
    return yv::detail::g_componentTable != nullptr ? yv::GetGameState() : nullptr;
}

void LevelPushPlatformState(const char* name) {
    if (yv::IYvGameState* states = LevelPlatformStates()) {
        states->PushState(name);
    }
}

void LevelPopPlatformState(const char* name, bool unused) {
    if (yv::IYvGameState* states = LevelPlatformStates()) {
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

// The network manager's level change: the next-level buffer as given (the level change lowers it), and the
// Loading state keeps the player's start point when the change asks to keep the current checkpoint.
void LevelWriteNextLevel(const char* level, const char*, bool keepCheckpoint) {
    std::snprintf(GetGameFrameState().nextUnitName, sizeof(GameFrameState::nextUnitName), "%s", level);
    if (auto* loading = dynamic_cast<GameStateLoading*>(NetManager::GetGameState(GameStateID_Loading))) {
        loading->SetKeepStartPoint(keepCheckpoint);
    }
}

// A level is present when its unit file exists in the top file system (the path the stream system loads).
bool LevelIsUnitFilePresent(const char* level) {
    qel::FileSystem* fs = GetMultiFileSystem();
    return fs != nullptr && fs->FileExists(qel::ObjectList::DataPath(level).c_str());
}

void LevelStartScreenFade(float target, float frames) {
    LevelServiceCall(GetLevelServices().startGlobalRamp, Gameloop::ScreenFadeRamp, target, frames, 0.0f);
}

// The stream system's units through the level code's opaque handle.
qel::StreamUnit* LevelStreamUnit(LevelUnit unit) {
    return static_cast<qel::StreamUnit*>(unit);
}

LevelUnitOffset LevelOffsetFromVector(const qel::Vector3& v) {
    LevelUnitOffset offset;
    offset.v[0] = v.x;
    offset.v[1] = v.y;
    offset.v[2] = v.z;
    offset.v[3] = v.w;
    return offset;
}

qel::Vector3 LevelVectorFromOffset(const LevelUnitOffset& offset) {
    qel::Vector3 v;
    v.x = offset.v[0];
    v.y = offset.v[1];
    v.z = offset.v[2];
    v.w = offset.v[3];
    return v;
}

constexpr uint16_t LevelUnitFlagPlaced = 0x0080;

// The global ramps take whole frames; the level code's frame counts (delay x 30) are rounded.
int32_t LevelRampFrames(float frames) {
    return int32_t(std::lround(frames));
}

// The movie slot's movie of that id still plays while a play is requested or the instance runs.
bool LevelIsMoviePlaying(int32_t id) {
    return MoviePlayback::GetMovie(id) != nullptr && qel::MovieManager::Get().IsPlaying();
}

bool LevelStartMovie(int32_t id, int32_t playMode) {
    if (qel::MovieManager::Get().GetMovie(id) == nullptr) {
        return false;
    }
    qel::MovieManager::Get().RequestPlay(id, uint32_t(playMode));
    return true;
}

// The network manager's notice that a level is not present: a message to acknowledge.
void LevelShowNotice(const char* textId) {
    if (qel::NotificationDisplayManagerBase* notifications = qel::GetNotificationDisplayManager()) {
        uint8_t found = 0;
        const char* text = qel::LocalizeString(textId, &found);
        notifications->ShowMessage(0, nullptr, 0, text, 1, -1);
    }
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
    s.sleep = &Gameloop::Sleep;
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
    s.pausePadVibration = &qel::PausePadVibration;
    s.stopPadVibration = &qel::StopPadVibration;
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
    s.releaseUnitLevels = [] {
        for (uint32_t i = 0; i < qel::StreamUnit::UnitCount; ++i) {
            qel::StreamUnit::ReleaseLevel(qel::StreamUnit::GetUnit(i));
        }
    };
    s.clearInstanceTable = &Instance::ClearTable;
    s.clearTimelines = &qel::ClearTimelines;
    s.resetWorldNamedValues = &Gameloop::ResetWorldNamedValues;

    // The pause manager, the UI widgets, the effects and the movie slot.
    s.clearPauseRequests = [] { qel::GetPauseManager()->ClearAllRequests(); };
    s.addLoadHold = [] { qel::GetPauseManager()->AddLoadHold(); };
    s.removeLoadHold = [] { qel::GetPauseManager()->RemoveLoadHold(); };
    s.flushWidgetRemovals = [] { UiWidgetManager::GetInstance().FlushRemovals(); };
    s.pumpUiEvents = &PumpUiEvents;
    s.resetGlobalRamps = &qel::ResetGlobalRamps;
    s.startGlobalRamp = [](int32_t ramp, float target, float frames, float delay) {
        qel::StartGlobalRamp(ramp, int32_t(std::lround(target)), LevelRampFrames(frames),
                             LevelRampFrames(delay));
    };
    s.openMovie = [](const char* name) { return qel::MovieManager::Get().OpenMovie(name); };
    s.startMovie = &LevelStartMovie;
    s.movieExists = [](int32_t id) { return MoviePlayback::GetMovie(id) != nullptr; };
    s.isMoviePlaying = &LevelIsMoviePlaying;
    s.stopMovie = [](int32_t id) { qel::MovieManager::Get().StopMovie(id); };
    s.updateInputDevices = &qel::UpdateAllInputDevices;

    // The stream system.
    s.findStreamUnit = [](const char* name) -> LevelUnit { return qel::StreamUnit::FindByName(name); };
    s.getUnitOffset = [](LevelUnit unit) {
        return LevelOffsetFromVector(qel::StreamUnit::GetOffset(LevelStreamUnit(unit)));
    };
    s.getUnitId = [](LevelUnit unit) { return LevelStreamUnit(unit)->GetUnitID(); };
    s.setReplicatedKey = [](uint32_t unitId, const LevelUnitOffset& offset) {
        qel::StreamUnit::SetReplicatedKey(unitId, LevelVectorFromOffset(offset));
    };
    s.applyReplicatedKey = &qel::StreamUnit::ApplyReplicatedKey;
    s.finishPendingDumps = &qel::StreamUnit::FinishPendingDumps;
    s.processStreamSignals = &qel::StreamUnit::ProcessSignals;
    s.pumpStreamUnits = [](bool wait, bool dropLoads) { qel::StreamUnit::Pump(wait, dropLoads); };
    s.pumpStreamLayers = [] { qel::GetStreamLayerManager()->UpdateFrame(0); };
    s.levelLoadAndInit = [](const char* name, int32_t mode) { STREAM_LevelLoadAndInit(name, mode); };
    s.updateStreamLayerUnits = [] { qel::GetStreamLayerManager()->UpdateFrame(0); };
    s.markUnitPlaced = [](LevelUnit unit) {
        qel::StreamUnit* streamUnit = LevelStreamUnit(unit);
        streamUnit->SetUnitFlags(uint16_t(streamUnit->GetUnitFlags() | LevelUnitFlagPlaced));
    };
    s.pumpPendingStreamLayers = &qel::StreamingStep;
    s.isSettleTimeLimitEnabled = [] { return qel::GetStreamLayerManager()->IsSettleTimeLimitEnabled(); };
    s.isStreamingIdle = &qel::IsStreamingIdle;
    s.streamEndOfUpdate = &qel::StreamEndOfUpdate;
    s.showStreamWaitWidget = [] { qel::GetStreamLayerManager()->ShowStreamingIndicator(); };
    s.levelRunnableHasData = [] { return qel::GetRunnables().GetData() != nullptr; };

    // The world frame and the view.
    s.setClearColour = [](float r, float g, float b) { qel::SetClearColour(r, g, b); };
    s.renderWorldFrame = &qel::RenderWorldFrame;
    s.finishRenderFrame = &qel::FinishRenderFrame;
    s.updateView = &GameRender::UpdateView;
    SetLevelServices(s);

    // The stream system's level-load wait shows loading frames.
    qel::StreamGameHooks stream = qel::GetStreamGameHooks();
    if (stream.loadingFrame == nullptr) {
        stream.loadingFrame = [] { Gameloop::LoadingFrame(); };
    }
    if (stream.isShellRunning == nullptr) {
        stream.isShellRunning = &qel::PCGameShell::IsRunning;
    }
    qel::SetStreamGameHooks(stream);

    GameStateHooks hooks = GetGameStateHooks();
    hooks.loadLevel = [] { Gameloop::LoadLevel(); };
    hooks.loadLevelChecked = &Gameloop::LoadLevel;
    hooks.startLoadScreen = &Gameloop::StartLoadScreen;
    hooks.loadingFrame = [] { Gameloop::LoadingFrame(); };
    hooks.endLoadScreen = &Gameloop::EndLoadingScreen;
    hooks.requestLevelChangeByName = &Gameloop::RequestLevelChangeByName;
    hooks.resetLevelManagers = &ResetLevelManagers;
    hooks.setLevelChangeKind = [](int32_t kind) { GetGameFrameState().levelChangeKind = uint8_t(kind); };
    if (hooks.clearPauseRequests == nullptr) {
        hooks.clearPauseRequests = s.clearPauseRequests;
    }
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
    net.showNotice = &LevelShowNotice;
    NetManager::SetLevelChangeHooks(net);
}
