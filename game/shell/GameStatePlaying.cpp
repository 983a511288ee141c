#include "game/shell/GameStatePlaying.h"

#include "engine/core/thread/Clock.h"
#include "engine/input/InputStateSlots.h"
#include "engine/stream/PauseManager.h"
#include "game/net/NetManager.h"
#include "game/net/NetSessionBase.h"
#include "game/shell/GameFrameState.h"
#include "game/shell/GameStates.h"
#include "game/ui/UiMenuStateManager.h"

#include <x86intrin.h>

namespace {

constexpr uint32_t PlayingPauseResumedAlt = 0x40;
constexpr float PlayingWidgetFade = 0.25f;
constexpr float PlayingWidgetDefaultFade = -1.0f;
constexpr float PlayingCooldownEpsilon = 1e-5f;

enum PlayingWidgetType : int32_t {
    PlayingWidget_ButtonLegend = 46,
    PlayingWidget_ManagedNotifications = 54,
    PlayingWidget_RegionHud = 55,
    PlayingWidget_Blocker = 56,
    PlayingWidget_GameFrame = 128,
    PlayingWidget_VrNotification = 134,
    PlayingWidget_ShadowPlay = 161,
};

GameStatePlaying::TimeStampSource g_playingTimeStampSource = nullptr;
uint64_t g_playingTicksPerMicrosecond = 0;

uint64_t PlayingReadTimeStamp() {
    return g_playingTimeStampSource != nullptr ? g_playingTimeStampSource() : __rdtsc();
}

uint64_t PlayingTicksPerMicrosecond() {
    if (g_playingTicksPerMicrosecond == 0) {
        g_playingTicksPerMicrosecond = qel::MeasureTscPerMicrosecond();
    }
    return g_playingTicksPerMicrosecond;
}

bool PlayingIsMultiplayerGameMode() {
    const GameStateHooks& hooks = GetGameStateHooks();
    return hooks.isMultiplayerGameMode != nullptr && hooks.isMultiplayerGameMode();
}

} // namespace

void GameStatePlaying::SetTimeStampSource(TimeStampSource source, uint64_t ticksPerMicrosecond) {
    g_playingTimeStampSource = source;
    g_playingTicksPerMicrosecond = source != nullptr ? ticksPerMicrosecond : 0;
}

GameStatePlaying::GameStatePlaying() {
    forced = false;
}

void GameStatePlaying::OnPauseListener(void* context, uint32_t flags, uint32_t group) {
    static_cast<GameStatePlaying*>(context)->OnPauseChanged(flags, group);
}

