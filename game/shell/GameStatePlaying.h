// GameStatePlaying: the state in which the world runs. Enter brings up the in-game HUD and hands the level
// to the player, Process runs one world update per frame, Exit takes the HUD down. It keeps the level's
// play timer (processor time-stamp ticks; stopped by every pause outside a session and by Exit), the
// cool-downs of up to three co-op votes and the ids of its HUD widgets (-1: none).
//
// Owned by the game-state controller; main thread only. The pause listener is registered with the pause
// manager only while the state is current. UI and other services are reached through the game-state hooks.
#pragma once

#include "game/net/GameState.h"

#include <cstdint>

class GameStatePlaying : public GameState {
public:
    static constexpr const char* PlatformStateName = "Game";
    static constexpr uint32_t PauseGroupBroadcastPrompt = 10;
    static constexpr int32_t HudDelayFrames = 15;
    static constexpr uint32_t MaxVoteCooldowns = 3;
    static constexpr float VoteCooldownSeconds = 30.0f;

    // The play timer's save record (type 26, 32 bytes; the first 16 are the save data's record header).
    struct PlayTimerRecord {
        uint8_t header[16] = {};
        uint64_t ticks = 0;
        uint8_t enabled = 0;
        uint8_t padding[7] = {};
    };
    static_assert(sizeof(PlayTimerRecord) == 32, "the play timer's save record is 32 bytes");
    static constexpr uint32_t PlayTimerRecordType = 26;

    // The time-stamp counter and its ticks per microsecond; replaceable for tests (null: the processor's).
    using TimeStampSource = uint64_t (*)();
    static void SetTimeStampSource(TimeStampSource source, uint64_t ticksPerMicrosecond);

    GameStatePlaying();
    const char* GetName() const override { return GameStateNames[GameStateID_Playing]; }
    GameStateID GetID() const override { return GameStateID_Playing; }
    void Enter() override;
    void Exit() override;
    void Process() override;

    // The pause manager's listener: bit 0x01 paused, bit 0x02 or 0x40 resumed.
    void OnPauseChanged(uint32_t flags, uint32_t group);
    void OnBroadcastPromptAnswer(int32_t answer, int32_t unused);

    void EnablePlayTimer() { m_playTimerEnabled = true; }
    void DisablePlayTimer();
    void ResetPlayTimer();
    bool IsPlayTimerEnabled() const { return m_playTimerEnabled; }
    bool IsPlayTimerRunning() const { return m_playTimerRunning; }
    bool IsPaused() const { return m_paused; }
    // Seconds of play: the ticks in microseconds, cut to 32 bits, times 0.001 (so milliseconds' worth).
    float GetPlayTime() const;
    void SavePlayTimer(PlayTimerRecord& record) const;
    void RestorePlayTimer(const PlayTimerRecord& record);

    void StartVoteCooldown();
    bool CanStartVote() const;
    int32_t GetVoteCooldownCount() const { return m_voteCooldownCount; }

    bool IsSolo() const { return m_solo; }

    void CreateButtonLegendWidget();
    void CreateVrNotificationWidget();
    void CreateManagedNotificationsWidget();
    void CreateRegionHudWidget();
    void CreateBlockerWidget();
    void RemoveBlockerWidget();
    void RemoveButtonLegendWidget();
    void RemoveManagedNotificationsWidget();
    void RemoveRegionHudWidget();
    void RemoveVrNotificationWidget();
    void UpdateGameFrameWidget();
    void HideGameFrameWidget();
    void CloseHud();

    int32_t GetButtonLegendWidget() const { return m_buttonLegendWidget; }
    int32_t GetVrNotificationWidget() const { return m_vrNotificationWidget; }
    int32_t GetManagedNotificationsWidget() const { return m_managedNotificationsWidget; }
    int32_t GetRegionHudWidget() const { return m_regionHudWidget; }
    int32_t GetBlockerWidget() const { return m_blockerWidget; }
    int32_t GetGameFrameWidget() const { return m_gameFrameWidget; }

private:
    static void OnPauseListener(void* context, uint32_t flags, uint32_t group);
    void StopPlayTimer();
    void CreateWidgetInto(int32_t& field, int32_t type, int32_t root);
    void RemoveWidget(int32_t& field);

    int8_t m_hudShowDelay = 0;
    bool m_paused = false;
    bool m_playTimerEnabled = false;
    uint64_t m_playTicks = 0;
    uint64_t m_playTimerStart = 0;
    bool m_playTimerRunning = false;
    bool m_playTimerSkipFrame = false;
    int32_t m_buttonLegendWidget = -1;
    int32_t m_vrNotificationWidget = -1;
    int32_t m_managedNotificationsWidget = -1;
    int32_t m_regionHudWidget = -1;
    int32_t m_blockerWidget = -1;
    int32_t m_gameFrameWidget = -1;
    bool m_solo = true;
    float m_voteCooldowns[MaxVoteCooldowns] = {};
    int32_t m_voteCooldownCount = 0;
    int32_t m_shadowPlayWidget = -1;
};
