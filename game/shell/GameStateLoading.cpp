#include "game/shell/GameStateLoading.h"

#include "engine/input/InputStateSlots.h"
#include "game/net/NetManager.h"
#include "game/net/NetPlayerInfo.h"
#include "game/net/NetPlayerInfoManager.h"
#include "game/net/NetSessionBase.h"
#include "game/shell/GameFrameState.h"
#include "game/shell/GameStates.h"
#include "game/ui/UiMenuStateManager.h"

#include <cstring>

namespace {

bool LoadingIsMultiplayerGameMode() {
    const GameStateHooks& hooks = GetGameStateHooks();
    return hooks.isMultiplayerGameMode != nullptr && hooks.isMultiplayerGameMode();
}

void LoadingFrame() {
    if (const auto frame = GetGameStateHooks().loadingFrame) {
        frame();
    }
}

// True when every player info is in Loading with ready equal to the given value.
bool LoadingAllPlayersInLoading(bool ready) {
    for (uint32_t i = 0; i < NetPlayerInfoManager::GetPlayerInfoCount(); ++i) {
        const NetPlayerInfo* info = NetPlayerInfoManager::GetPlayerInfo(i);
        if (info->gameState.ready != ready || info->gameState.state != GameStateID_Loading) {
            return false;
        }
    }
    return true;
}

// The host's player info in a session, or null.
NetPlayerInfo* LoadingFindHostInfo() {
    const NetSessionBase* session = NetManager::GetSession();
    return session != nullptr ? NetPlayerInfoManager::FindPlayerInfo(session->GetHostID(), 0) : nullptr;
}

} // namespace

bool GameStateLoading::AllPlayersReachedStep(uint32_t n) {
    for (uint32_t i = 0; i < NetPlayerInfoManager::GetPlayerInfoCount(); ++i) {
        if (uint32_t(NetPlayerInfoManager::GetPlayerInfo(i)->gameState.loadStep) < n) {
            return false;
        }
    }
    return true;
}

void GameStateLoading::OnPlayerInfoEvent(void* context, uint32_t event, NetPlayerInfo* info) {
    if (event == PlayerInfoEventTypeChosen && info != nullptr &&
        info->GetPlayerType() != NetPlayerInfo::NoPlayerType) {
        static_cast<GameStateLoading*>(context)->m_playerTypeChosen = true;
    }
}

void GameStateLoading::Enter() {
    const GameStateHooks& hooks = GetGameStateHooks();
    if (hooks.setPhotoCaptureActive != nullptr) {
        hooks.setPhotoCaptureActive(false);
    }
    if (hooks.broadcastEvent != nullptr) {
        hooks.broadcastEvent(MainMenuToGameEvent);
    }
    if (hooks.waitForSave != nullptr) {
        hooks.waitForSave(false);
    }
    UiMenuStateManager& menus = UiMenuStateManager::Get();
    menus.ExitMenus(false);
    menus.ClearMenuStack();
    menus.Update();
    if (hooks.leaveFrontEndUi != nullptr) {
        hooks.leaveFrontEndUi();
    }
    NetManager::SetLevelLoadFlag(false);
    if (m_pendingStartZone != 0) {
        if (hooks.restoreStartPoint != nullptr) {
            hooks.restoreStartPoint(m_pendingStartZone, m_pendingStartRef);
        }
        m_pendingStartZone = 0;
        m_pendingStartRef = 0;
        qel::ResetInputStateSlots();
    }
    NetPlayerInfoManager::AddListener(&GameStateLoading::OnPlayerInfoEvent, this);
    m_playerTypeChosen = false;
    if (hooks.setNetStreamLoadFlag != nullptr) {
        hooks.setNetStreamLoadFlag(false);
    }
    if (hooks.resetNetStreamUnits != nullptr) {
        hooks.resetNetStreamUnits();
    }
    for (uint32_t i = 0; i < NetPlayerInfoManager::GetPlayerInfoCount(); ++i) {
        NetPlayerInfo* info = NetPlayerInfoManager::GetPlayerInfo(i);
        if (info->IsLocal()) {
            info->gameState.ready = false;
            info->gameState.changed = true;
        }
    }
    if (LoadingIsMultiplayerGameMode()) {
        m_loadStep = 0;
        if (hooks.startLoadScreen != nullptr) {
            hooks.startLoadScreen(GetGameFrameState().nextUnitName);
        }
    } else {
        m_loadStep = 1;
    }
}