void GameStatePlaying::Enter() {
    const GameStateHooks& hooks = GetGameStateHooks();
    if (hooks.clearSubtitlesSuppressed != nullptr) {
        hooks.clearSubtitlesSuppressed();
    }
    if (NetSessionBase* session = NetManager::GetSession(); session != nullptr && session->IsHost()) {
        session->synchronizedTime.changed = true;
    }
    if (hooks.pushPlatformState != nullptr) {
        hooks.pushPlatformState(PlatformStateName);
    }
    if (hooks.openHighlightsGroup != nullptr) {
        hooks.openHighlightsGroup(PlatformStateName);
    }
    m_shadowPlayWidget = hooks.createWidget != nullptr ? hooks.createWidget(PlayingWidget_ShadowPlay, 1) : -1;
    if (m_shadowPlayWidget != -1 && hooks.openWidget != nullptr) {
        hooks.openWidget(m_shadowPlayWidget);
    }
    m_paused = qel::GetPauseManager()->IsPaused();
    m_playTicks = 0;
    m_playTimerStart = 0;
    m_playTimerRunning = false;
    m_playTimerEnabled = false;
    if (hooks.setMainFocusUnit != nullptr) {
        hooks.setMainFocusUnit(GetGameFrameState().nextUnitName);
    }
    const bool multiplayer = PlayingIsMultiplayerGameMode();
    if (hooks.openPlayingHud != nullptr) {
        hooks.openPlayingHud(multiplayer);
    }
    if (multiplayer && hooks.startChallengeGameplay != nullptr) {
        hooks.startChallengeGameplay();
    }
    m_hudShowDelay = HudDelayFrames;
    qel::GetPauseManager()->AddListener(&GameStatePlaying::OnPauseListener, this);
    if (hooks.focusStreamOnPlayer != nullptr) {
        hooks.focusStreamOnPlayer();
    }
    if (hooks.endLoadScreen != nullptr) {
        hooks.endLoadScreen();
    }
    if (hooks.startGlobalRamp != nullptr) {
        hooks.startGlobalRamp(9, 100.0f, 0.0f, 0);
        hooks.startGlobalRamp(9, 0.0f, 30.0f, 2);
    }
    CreateButtonLegendWidget();
    CreateVrNotificationWidget();
    CreateManagedNotificationsWidget();
    CreateRegionHudWidget();
    CreateBlockerWidget();
    UpdateGameFrameWidget();
    UiMenuStateManager& menus = UiMenuStateManager::Get();
    menus.statusScreenEnabled = true;
    menus.pauseMenuEnabled = true;
    if (hooks.bindPlayerNotifications != nullptr) {
        hooks.bindPlayerNotifications(m_managedNotificationsWidget);
    }
    if (!multiplayer && hooks.syncAchievementStoreStats != nullptr) {
        hooks.syncAchievementStoreStats();
    }
    m_voteCooldownCount = 0;
    m_solo = NetManager::GetSession() == nullptr;
    for (float& cooldown : m_voteCooldowns) {
        cooldown = 0.0f;
    }
}

void GameStatePlaying::Process() {
    const GameStateHooks& hooks = GetGameStateHooks();
    if (!m_paused && m_playTimerEnabled && !m_playTimerRunning) {
        if (m_playTimerSkipFrame) {
            m_playTimerSkipFrame = false;
        } else {
            m_playTimerRunning = true;
            m_playTimerStart = PlayingReadTimeStamp();
        }
    } else {
        m_playTimerSkipFrame = false;
    }
    if (m_hudShowDelay >= 0) {
        if (m_hudShowDelay == 0 && hooks.showRootWidget != nullptr) {
            hooks.showRootWidget(1, PlayingWidgetFade);
        }
        --m_hudShowDelay;
    }
    if (NetManager::GetSession() != nullptr) {
        const float step = GetGameFrameState().rawStep * 0.033333f;
        for (float& cooldown : m_voteCooldowns) {
            if (cooldown > PlayingCooldownEpsilon) {
                cooldown -= step;
                if (cooldown <= PlayingCooldownEpsilon) {
                    cooldown = 0.0f;
                    --m_voteCooldownCount;
                }
            }
        }
    }
    if (hooks.onGameStateProcess != nullptr) {
        hooks.onGameStateProcess(GetID());
    }
    if (hooks.updateWorld != nullptr) {
        hooks.updateWorld();
    }
}

void GameStatePlaying::OnPauseChanged(uint32_t flags, uint32_t /*group*/) {
    const GameStateHooks& hooks = GetGameStateHooks();
    const bool multiplayer = PlayingIsMultiplayerGameMode();
    if ((flags & qel::PauseChangePaused) != 0) {
        if (NetManager::GetSession() != nullptr) {
            return; // a co-op game does not stop for one player's pause
        }
        m_paused = true;
        if (m_playTimerEnabled && m_playTimerRunning) {
            StopPlayTimer();
        }
        if (multiplayer && hooks.setChallengeRunPaused != nullptr) {
            hooks.setChallengeRunPaused(true);
        }
    } else if ((flags & (qel::PauseChangeResumed | PlayingPauseResumedAlt)) != 0) {
        m_paused = false;
        if (multiplayer && NetManager::GetSession() == nullptr && hooks.setChallengeRunPaused != nullptr) {
            hooks.setChallengeRunPaused(false);
        }
    }
}

