#include "game/shell/GameStateQuitting.h"

#include "engine/stream/PauseManager.h"
#include "game/net/NetManager.h"
#include "game/net/NetSessionBase.h"
#include "game/shell/GameStateMenuing.h"
#include "game/shell/GameStates.h"
#include "game/ui/UiMenuStateManager.h"

namespace {

// The id of the last host-lost notification shown (-1: none).
int32_t g_quittingHostLostNotification = -1;

} // namespace

void GameStateQuitting::ReportHostLost() {
    const GameStateHooks& hooks = GetGameStateHooks();
    if (g_quittingHostLostNotification != -1 && hooks.isNotificationShowing != nullptr &&
        hooks.isNotificationShowing(g_quittingHostLostNotification)) {
        return; // not stacked a second time
    }
    if (NetManager::GetCurrentGameStateID() == GameStateID_Playing &&
        NetManager::GetNextGameStateID() != GameStateID_Quitting) {
        qel::PauseManager* pause = qel::GetPauseManager();
        pause->RequestPause(nullptr, HostLostPauseGroup, HostLostPauseReason);
        pause->Update();
    }
    if (hooks.isUserNotificationShowing != nullptr && hooks.isUserNotificationShowing()) {
        return;
    }
    if (hooks.showConnectionLost != nullptr) {
        g_quittingHostLostNotification = hooks.showConnectionLost();
    }
}

void GameStateQuitting::OnNetworkEventListener(void* context, uint32_t event) {
    static_cast<GameStateQuitting*>(context)->OnNetworkEvent(event);
}

void GameStateQuitting::Enter() {
    const GameStateHooks& hooks = GetGameStateHooks();
    if (!NetManager::IsHost() && forced) {
        NetManager::ReportHostLost();
    }
    NetManager::AddEventListener(&GameStateQuitting::OnNetworkEventListener, this);
    if (hooks.clearLevelForQuit != nullptr) {
        hooks.clearLevelForQuit();
    }
    if (hooks.destroyFreeNetObjects != nullptr) {
        hooks.destroyFreeNetObjects();
    }
    NetManager::LeaveSession();
    FinishQuit(true);
}

void GameStateQuitting::OnNetworkEvent(uint32_t event) {
    if (event == NetManager::EventSessionLeft) {
        FinishQuit(false);
    }
}

void GameStateQuitting::FinishQuit(bool checkLeaving) {
    if (NetSessionBase* session = NetManager::GetSession()) {
        if (checkLeaving && (NetManager::GetCurrentNetStateID() == NetStateID_LeavingPC ||
                             NetManager::GetNextNetStateID() == NetStateID_LeavingPC)) {
            return; // the session-left event finishes the quit
        }
        if (session->leavingInGame) {
            NetManager::EndSession();
            // The listener (this state) runs the rest.
            NetManager::NotifyListeners(NetManager::EventSessionLeft);
            return;
        }
    }
    const GameStateHooks& hooks = GetGameStateHooks();
    if (hooks.resetNetStreamUnits != nullptr) {
        hooks.resetNetStreamUnits();
    }
    if (NetManager::GetTitleReturn()) {
        ReturnToMenuAfterSessionEnd();
    } else {
        NetManager::RequestGameState(GameStateID_Menuing, false, false);
    }
}

void GameStateQuitting::Exit() {
    NetManager::RemoveEventListener(&GameStateQuitting::OnNetworkEventListener, this);
}

void GameStateQuitting::ReturnToMenuAfterSessionEnd() {
    const GameStateHooks& hooks = GetGameStateHooks();
    if (hooks.exitChallengeMode != nullptr) {
        hooks.exitChallengeMode();
    }
    NetManager::SetTitleReturn(false);
    if (NetManager::GetCurrentGameStateID() == GameStateID_Menuing) {
        UiMenuStateManager& menus = UiMenuStateManager::Get();
        menus.ExitMenus(false);
        menus.ClearMenuStack();
        menus.Update();
        menus.PushMenuState(UiMenuStateManager::MenuStatePressStart, -1.0f);
        return;
    }
    NetManager::RequestGameState(GameStateID_Menuing, false, false);
    if (auto* menuing = dynamic_cast<GameStateMenuing*>(NetManager::GetGameState(GameStateID_Menuing))) {
        menuing->SetEntryMenu(GameStateMenuing::EntryMenu_PressStart);
    }
}
