// GameStateObjectViewer: runs the game shell's default level without menus. Entered only by a request for
// its id. Its first Process loads the level; every Process runs the world.
//
// Owned by the game-state controller; main thread only.
#pragma once

#include "game/net/GameState.h"

class GameStateObjectViewer : public GameState {
public:
    const char* GetName() const override { return GameStateNames[GameStateID_ObjectViewer]; }
    GameStateID GetID() const override { return GameStateID_ObjectViewer; }
    void Enter() override;
    void Exit() override;
    void Process() override;

    bool IsLevelLoaded() const { return m_levelLoaded; }

private:
    bool m_levelLoaded = false;
};
