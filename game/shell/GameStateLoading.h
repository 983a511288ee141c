// GameStateLoading: loads the level named by the next-level buffer in sub-steps 0 to 6. In a co-op session
// every player publishes its sub-step and the players advance together; the level loads at sub-step 4 and
// the state asks for Playing (alone) or Waiting (in a session) once the level has streamed in, or for
// Menuing when the load fails.
//
// Owned by the game-state controller; main thread only. The services it calls are reached through the
// game-state hooks (GameStates.h).
#pragma once

#include "game/net/GameState.h"

#include <cstdint>

class NetPlayerInfo;

class GameStateLoading : public GameState {
public:
    static constexpr const char* MainMenuToGameEvent = "kt5_MainMenu2Game";
    static constexpr const char* InvalidStartUnit = "DefaultInvalidStartUnit";
    static constexpr int32_t LevelChangeKindKeepStartPoint = 2;
    static constexpr int32_t LevelChangeKindNewStart = 4;
    static constexpr uint32_t PlayerInfoEventTypeChosen = 1;

    const char* GetName() const override { return GameStateNames[GameStateID_Loading]; }
    GameStateID GetID() const override { return GameStateID_Loading; }
    void Enter() override;
    void Exit() override;
    void Process() override;

    // True when every player info has loadStep at least n (true for no infos).
    static bool AllPlayersReachedStep(uint32_t n);
    // Picks the level and kind of the change (own next level, the host's published level) and starts it.
    void RequestLevelChange();

    int32_t GetLoadStep() const { return m_loadStep; }
    bool IsPlayerTypeChosen() const { return m_playerTypeChosen; }
    void SetKeepStartPoint(bool keep) { m_keepStartPoint = keep; }
    // A start point for the next load (zone 0: none); applied and forgotten at Enter.
    void SetPendingStart(int32_t zone, uint64_t startRef) {
        m_pendingStartZone = zone;
        m_pendingStartRef = startRef;
    }

private:
    static void OnPlayerInfoEvent(void* context, uint32_t event, NetPlayerInfo* info);

    int32_t m_loadStep = 1;
    bool m_keepStartPoint = false;
    bool m_playerTypeChosen = false;
    int32_t m_pendingStartZone = 0;
    uint64_t m_pendingStartRef = 0;
};