void GameStatePlaying::OnBroadcastPromptAnswer(int32_t answer, int32_t /*unused*/) {
    const GameStateHooks& hooks = GetGameStateHooks();
    if (answer != 0 && hooks.enableBroadcastInteractions != nullptr) {
        hooks.enableBroadcastInteractions();
    }
    // The prompt's pause was requested with this state as its requester.
    qel::GetPauseManager()->ReleasePause(this, PauseGroupBroadcastPrompt, nullptr);
}

void GameStatePlaying::StopPlayTimer() {
    m_playTicks += PlayingReadTimeStamp() - m_playTimerStart;
    m_playTimerStart = 0;
    m_playTimerRunning = false;
}

void GameStatePlaying::DisablePlayTimer() {
    m_playTimerEnabled = false;
    if (m_playTimerRunning) {
        StopPlayTimer();
    }
}

void GameStatePlaying::ResetPlayTimer() {
    m_playTicks = 0;
    m_playTimerStart = 0;
    m_playTimerRunning = false;
}

float GameStatePlaying::GetPlayTime() const {
    uint64_t ticks = m_playTicks;
    if (m_playTimerRunning) {
        ticks += PlayingReadTimeStamp() - m_playTimerStart;
    }
    const uint64_t microseconds = ticks / PlayingTicksPerMicrosecond();
    return float(uint32_t(microseconds)) * 0.001f;
}

void GameStatePlaying::SavePlayTimer(PlayTimerRecord& record) const {
    uint64_t ticks = m_playTicks;
    if (m_playTimerRunning) {
        ticks += PlayingReadTimeStamp() - m_playTimerStart;
    }
    record.ticks = ticks;
    record.enabled = m_playTimerEnabled ? 1 : 0;
}

void GameStatePlaying::RestorePlayTimer(const PlayTimerRecord& record) {
    m_playTimerEnabled = record.enabled != 0;
    m_playTicks = record.ticks;
    m_playTimerStart = 0;
    m_playTimerRunning = false;
    m_playTimerSkipFrame = true;
}

void GameStatePlaying::StartVoteCooldown() {
    if (m_voteCooldownCount < 0 || uint32_t(m_voteCooldownCount) >= MaxVoteCooldowns) {
        return; // no slot left: CanStartVote refuses the vote in that case
    }
    m_voteCooldowns[m_voteCooldownCount] = VoteCooldownSeconds;
    ++m_voteCooldownCount;
}

bool GameStatePlaying::CanStartVote() const {
    return NetManager::GetSession() == nullptr || uint32_t(m_voteCooldownCount) < MaxVoteCooldowns;
}

void GameStatePlaying::CreateWidgetInto(int32_t& field, int32_t type, int32_t root) {
    const GameStateHooks& hooks = GetGameStateHooks();
    if (field != -1 && hooks.destroyWidget != nullptr) {
        hooks.destroyWidget(field);
    }
    field = hooks.createWidget != nullptr ? hooks.createWidget(type, root) : -1;
    if (field != -1 && hooks.openWidget != nullptr) {
        hooks.openWidget(field);
    }
}

void GameStatePlaying::RemoveWidget(int32_t& field) {
    if (field == -1) {
        return;
    }
    const GameStateHooks& hooks = GetGameStateHooks();
    if (hooks.hideWidget != nullptr) {
        hooks.hideWidget(field, PlayingWidgetDefaultFade);
    }
    if (hooks.destroyWidget != nullptr) {
        hooks.destroyWidget(field);
    }
    field = -1;
}

void GameStatePlaying::CreateButtonLegendWidget() {
    CreateWidgetInto(m_buttonLegendWidget, PlayingWidget_ButtonLegend, 3);
}

void GameStatePlaying::CreateVrNotificationWidget() {
    CreateWidgetInto(m_vrNotificationWidget, PlayingWidget_VrNotification, 11);
}

void GameStatePlaying::CreateManagedNotificationsWidget() {
    CreateWidgetInto(m_managedNotificationsWidget, PlayingWidget_ManagedNotifications, 12);
}

void GameStatePlaying::CreateRegionHudWidget() {
    CreateWidgetInto(m_regionHudWidget, PlayingWidget_RegionHud, 12);
}

