#include "game/shell/GameStateResetIntros.h"

#include "game/net/NetManager.h"
#include "game/net/NetPlayerInfo.h"
#include "game/net/NetPlayerInfoManager.h"
#include "game/shell/GameStates.h"
#include "game/shell/Gameloop.h"

void GameStateResetIntros::Enter() {
    const GameStateHooks& hooks = GetGameStateHooks();
    m_heldZones.clear();
    if (hooks.collectInventoryZones != nullptr) {
        m_heldZones.resize(MaxHeldZones);
        uint32_t count = hooks.collectInventoryZones(m_heldZones.data(), MaxHeldZones);
        m_heldZones.resize(count < MaxHeldZones ? count : MaxHeldZones);
    }
    if (hooks.requestZone != nullptr) {
        for (int32_t zone : m_heldZones) {
            hooks.requestZone(zone);
        }
    }
    m_done = false;
    if (hooks.prepareLevelReload != nullptr) {
        hooks.prepareLevelReload();
    }
}

void GameStateResetIntros::Process() {
    if (m_done) {
        return;
    }
    const GameStateHooks& hooks = GetGameStateHooks();
    // The intro reset forgets the world's named values like a level change does.
    Gameloop::ResetWorldNamedValues();
    if (hooks.runLevelReload != nullptr) {
        hooks.runLevelReload(m_respawnAtStart);
    }
    if (hooks.showHiddenRootWidgets != nullptr) {
        hooks.showHiddenRootWidgets();
    }
    if (hooks.releaseZone != nullptr) {
        for (int32_t zone : m_heldZones) {
            hooks.releaseZone(zone);
        }
    }
    m_heldZones.clear();
    m_done = true;
    m_respawnAtStart = false;
    if (NetManager::GetSession() != nullptr) {
        // The host's session flow answers once every player has finished the reset.
        NetPlayerInfoManager::SetFlagOnLocalPlayers(NetPlayerInfo::PlayerFlagDone, true);
        NetManager::RequestNextGameState(GameStateID_ResetIntros);
    } else {
        NetManager::RequestGameState(GameStateID_Playing, false, false);
    }
}

void GameStateResetIntros::RequestResetToStart() {
    const GameStateHooks& hooks = GetGameStateHooks();
    if (hooks.resetAllInputDevices != nullptr) {
        hooks.resetAllInputDevices();
    }
    if (hooks.showHiddenRootWidgets != nullptr) {
        hooks.showHiddenRootWidgets();
    }
    NetManager::RequestReset();
    if (auto* state =
            dynamic_cast<GameStateResetIntros*>(NetManager::GetGameState(GameStateID_ResetIntros))) {
        state->m_respawnAtStart = true;
    }
}

void GameStateResetIntros::Exit() {
    m_respawnAtStart = false;
}
