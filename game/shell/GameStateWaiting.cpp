#include "game/shell/GameStateWaiting.h"

#include "game/net/NetManager.h"
#include "game/net/NetPlayerInfo.h"
#include "game/net/NetPlayerInfoManager.h"
#include "game/net/NetSessionBase.h"
#include "game/shell/GameFrameState.h"
#include "game/shell/GameStates.h"

void GameStateWaiting::Enter() {
    m_waitingReported = false;
    m_loadScreenShown = false;
    m_elapsed = 0.0f;
}

void GameStateWaiting::Process() {
    const GameStateHooks& hooks = GetGameStateHooks();
    const NetSessionBase* session = NetManager::GetSession();
    const bool allCreated = session == nullptr || hooks.areReplicatedInstancesCreated == nullptr ||
                            hooks.areReplicatedInstancesCreated();
    if (hooks.updateStreamUnits != nullptr) {
        hooks.updateStreamUnits();
    }
    const bool ready = (hooks.isStreamingIdle == nullptr || hooks.isStreamingIdle(true)) && allCreated;

    if (!m_waitingReported && ready) {
        bool everyoneWaits = true;
        for (uint32_t i = 0; i < NetPlayerInfoManager::GetPlayerInfoCount(); ++i) {
            everyoneWaits = everyoneWaits &&
                            NetPlayerInfoManager::GetPlayerInfo(i)->gameState.state == GameStateID_Waiting;
        }
        if (everyoneWaits) {
            NetPlayerInfoManager::SetFlagOnAllPlayers(NetPlayerInfo::PlayerFlagDone, true);
            NetManager::RequestNextGameState(GameStateID_Waiting);
            m_waitingReported = true;
        }
    }
    if (m_waitingReported && NetManager::IsClient()) {
        const NetPlayerInfo* host = NetPlayerInfoManager::FindPlayerInfo(session->GetHostID(), 0);
        if (host == nullptr) {
            // The host is gone: force Playing, which a client may otherwise only follow its host into.
            NetManager::RequestGameState(GameStateID_Playing, false, true);
        } else if (host->gameState.state == GameStateID_Playing) {
            NetManager::RequestGameState(GameStateID_Playing, false, false);
        }
    }
    const bool moviePlaying = hooks.isMoviePlaying != nullptr && hooks.isMoviePlaying();
    if (!moviePlaying && !m_loadScreenShown) {
        m_elapsed += GetGameFrameState().world.unscaledStep * 0.033333f;
        if (m_elapsed >= LoadScreenDelaySeconds) {
            if (hooks.startLoadScreen != nullptr) {
                hooks.startLoadScreen(GetGameFrameState().nextUnitName);
            }
            m_loadScreenShown = true;
        }
    }
    if (hooks.loadingFrame != nullptr) {
        hooks.loadingFrame();
    }
}
