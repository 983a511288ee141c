// GameStateResetIntros: reloads the current level in place while it holds the object zones the local
// player's inventory needs, once per Enter (in the first Process), then goes back to Playing: at once
// without a session, through the host's session flow in one.
//
// Owned by the game-state controller; main thread only. The reload itself and its snapshot are reached
// through the game-state hooks (prepareLevelReload, runLevelReload).
#pragma once

#include "game/net/GameState.h"

#include <cstdint>
#include <vector>

class GameStateResetIntros : public GameState {
public:
    static constexpr uint32_t MaxHeldZones = 256;

    const char* GetName() const override { return GameStateNames[GameStateID_ResetIntros]; }
    GameStateID GetID() const override { return GameStateID_ResetIntros; }
    void Enter() override;
    void Exit() override;
    void Process() override;

    // Set by the reset to the start point before the state is entered: the reload then puts the local
    // player at its player type's start point.
    void SetRespawnAtStart(bool respawn) { m_respawnAtStart = respawn; }
    bool IsRespawnAtStart() const { return m_respawnAtStart; }
    // The reset to the start point: every input device reset, the hidden root widgets shown, the reset
    // requested (NetManager::RequestReset) and then the state's respawnAtStart set, before it is entered.
    static void RequestResetToStart();
    bool IsDone() const { return m_done; }
    const std::vector<int32_t>& GetHeldZones() const { return m_heldZones; }

private:
    std::vector<int32_t> m_heldZones;
    bool m_done = false;
    bool m_respawnAtStart = false;
};
