#include "game/net/GameStateController.h"

#include "engine/core/PlatformLog.h"
#include "game/net/NetManager.h"
#include "game/net/NetPlayerInfo.h"
#include "game/net/NetPlayerInfoManager.h"
#include "game/net/NetSessionBase.h"

namespace {

// True when the session host's published game state is Playing; false without a session or host info.
bool GameStateHostIsPlaying() {
    const NetSessionBase* session = NetManager::GetSession();
    if (session == nullptr) {
        return false;
    }
    const NetPlayerInfo* host = NetPlayerInfoManager::FindPlayerInfo(session->GetHostID(), 0);
    return host != nullptr && host->gameState.state == GameStateID_Playing;
}

} // namespace

bool GameStateController::CanRequestState(GameStateID id, bool force) const {
    const bool inSession = NetManager::GetSession() != nullptr;
    const bool authoritative = force || NetManager::IsHost() || !inSession;
    const GameStateID current = GetCurrentStateID();
    switch (id) {
    case GameStateID_Booting:
    case GameStateID_Menuing:
    case GameStateID_ObjectViewer:
        return true;
    case GameStateID_Loading:
        return current == GameStateID_Booting || authoritative;
    case GameStateID_Waiting:
        return current == GameStateID_Loading;
    case GameStateID_Playing:
        return current == GameStateID_Menuing || authoritative || GameStateHostIsPlaying();
    case GameStateID_ResetIntros:
        return authoritative;
    case GameStateID_Quitting:
        return current == GameStateID_Playing || current == GameStateID_Loading ||
               current == GameStateID_Waiting;
    case GameStateID_Default:
    default:
        return false;
    }
}

void GameStateController::OnStateChanged(const GameState* from, const GameState* to) {
    qel::PlatformLog("GameState", "%s -> %s", from != nullptr ? from->GetName() : "none",
                     to != nullptr ? to->GetName() : "none");
}
