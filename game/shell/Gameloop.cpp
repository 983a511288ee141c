#include "game/shell/Gameloop.h"

#include "engine/core/thread/Clock.h"
#include "engine/files/dlc/DLCSystemW32.h"
#include "engine/render/CommonRenderDevice.h"
#include "engine/stream/FrameJobs.h"
#include "engine/stream/PauseManager.h"
#include "game/net/NetManager.h"
#include "game/net/NetPlayerInfoManager.h"
#include "game/save/TimeScaleManager.h"
#include "game/shell/FrameServices.h"
#include "game/shell/GameFrameState.h"
#include "game/shell/PCGameShell.h"
#include "game/shell/ShellGameQueries.h"
#include "game/sound/SoundManager.h"
#include "game/ui/UiMenuStateManager.h"
#include "platform/app/YvComponents.h"
#include "platform/input/IYvEyeTracker.h"

#include <cmath>
#include <time.h>
#include <unistd.h>

namespace {

struct FrameStepRing {
    uint32_t entries[Gameloop::FrameRingSize] = {Gameloop::NominalFrameUs, Gameloop::NominalFrameUs,
                                                 Gameloop::NominalFrameUs, Gameloop::NominalFrameUs,
                                                 Gameloop::NominalFrameUs, Gameloop::NominalFrameUs};
    uint32_t index = 0;
    uint32_t postPause = 0;
};

FrameStepRing s_frameStepRing;
Gameloop::SleepFunction s_mainThreadSleep = nullptr;
Gameloop::ExitHandler s_exitHandler = nullptr;

// The whole-number part of a float as an unsigned count; 0 for negative or undefined values and the
// largest count for values beyond it.
uint32_t FrameStepWhole(float value) {
    if (!(value >= 1.0f)) {
        return 0;
    }
    return value >= 4294967295.0f ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
}

// The nominal step after a pause, by locked-step mode 1..3.
constexpr uint32_t LockedStepUs[3] = {33333, 50000, 16667};

// Whether the pause listener holds the player's input lock (co-op sessions keep running while paused).
bool s_playerInputLocked = false;

// Calls a connected frame service; a service that is not connected does not exist yet.
void GameloopCall(void (*operation)()) {
    if (operation != nullptr) {
        operation();
    }
}

// Sound by pause kind: below 0 nothing; the sound service decides what each kind pauses.
void GameloopPauseSound(int32_t kind) {
    if (kind >= 0 && GetFrameServices().pauseSoundByKind != nullptr) {
        GetFrameServices().pauseSoundByKind(kind);
    }
}

void GameloopResumeSound(int32_t kind) {
    if (kind >= 0 && GetFrameServices().resumeSoundByKind != nullptr) {
        GetFrameServices().resumeSoundByKind(kind);
    }
}

void GameloopSetPauseDisplay(bool shown, int32_t kind) {
    if (qel::CommonRenderDevice* device = qel::CommonRenderDevice::Get()) {
        device->SetPauseDisplay(shown, kind);
    }
}

void GameloopReleasePlayerInputLock(bool coop) {
    if (coop && s_playerInputLocked) {
        GameloopCall(GetFrameServices().unlockPlayerInput);
        s_playerInputLocked = false;
    }
}

} // namespace

GameFrameState& GetGameFrameState() {
    static GameFrameState state;
    return state;
}

GameClock& GetGameClock(uint32_t index) {
    static GameClock clocks[2];
    return clocks[index < 2 ? index : 0];
}

