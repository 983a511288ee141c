// GameStateWaiting: follows Loading in a co-op session. It waits until every replicated instance exists
// locally and streaming is idle, reports that once (and, when every player waits, asks the host's session
// flow to move on); a client then follows its host into Playing, or forces Playing when the host's player
// info is gone. After 3 s without a playing movie the load screen comes up, once.
//
// Owned by the game-state controller; main thread only.
#pragma once

#include "game/net/GameState.h"

class GameStateWaiting : public GameState {
public:
    static constexpr float LoadScreenDelaySeconds = 3.0f;

    const char* GetName() const override { return GameStateNames[GameStateID_Waiting]; }
    GameStateID GetID() const override { return GameStateID_Waiting; }
    void Enter() override;
    void Process() override;

    bool IsWaitingReported() const { return m_waitingReported; }
    bool IsLoadScreenShown() const { return m_loadScreenShown; }
    float GetElapsed() const { return m_elapsed; }

private:
    bool m_waitingReported = false;
    bool m_loadScreenShown = false;
    float m_elapsed = 0.0f;
};
