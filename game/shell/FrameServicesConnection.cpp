#include "game/shell/FrameServicesConnection.h"

#include "engine/fx/MovieManager.h"
#include "engine/fx/MoviePlayback.h"
#include "engine/fx/ScreenEffects.h"
#include "engine/input/Padshock.h"
#include "engine/input/PlayerInput.h"
#include "engine/instance/Instance.h"
#include "engine/object/ObjectZoneManager.h"
#include "engine/script/GarbageCollector.h"
#include "engine/script/ScriptManager.h"
#include "engine/stream/MacroPermutationManager.h"
#include "engine/stream/NotificationDisplayManagerBase.h"
#include "engine/stream/WorldFrame.h"
#include "game/net/NetManager.h"
#include "game/save/UserManagerPC.h"
#include "game/shell/BenchmarkRun.h"
#include "game/shell/FrameServices.h"
#include "game/shell/GameFrameState.h"
#include "game/shell/Gameloop.h"
#include "game/shell/ShellGameQueries.h"
#include "game/sound/SoundManager.h"
#include "game/ui/NuiServices.h"
#include "game/ui/UiImageLoaderManager.h"
#include "game/ui/UiInputManager.h"
#include "game/ui/UiMenuStateManager.h"
#include "game/ui/UiWidgetManager.h"

namespace {

// The frame's unscaled step in seconds (the step is in 30 Hz frames).
float FrameServicesUnscaledSeconds() {
    return GetGameFrameState().rawStep * (1.0f / 30.0f);
}

// The screen effects advance by the game-time step (the game time scale only) in the current loop mode.
qel::ScreenEffectsFrame FrameServicesScreenEffectsFrame() {
    const GameFrameState& state = GetGameFrameState();
    qel::ScreenEffectsFrame frame;
    frame.step = state.world.unscaledStep;
    frame.loopMode = state.loopMode;
    return frame;
}

// No UI input while the game state, or the requested one, is Loading.
bool FrameServicesUiInputLoading() {
    return ShellCurrentGameState() == Gameloop::GameState_Loading ||
           ShellNextGameState() == Gameloop::GameState_Loading;
}

// A controller takes UI input while its player slot has a device that reports itself connected.
bool FrameServicesControllerActive(uint8_t controller) {
    const qel::PlayerInput* player = qel::GetPlayerInput(controller);
    return player != nullptr && player->GetDevice() != nullptr && player->GetDevice()->IsConnected();
}

void FrameServicesUpdateMacroPermutations() {
    if (qel::MacroPermutationManager* macros = qel::MacroPermutationManager::Get()) {
        macros->Update();
    }
}

void FrameServicesUpdateNotifications() {
    qel::GetNotificationDisplayManager()->Update(FrameServicesUnscaledSeconds() * 1000.0f);
}

bool FrameServicesIsNotificationShowing(int32_t id) {
    return qel::GetNotificationDisplayManager()->IsShowing(id);
}

// Kind -1 (any) is the display manager's "any context".
void FrameServicesDismissNotification(int32_t id, int32_t kind) {
    qel::GetNotificationDisplayManager()->Dismiss(id, kind);
}

void FrameServicesPauseSound(int32_t kind) {
    if (SoundManager* sound = GetSoundManager()) {
        sound->PauseByKind(kind);
    }
}

void FrameServicesResumeSound(int32_t kind) {
    if (SoundManager* sound = GetSoundManager()) {
        sound->ResumeByKind(kind);
    }
}

} // namespace

void ConnectFrameServices() {
    FrameServices services = GetFrameServices();
    services.updateUiInput = [] { UiInputManager::Get().Update(); };
    services.updateWidgets = [] { UiWidgetManager::GetInstance().Update(FrameServicesUnscaledSeconds()); };
    services.updateImageLoader = [] { UiImageLoaderManager::Get().NotifyCompleted(); };
    services.updateUsers = [] { UserManagerPC::Get().Update(); };
    services.updateMoviePlayback = &MoviePlayback::Update;
    services.updateMacroPermutations = &FrameServicesUpdateMacroPermutations;
    services.pumpResourceLoading = &Gameloop::PumpResourceLoading;
    services.processObjectZoneRequests = [] { qel::ObjectZoneManager::Get()->ProcessRequests(true); };
    services.updateNotificationDisplay = &FrameServicesUpdateNotifications;
    services.isMoviePlaying = [] { return qel::MovieManager::Get().IsPlaying(); };
    services.setBirthBudget = [](uint32_t budget) { Instance::SetRemovalBudget(int32_t(budget)); };
    services.isNotificationShowing = &FrameServicesIsNotificationShowing;
    services.dismissNotification = &FrameServicesDismissNotification;
    services.heldUserNotice = [] { return &UserManagerPC::Get().noticeId; };
    services.pauseSoundByKind = &FrameServicesPauseSound;
    services.resumeSoundByKind = &FrameServicesResumeSound;
    services.updateScripts = &qel::ScriptManager::Update;
    services.pauseScripts = &qel::ScriptManager::NotifyPause;
    services.resumeScripts = &qel::ScriptManager::NotifyResume;
    // The frame's step after the per-frame callbacks: script objects marked for destruction are stopped
    // and their member data destroyed.
    services.flushChangedScriptMaps = &qel::ScriptManager::ProcessDestructions;
    services.collectAllGarbage = [] { qel::GetGarbageCollector().FullCollect(); };
    services.getGarbageObjectCount = [] { return qel::GetGarbageCollector().LiveCount(); };
    services.startGarbageCycle = [] { qel::GetGarbageCollector().StartCycle(); };
    services.stepGarbage = [](uint32_t units) { qel::GetGarbageCollector().Step(units); };
    services.benchmarkFrame = &BenchmarkFrame;
    services.pausePadVibration = &qel::PausePadVibration;
    services.resumePadVibration = &qel::ResumePadVibration;
    // The pause keeps the players' input state on the input layer's push stack and the resume takes it back.
    services.saveInputState = &qel::PushInputState;
    services.restoreInputState = &qel::PopInputState;
    SetFrameServices(services);

    UserManagerPC::SetNoticeHandler(&Gameloop::DismissUserNotice);
    UiMenuStateManager::SetFrameSecondsSource(&FrameServicesUnscaledSeconds);
    // Which actions fired comes with the input layer's action mapping; until then no action fires.
    UiInputSource uiInput;
    uiInput.isLoading = &FrameServicesUiInputLoading;
    uiInput.isControllerActive = &FrameServicesControllerActive;
    UiInputManager::SetInputSource(uiInput);
    qel::SetScreenEffectsFrameSource(&FrameServicesScreenEffectsFrame);
    qel::SetScreenEffectsStep(&qel::UpdateScreenEffects); // every black frame
    NuiServices::SetSessionQuery([] { return NetManager::GetSession() != nullptr; });
}