namespace Gameloop {

void SetGameStateQuery(GameStateQuery query) {
    ShellGameQueries queries = GetShellGameQueries();
    queries.currentGameState = query;
    SetShellGameQueries(queries);
}

void Sleep(uint32_t milliseconds) {
    if (s_mainThreadSleep != nullptr) {
        s_mainThreadSleep(milliseconds);
        return;
    }
    timespec wait{static_cast<time_t>(milliseconds / 1000),
                  static_cast<long>(milliseconds % 1000) * 1000000L};
    nanosleep(&wait, nullptr);
}

void SetSleepFunction(SleepFunction sleep) {
    s_mainThreadSleep = sleep;
}

void ResetFrameStep() {
    s_frameStepRing = FrameStepRing();
}

void FrameStep() {
    GameFrameState& state = GetGameFrameState();
    TimeScaleManager& scales = GetTimeScaleManager();
    float t = 0.0f; // the step before the game time scale
    float u = 0.0f; // the unscaled input of the world-step setter
    float v = 0.0f; // its scaled input

    if ((state.loopFlags & LoopFlagPaused) != 0) {
        s_frameStepRing.postPause = 1;
        state.stepMs = 16;
        const uint64_t now = qel::GetTimeUs();
        state.frameDeltaUs = now - state.lastTimeUs;
        state.lastTimeUs = now;
        t = static_cast<float>(state.frameDeltaUs) * MicrosecondsToFrames;
        u = 0.5f;
        v = 0.5f;
    } else {
        const uint64_t now = qel::GetTimeUs();
        s_frameStepRing.index = (s_frameStepRing.index + 1) % FrameRingSize;
        s_frameStepRing.entries[s_frameStepRing.index] = static_cast<uint32_t>(now - state.lastTimeUs);
        uint64_t sum = 0;
        for (uint32_t entry : s_frameStepRing.entries) {
            sum += entry;
        }
        uint64_t average = sum / FrameRingSize;
        if (average > MaxFrameDeltaUs) {
            average = MaxFrameDeltaUs;
        }
        state.frameDeltaUs = average;
        state.lastTimeUs = now;
        state.frameStartUs = now;

        if (state.lockedStepMode < 1) {
            state.lockedStepMode = 1;
        } else if (state.lockedStepMode > 3) {
            state.lockedStepMode = 3;
        }
        uint32_t stepUs = 0;
        if ((state.stepFlags & StepFlagFixedStep) != 0) {
            stepUs = NominalFrameUs;
            state.stepMs = 33;
        } else {
            if (s_frameStepRing.postPause != 0) {
                stepUs = LockedStepUs[state.lockedStepMode - 1];
            } else {
                stepUs = static_cast<uint32_t>(average < MaxStepUs ? average : MaxStepUs);
            }
            state.stepMs = stepUs / 1000;
        }
        s_frameStepRing.postPause = 0;
        const float r = static_cast<float>(stepUs) * MicrosecondsToFrames;
        state.rawStep = r;
        state.scaledStep = r;

        scales.Advance(static_cast<float>(state.gameTimeMs));
        state.phase = (state.phase + FrameStepWhole(state.world.step * 4096.0f)) & 0x7FFFFFFFu;
        const float worldScale = scales.GetWorldScale();
        t = r * worldScale;
        v = t;
        u = r;
    }

    state.scaledStep = t;
    if (!(t >= 0.0f)) {
        state.scaledStep = 0.0f;
        Gameloop::Sleep(1);
    } else if (t < 0.06f) {
        Gameloop::Sleep(1);
    }
    const float gameScale = state.loopMode == LoopMode_PhotoMode ? 1.0f : scales.GetGameScale();
    state.scaledStep *= gameScale;
    state.world.Set(u * gameScale, v * gameScale);
    state.stepCopy = state.world.step;

    const int32_t gameState = ShellCurrentGameState();
    const bool advance = (gameState == GameState_Playing || gameState == GameState_Menuing) &&
                         (state.loopMode == LoopMode_Running || state.loopMode == LoopMode_PhotoStep);
    const uint64_t nowMsUs = static_cast<uint64_t>(state.gameClockMs) * 1000u;
    if (!advance) {
        GetGameClock(0).lastAdvanceUs = nowMsUs;
        GetGameClock(1).lastAdvanceUs = nowMsUs;
    } else {
        state.playTimeUs += static_cast<int64_t>(state.frameDeltaUs);
        state.advancedMs += state.stepMs;
        state.advancedFrames += 1;
        const uint32_t increment = FrameStepWhole(static_cast<float>(state.stepMs) * gameScale + 0.5f);
        state.gameClockMs += increment < 1 ? 1 : increment;
        GetGameClock(0).scale = gameScale;
        GetGameClock(1).scale = static_cast<double>(scales.GetWorldScale()) * gameScale;
        const uint64_t clockUs = static_cast<uint64_t>(state.gameClockMs) * 1000u;
        for (uint32_t i = 0; i < 2; ++i) {
            GameClock& clock = GetGameClock(i);
            const uint64_t delta = clockUs - clock.lastAdvanceUs;
            clock.milliseconds += static_cast<double>(delta) * clock.scale * 0.001;
            clock.seconds = clock.milliseconds * 0.001;
            clock.lastAdvanceUs = clockUs;
        }
        if (GetFrameServices().storePlayTimeSeconds != nullptr) {
            GetFrameServices().storePlayTimeSeconds(static_cast<uint32_t>(state.playTimeUs / 1000000));
        }
    }
    state.realTimeMs += state.stepMs;
    scales.SetSkipUpdate(false);
}

} // namespace Gameloop

