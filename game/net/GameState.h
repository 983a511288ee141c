// GameState: the base of the nine top-level game states, their ids and names.
//
// The game-state controller owns the registered states and calls Enter, Process and Exit on the main thread.
// The base answers "GAME_STATE_DEFAULT" and id 0 and does nothing on Enter, Exit and Process; a state is
// always ready to exit. GameStatePlain is a state that only knows its id and name: it is what the network
// manager registers for an id whose state the game did not supply.
#pragma once

#include <cstdint>

enum GameStateID : int32_t {
    GameStateID_Default = 0,
    GameStateID_Booting = 1,
    GameStateID_Menuing = 2,
    GameStateID_Loading = 3,
    GameStateID_Waiting = 4,
    GameStateID_Playing = 5,
    GameStateID_ResetIntros = 6,
    GameStateID_Quitting = 7,
    GameStateID_ObjectViewer = 8,
};

constexpr uint32_t GameStateCount = 9;

// The name each state answers, indexed by id.
constexpr const char* GameStateNames[GameStateCount] = {
    "GAME_STATE_DEFAULT",      "GAME_STATE_BOOTING",  "GAME_STATE_MENUING",
    "GAME_STATE_LOADING",      "GAME_STATE_WAITING",  "GAME_STATE_PLAYING",
    "GAME_STATE_RESET_INTROS", "GAME_STATE_QUITTING", "GAME_STATE_OBJECTVIEWER",
};

class GameState {
public:
    GameState() = default;
    GameState(const GameState&) = delete;
    GameState& operator=(const GameState&) = delete;

    virtual const char* GetName() const { return GameStateNames[GameStateID_Default]; }
    virtual GameStateID GetID() const { return GameStateID_Default; }
    virtual ~GameState() = default;
    virtual void Enter() {}
    virtual void Exit() {}
    virtual bool IsReadyToExit() const { return true; }
    virtual void Process() {}

    // The force flag of the request that selected this state (set by NetManager::RequestGameState).
    bool forced = false;
};

class GameStateDefault : public GameState {};

class GameStatePlain : public GameState {
public:
    explicit GameStatePlain(GameStateID id) : m_id(id) {}
    const char* GetName() const override {
        return uint32_t(m_id) < GameStateCount ? GameStateNames[m_id] : GameStateNames[0];
    }
    GameStateID GetID() const override { return m_id; }

private:
    GameStateID m_id;
};