void GameStateLoading::Process() {
    const GameStateHooks& hooks = GetGameStateHooks();
    // The load waits while the session is being joined or left.
    const NetStateID netState = NetManager::GetCurrentNetStateID();
    if (netState != NetStateID_Idle && netState != NetStateID_InSession) {
        LoadingFrame();
        return;
    }
    for (uint32_t i = 0; i < NetPlayerInfoManager::GetPlayerInfoCount(); ++i) {
        NetPlayerInfo* info = NetPlayerInfoManager::GetPlayerInfo(i);
        if (info->IsLocal() && info->gameState.loadStep != m_loadStep) {
            info->gameState.loadStep = m_loadStep;
            info->gameState.changed = true;
        }
    }
    NetSessionBase* session = NetManager::GetSession();
    const NetPlayerInfo* hostInfo = LoadingFindHostInfo();
    // A client that has not received its host's info yet passes sub-steps 1 to 3 without waiting.
    const bool waitingForHost = NetManager::IsClient() && hostInfo == nullptr;

    switch (m_loadStep) {
    case 0:
        if (hooks.isSavePending != nullptr && hooks.isSavePending()) {
            if (hooks.serviceSave != nullptr) {
                hooks.serviceSave();
            }
            LoadingFrame();
            return;
        }
        if (hooks.startMultiplayerGameData != nullptr) {
            hooks.startMultiplayerGameData();
        }
        if (hooks.applyBarrowPlayerType != nullptr) {
            hooks.applyBarrowPlayerType();
        }
        if (hooks.endLoadScreen != nullptr) {
            hooks.endLoadScreen();
        }
        m_loadStep = 1;
        return;
    case 1:
        if (waitingForHost || (AllPlayersReachedStep(1) && LoadingAllPlayersInLoading(false))) {
            m_loadStep = 2;
        }
        return;
    case 2:
        if (waitingForHost || AllPlayersReachedStep(2)) {
            if (session == nullptr || session->IsHost()) {
                if (session != nullptr) {
                    session->preLoadData.changed = true;
                }
                NetPlayerInfoManager::SetLocalPlayersReady();
            }
            m_loadStep = 3;
        }
        return;
    case 3:
        if (waitingForHost || (AllPlayersReachedStep(3) && LoadingAllPlayersInLoading(true))) {
            m_loadStep = 4;
        }
        return;
    case 4: {
        RequestLevelChange();
        const bool loaded = hooks.loadLevelChecked == nullptr || hooks.loadLevelChecked();
        if (loaded) {
            m_loadStep = 5;
        } else {
            NetManager::RequestGameState(GameStateID_Menuing, false, false);
        }
        return;
    }
    case 5: {
        NetManager::SetLevelLoadFlag(true);
        if (hooks.updateStreamUnits != nullptr) {
            hooks.updateStreamUnits();
        }
        if (hooks.isLevelDataMissing != nullptr && hooks.isLevelDataMissing()) {
            m_loadStep = 6;
            NetManager::RequestGameState(GameStateID_Menuing, false, false);
        } else if ((hooks.areListedUnitsLoaded == nullptr || hooks.areListedUnitsLoaded()) &&
                   (hooks.isStreamingIdle == nullptr || hooks.isStreamingIdle(false))) {
            bool requested = false;
            if (session == nullptr) {
                NetManager::RequestGameState(GameStateID_Playing, false, false);
                requested = true;
            } else if (NetManager::IsClient() && hostInfo != nullptr) {
                // A client follows its host into Waiting.
                if (hostInfo->gameState.state == GameStateID_Waiting) {
                    NetManager::RequestGameState(GameStateID_Waiting, false, false);
                    requested = true;
                }
            } else {
                NetManager::RequestGameState(GameStateID_Waiting, false, false);
                requested = true;
            }
            if (requested) {
                m_loadStep = 6;
            }
        }
        break;
    }
    default:
        break;
    }
    if (hooks.pumpStreamUnits != nullptr) {
        hooks.pumpStreamUnits();
    }
    LoadingFrame();
}

void GameStateLoading::RequestLevelChange() {
    const char* name = GetGameFrameState().nextUnitName;
    int32_t kind = m_keepStartPoint ? LevelChangeKindKeepStartPoint : LevelChangeKindNewStart;
    const NetSessionBase* session = NetManager::GetSession();
    if (session != nullptr && session->IsHost()) {
        name = session->unitName.name;
    } else if (session != nullptr) {
        const char* published = session->unitName.name;
        if (published[0] == '\0' || strcmp(published, InvalidStartUnit) == 0) {
            return; // the load then uses the next-level buffer unchanged
        }
        name = published;
        kind = LevelChangeKindKeepStartPoint;
    }
    const GameStateHooks& hooks = GetGameStateHooks();
    if (hooks.requestLevelChangeByName != nullptr) {
        hooks.requestLevelChangeByName(name, kind);
    }
    if (hooks.exitLevel != nullptr) {
        hooks.exitLevel();
    }
}

void GameStateLoading::Exit() {
    const GameStateHooks& hooks = GetGameStateHooks();
    m_keepStartPoint = false;
    m_pendingStartZone = 0;
    m_pendingStartRef = 0;
    // The load screen stays up through Waiting.
    if (NetManager::GetNextGameStateID() != GameStateID_Waiting && hooks.endLoadScreen != nullptr) {
        hooks.endLoadScreen();
    }
    if (hooks.setNetStreamLoadFlag != nullptr) {
        hooks.setNetStreamLoadFlag(false);
    }
    NetPlayerInfoManager::RemoveListener(&GameStateLoading::OnPlayerInfoEvent, this);
    NetManager::SetLevelLoadFlag(true);
    NetManager::ResetIdleTimer();
    if (hooks.closeSubtitleRoot != nullptr) {
        hooks.closeSubtitleRoot();
    }
}