namespace Gameloop {

void SetExitHandler(ExitHandler handler) {
    s_exitHandler = handler;
}

bool Init(void* context) {
    if (!InitGame(context)) {
        return false;
    }
    StartFrameClock();
    return true;
}

void StartFrameClock() {
    // The first frame is measured from here; the step values themselves were set by the game's types.
    ResetFrameStep();
    GetGameFrameState().lastTimeUs = qel::GetTimeUs();
    s_playerInputLocked = false;
}

bool RunFrame() {
    GameFrameState& state = GetGameFrameState();
    const FrameServices& services = GetFrameServices();
    GameloopCall(services.handleSaveStatus);
    GameloopCall(services.processSaveQueue);
    GameloopCall(services.updateUiInput);
    // A photo step lets exactly one frame's world update run: the next frame is paused again.
    if (state.loopMode == LoopMode_PhotoStep) {
        state.loopMode = LoopMode_Paused;
    }
    UiMenuStateManager::Get().Update();
    GameloopCall(services.updateWidgets);
    GameloopCall(services.updateMovieManager);
    GameloopCall(services.updateImageLoader);
    GameloopCall(services.updateUsers);
    GameloopCall(services.updateMoviePlayback);
    GameloopCall(services.updateMacroPermutations);
    GameloopCall(services.updateChallengeMode);
    GameloopCall(services.updateOnline);
    GameloopCall(services.updateBuildPoints);
    GameloopCall(services.updateProximityIndicators);
    GameloopCall(services.updateWarnings);
    NetPlayerInfoManager::Update();
    if (services.pumpResourceLoading != nullptr) {
        services.pumpResourceLoading();
    }
    if (qel::IsDLCSystemCreated()) {
        qel::GetDlcPackageManager()->Update();
    }
    if (NetManager::Get() != nullptr) {
        if (services.sceneExists != nullptr && services.sceneExists() && ShellIsCoopSession()) {
            GameloopCall(services.flushSceneJobs);
        }
        // The game-state machine runs here; its world-updating states end their world update with the
        // frame step.
        NetManager::Update(false);
    } else {
        // Without game states the frame is still measured, where their world update would measure it.
        FrameStep();
    }
    GameloopCall(services.updateNotificationRequests);
    GameloopCall(services.updateNotificationDisplay);
    const bool running = qel::PCGameShell::Frame(state.scaledStep);
    qel::FinishFrameJobs();
    return running;
}

int Run(void* context) {
    if (!Init(context)) {
        return 0;
    }
    while (RunFrame()) {
    }
    Exit();
}

void Exit() {
    // The Direct3D 12 pipeline cache is written only by that back end, which this build does not have.
    if (yv::IYvEyeTracker* tracker = yv::GetEyeTracker()) {
        tracker->Shutdown();
    }
    if (s_exitHandler != nullptr) {
        s_exitHandler();
    }
    // 0 after a normal quit; a run that a fatal error or a failed benchmark ended says so.
    _exit(qel::PCGameShell::GetExitStatus());
}

void ModeStartPause(bool keepMenus, int32_t soundKind) {
    GameFrameState& state = GetGameFrameState();
    const FrameServices& services = GetFrameServices();
    state.loopFlags2 &= ~LoopFlag2GameClockHold;
    state.loopMode = LoopMode_Paused;
    qel::SetLevelLoading(true);
    GameloopPauseSound(soundKind);
    GameloopCall(services.pausePadVibration);
    state.loopFlags |= LoopFlagPaused;
    TimeScaleSlot hold;
    hold.kind = 1;
    hold.hold = 1;
    hold.changed = 1;
    hold.timeMs = static_cast<float>(state.gameTimeMs);
    hold.blendTime = TimeScaleManager::DefaultBlendTime;
    hold.blendEnd = -1.0f;
    GetTimeScaleManager().SetSlot(1, hold);
    if (!keepMenus) {
        UiMenuStateManager& menus = UiMenuStateManager::Get();
        menus.ExitMenus(false);
        menus.ClearMenuStack();
        menus.Update();
    }
    GameloopCall(services.saveInputState);
    GameloopCall(services.pauseScripts);
}

void ModeStartRunning(int32_t soundKind) {
    GameFrameState& state = GetGameFrameState();
    const FrameServices& services = GetFrameServices();
    if (state.loopMode == LoopMode_Paused) {
        GameloopCall(services.resumePadVibration);
        GameloopResumeSound(soundKind);
    }
    GameloopCall(services.resumeScripts);
    state.loopFlags &= ~LoopFlagPaused;
    TimeScaleSlot idle;
    idle.changed = 1;
    idle.timeMs = static_cast<float>(state.gameTimeMs);
    GetTimeScaleManager().SetSlot(1, idle);
    state.loopMode = LoopMode_Running;
    qel::SetLevelLoading(false);
    GameloopCall(services.clearPlayersPaused);
    GameloopCall(services.restoreInputState);
    qel::PostSoundResumeEvent();
}

void DismissUserNotice() {
    const FrameServices& services = GetFrameServices();
    int32_t* held = services.heldUserNotice != nullptr ? services.heldUserNotice() : nullptr;
    if (held == nullptr || services.isNotificationShowing == nullptr ||
        !services.isNotificationShowing(*held)) {
        return;
    }
    if (services.dismissNotification != nullptr) {
        services.dismissNotification(*held, -1);
    }
    *held = -1;
}

void OnPauseChange(uint32_t flags, uint32_t group) {
    GameFrameState& state = GetGameFrameState();
    const FrameServices& services = GetFrameServices();
    const bool coop = ShellIsCoopSession();
    const int32_t kind = static_cast<int32_t>(group);
    if ((flags & PauseFlagBegin) != 0) {
        if (!coop) {
            ModeStartPause(true, kind);
            GameloopSetPauseDisplay(group > 1, group == 4 ? 4 : 0);
        } else if (ShellCurrentGameState() == GameState_Playing &&
                   ShellCurrentMenuState() == MultiplayerVoteMenuState) {
            ModeStartPause(true, kind);
        } else if (!s_playerInputLocked) {
            // In a co-op session the world keeps running; only the player's input is held.
            GameloopCall(services.lockPlayerInput);
            s_playerInputLocked = true;
        }
    } else if ((flags & PauseFlagEnd) != 0) {
        ModeStartRunning(kind);
        GameloopReleasePlayerInputLock(coop);
        state.loopFlags &= ~LoopFlagPauseMenu;
        GameloopSetPauseDisplay(false, 0);
    } else if ((flags & PauseFlagForcedResume) != 0) {
        if (state.loopMode == LoopMode_Paused || state.loopMode == LoopMode_Frozen ||
            state.loopMode == LoopMode_PhotoMode) {
            state.loopMode = LoopMode_Running;
            GameloopCall(services.resumePadVibration);
            GameloopResumeSound(kind);
        }
        qel::SetLevelLoading(false);
        GameloopCall(services.restoreInputState);
        GameloopReleasePlayerInputLock(coop);
        state.loopFlags &= ~LoopFlagPauseMenu;
        GameloopSetPauseDisplay(false, 0);
    } else if ((flags & PauseFlagSoundPause) != 0) {
        const int32_t gameState = ShellCurrentGameState();
        if (!coop && (gameState == GameState_Playing || gameState == GameState_Loading)) {
            GameloopPauseSound(kind);
            GameloopCall(services.pausePadVibration);
        }
    } else if ((flags & PauseFlagSoundResume) != 0) {
        const bool resumeByKind = (state.loopMode >= 1 && state.loopMode <= 3) || state.loopMode == 5 ||
                                  (state.flags & 0x100000u) != 0 || group == 11;
        if (resumeByKind) {
            GameloopResumeSound(kind);
            GameloopCall(services.resumePadVibration);
        } else {
            qel::PostSoundResumeEvent();
        }
    }
}

} // namespace Gameloop
