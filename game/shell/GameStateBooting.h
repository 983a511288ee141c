// GameStateBooting: the state the game-state machine starts in, until start-up asks for the front end or a
// level. It does nothing on Enter, Exit and Process.
#pragma once

#include "game/net/GameState.h"

class GameStateBooting : public GameState {
public:
    const char* GetName() const override { return GameStateNames[GameStateID_Booting]; }
    GameStateID GetID() const override { return GameStateID_Booting; }
};