void GameStatePlaying::CreateBlockerWidget() {
    CreateWidgetInto(m_blockerWidget, PlayingWidget_Blocker, 11);
}

void GameStatePlaying::RemoveBlockerWidget() {
    RemoveWidget(m_blockerWidget);
}

void GameStatePlaying::RemoveButtonLegendWidget() {
    RemoveWidget(m_buttonLegendWidget);
}

void GameStatePlaying::RemoveManagedNotificationsWidget() {
    RemoveWidget(m_managedNotificationsWidget);
}

void GameStatePlaying::RemoveRegionHudWidget() {
    RemoveWidget(m_regionHudWidget);
}

void GameStatePlaying::RemoveVrNotificationWidget() {
    RemoveWidget(m_vrNotificationWidget);
}

void GameStatePlaying::UpdateGameFrameWidget() {
    const GameStateHooks& hooks = GetGameStateHooks();
    bool optionOn = false;
    if (hooks.isGameFrameOptionOn == nullptr || !hooks.isGameFrameOptionOn(&optionOn)) {
        return; // no active profile
    }
    if (!optionOn) {
        HideGameFrameWidget();
    } else if (m_gameFrameWidget == -1) {
        m_gameFrameWidget =
            hooks.createWidget != nullptr ? hooks.createWidget(PlayingWidget_GameFrame, 3) : -1;
        if (m_gameFrameWidget != -1 && hooks.showWidget != nullptr) {
            hooks.showWidget(m_gameFrameWidget, PlayingWidgetFade);
        }
    }
}

void GameStatePlaying::HideGameFrameWidget() {
    const GameStateHooks& hooks = GetGameStateHooks();
    if (m_gameFrameWidget != -1 && hooks.hideWidget != nullptr) {
        hooks.hideWidget(m_gameFrameWidget, PlayingWidgetDefaultFade);
    }
    m_gameFrameWidget = -1;
}

void GameStatePlaying::CloseHud() {
    const GameStateHooks& hooks = GetGameStateHooks();
    if (hooks.clearPlayerNotifications != nullptr) {
        hooks.clearPlayerNotifications();
    }
    for (int32_t* field : {&m_gameFrameWidget, &m_vrNotificationWidget, &m_buttonLegendWidget,
                           &m_managedNotificationsWidget, &m_regionHudWidget, &m_blockerWidget}) {
        if (*field != -1 && hooks.destroyWidget != nullptr) {
            hooks.destroyWidget(*field);
        }
        *field = -1;
    }
    if (hooks.closePlayingHud != nullptr) {
        hooks.closePlayingHud();
    }
    UiMenuStateManager& menus = UiMenuStateManager::Get();
    menus.statusScreenEnabled = true;
    menus.pauseMenuEnabled = true;
    if (hooks.closeStatusMenu != nullptr) {
        hooks.closeStatusMenu();
    }
}

void GameStatePlaying::Exit() {
    const GameStateHooks& hooks = GetGameStateHooks();
    if (m_shadowPlayWidget != -1 && hooks.closeWidget != nullptr) {
        hooks.closeWidget(m_shadowPlayWidget);
    }
    if (hooks.closeHighlightsGroup != nullptr) {
        hooks.closeHighlightsGroup(PlatformStateName);
    }
    if (hooks.popPlatformState != nullptr) {
        hooks.popPlatformState(PlatformStateName, true);
    }
    if (hooks.releaseGameplayHeldZones != nullptr) {
        hooks.releaseGameplayHeldZones();
    }
    CloseHud();
    if (hooks.clearActiveObjectives != nullptr) {
        hooks.clearActiveObjectives();
    }
    qel::GetPauseManager()->RemoveListener(&GameStatePlaying::OnPauseListener, this);
    if (m_playTimerEnabled && m_playTimerRunning) {
        StopPlayTimer();
    }
    if (hooks.isLocalPlayerInputBound != nullptr && hooks.isLocalPlayerInputBound()) {
        qel::ResetInputStateSlots();
    }
    if (hooks.resetMacroPermutations != nullptr) {
        hooks.resetMacroPermutations();
    }
    m_solo = true;
}
