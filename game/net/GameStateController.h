// GameStateController: the game-state machine. Its request rules depend on the co-op session: outside a
// session, as the host or with force a request is authoritative; a client may only move on as its host did.
//
// Owned by the network manager; main thread only.
#pragma once

#include "game/net/GameState.h"
#include "game/net/StateControllerBase.h"

class GameStateController : public StateControllerBase<GameState, GameStateID, GameStateCount> {
public:
    bool CanRequestState(GameStateID id, bool force) const override;
    // Logs every applied change with both state names, so that a run's log shows the game's road.
    void OnStateChanged(const GameState* from, const GameState* to) override;
};
