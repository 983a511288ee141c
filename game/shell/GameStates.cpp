#include "game/shell/GameStates.h"

#include "game/net/NetManager.h"
#include "game/net/NetRPCInterface.h"
#include "game/shell/GameFrameState.h"
#include "game/shell/GameStateBooting.h"
#include "game/shell/GameStateLoading.h"
#include "game/shell/GameStateMenuing.h"
#include "game/shell/GameStateObjectViewer.h"
#include "game/shell/GameStatePlaying.h"
#include "game/shell/GameStateQuitting.h"
#include "game/shell/GameStateResetIntros.h"
#include "game/shell/GameStateWaiting.h"
#include "game/shell/PCGameShell.h"

#include <cstdio>

namespace {

GameStateHooks g_gameStateHooks;
bool g_frontEndStart = false;

} // namespace

void SetGameStateHooks(const GameStateHooks& hooks) {
    g_gameStateHooks = hooks;
}

const GameStateHooks& GetGameStateHooks() {
    return g_gameStateHooks;
}

void SetFrontEndStart(bool start) {
    g_frontEndStart = start;
}

bool IsFrontEndStart() {
    return g_frontEndStart;
}

void CopyDefaultLevelToNextLevel() {
    const qel::PCGameShell* shell = qel::PCGameShell::Get();
    char* buffer = GetGameFrameState().nextUnitName;
    snprintf(buffer, sizeof(GameFrameState::nextUnitName), "%s",
             shell != nullptr ? shell->GetStartUnitName() : "");
}

GameState* CreateGameState(GameStateID id) {
    switch (id) {
    case GameStateID_Booting:
        return new GameStateBooting;
    case GameStateID_Menuing:
        return new GameStateMenuing;
    case GameStateID_ObjectViewer:
        return new GameStateObjectViewer;
    case GameStateID_Loading:
        return new GameStateLoading;
    case GameStateID_Waiting:
        return new GameStateWaiting;
    case GameStateID_Playing:
        return new GameStatePlaying;
    case GameStateID_ResetIntros:
        return new GameStateResetIntros;
    case GameStateID_Quitting:
        return new GameStateQuitting;
    default:
        return nullptr;
    }
}

void CreateGameStates() {
    NetManager::Create(&CreateGameState);
    NetRPCInterface::RegisterEngineCalls();
    NetManager::SetReturnToMenuHandler(&GameStateQuitting::ReturnToMenuAfterSessionEnd);
    NetManager::SetHostLostHandler(&GameStateQuitting::ReportHostLost);
}

void RequestFirstGameState() {
    NetManager::StartOptions options;
    options.frontEndStart = g_frontEndStart;
    if (const qel::PCGameShell* shell = qel::PCGameShell::Get()) {
        options.hostSession = shell->systemLinkHost;
        options.joinSession = shell->systemLinkJoin;
    }
    NetManager::Init(options);
}
