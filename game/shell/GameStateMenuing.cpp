#include "game/shell/GameStateMenuing.h"

#include "engine/core/LogChannel.h"
#include "game/net/NetManager.h"
#include "game/net/NetPlayerInfo.h"
#include "game/net/NetPlayerInfoManager.h"
#include "game/shell/GameFrameState.h"
#include "game/shell/GameStates.h"
#include "game/ui/UiMenuStateManager.h"

#include <cstdio>

namespace {

constexpr const char* MenuingPlatformState = "Menu";

void MenuingOpenEntryMenus(int32_t entryMenu) {
    UiMenuStateManager& menus = UiMenuStateManager::Get();
    constexpr float leavingStateDefault = -1.0f;
    switch (entryMenu) {
    case GameStateMenuing::EntryMenu_PressStart:
        menus.PushMenuState(UiMenuStateManager::MenuStatePressStart, leavingStateDefault);
        break;
    case GameStateMenuing::EntryMenu_MainMenu:
        menus.PushMenuState(UiMenuStateManager::MenuStateMainMenu, leavingStateDefault);
        break;
    case GameStateMenuing::EntryMenu_Legal:
        menus.PushMenuState(UiMenuStateManager::MenuStateLegal, leavingStateDefault);
        break;
    case GameStateMenuing::EntryMenu_Multiplayer:
        menus.PushMenuState(UiMenuStateManager::MenuStateMainMenu, leavingStateDefault);
        menus.PushMenuState(UiMenuStateManager::MenuStateMultiplayerStart, leavingStateDefault);
        break;
    default:
        break;
    }
}

} // namespace

void GameStateMenuing::Enter() {
    const GameStateHooks& hooks = GetGameStateHooks();
    if (hooks.pushPlatformState != nullptr) {
        hooks.pushPlatformState(MenuingPlatformState);
    }
    if (hooks.resetAutosaveState != nullptr) {
        hooks.resetAutosaveState();
    }
    if (hooks.resetMacroPermutations != nullptr) {
        hooks.resetMacroPermutations();
    }
    UiMenuStateManager& menus = UiMenuStateManager::Get();
    menus.ExitMenus(false);
    menus.ClearMenuStack();
    menus.Update();
    if (hooks.resetLevelManagers != nullptr) {
        hooks.resetLevelManagers();
    }
    if (hooks.setLevelChangeKind != nullptr) {
        hooks.setLevelChangeKind(LevelChangeKindFrontEnd);
    }
    if (hooks.exitLevel != nullptr) {
        hooks.exitLevel();
    }
    if (hooks.setNetStreamEnabled != nullptr) {
        hooks.setNetStreamEnabled(false);
    }
    if (hooks.openFrontEndUi != nullptr) {
        hooks.openFrontEndUi();
    }
    if (hooks.resetMap != nullptr) {
        hooks.resetMap();
    }
    if (hooks.clearPauseRequests != nullptr) {
        hooks.clearPauseRequests();
    }
    m_mainMenuStarted = false;
    SaveAndClearInputStates();
    // The local players leave the level: no player type, no spawn position, no bound player.
    const uint64_t localUser = NetManager::GetLocalUserID();
    const uint32_t localCount = NetPlayerInfoManager::CountLocalUserPlayerInfos();
    for (uint32_t i = 0; i < localCount; ++i) {
        if (NetPlayerInfo* info = NetPlayerInfoManager::FindPlayerInfo(localUser, i)) {
            info->SetPlayerType(NetPlayerInfo::NoPlayerType, true);
            info->spawnPosition = {};
            info->UnbindPlayer();
        }
    }
    if (NetManager::IsClient()) {
        NetPlayerInfoManager::ApplyPlayerOrder();
    } else {
        NetPlayerInfoManager::PublishPlayerOrder();
        for (uint32_t i = 0; i < NetPlayerInfoManager::GetPlayerInfoCount(); ++i) {
            NetPlayerInfoManager::GetPlayerInfo(i)->levelChangeMark = false;
        }
    }
    if (hooks.createFrontEndWidgets != nullptr) {
        hooks.createFrontEndWidgets(NetManager::GetPreviousGameStateID() == GameStateID_Playing);
    }
    menus.statusScreenEnabled = true;
    menus.pauseMenuEnabled = true;
}

void GameStateMenuing::Process() {
    const GameStateHooks& hooks = GetGameStateHooks();
    if (!m_mainMenuStarted) {
        StartMainMenu();
    }
    if (hooks.onGameStateProcess != nullptr) {
        hooks.onGameStateProcess(GetID());
    }
    if (hooks.updateWorld != nullptr) {
        hooks.updateWorld();
    }
}

void GameStateMenuing::StartMainMenu() {
    const GameStateHooks& hooks = GetGameStateHooks();
    char levelName[64];
    snprintf(levelName, sizeof(levelName), "%s", MainMenuLevel);
    snprintf(GetGameFrameState().nextUnitName, sizeof(GameFrameState::nextUnitName), "%s", levelName);
    qel::DebugPrintf("StateMainMenu::Process(): main menu loading level %s\n", levelName);
    if (hooks.clearLevelRunnable != nullptr) {
        hooks.clearLevelRunnable();
    }
    if (hooks.loadLevel != nullptr) {
        hooks.loadLevel();
    }
    if (hooks.setLevelRunnableFrontEnd != nullptr) {
        hooks.setLevelRunnableFrontEnd();
    }
    // The first start after booting opens no menu itself.
    if (NetManager::GetPreviousGameStateID() != GameStateID_Booting) {
        if (hooks.endLoadScreen != nullptr) {
            hooks.endLoadScreen();
        }
        CopyDefaultLevelToNextLevel();
        MenuingOpenEntryMenus(m_entryMenu);
        UiMenuStateManager::Get().Update();
    }
    m_entryMenu = EntryMenu_MainMenu;
    m_mainMenuStarted = true;
}

void GameStateMenuing::SaveAndClearInputStates() {
    for (uint32_t i = 0; i < qel::InputStateSlotCount; ++i) {
        m_savedInputStates[i] = qel::SetInputStateSlot(i, 0);
    }
    qel::SetInputStateSlot(1, -1); // the input layer keeps 0 in word 1
    qel::SetInputStateSlot(17, -1);
}

void GameStateMenuing::Exit() {
    const GameStateHooks& hooks = GetGameStateHooks();
    if (hooks.popPlatformState != nullptr) {
        hooks.popPlatformState(MenuingPlatformState, true);
    }
    if (hooks.destroyFrontEndWidgets != nullptr) {
        hooks.destroyFrontEndWidgets();
    }
    SetFrontEndStart(false);
    UiMenuStateManager& menus = UiMenuStateManager::Get();
    menus.ExitMenus(false);
    menus.ClearMenuStack();
    for (uint32_t i = 0; i < qel::InputStateSlotCount; ++i) {
        qel::SetInputStateSlot(i, m_savedInputStates[i]);
    }
    if (hooks.clearFrontEndInstances != nullptr) {
        hooks.clearFrontEndInstances();
    }
    if (hooks.setNetStreamEnabled != nullptr) {
        hooks.setNetStreamEnabled(true);
    }
}

void GameStateMenuing::ReturnToMainMenu(int32_t /*answer*/, int32_t /*context*/) {
    GetGameFrameState().levelChangeInProgress = false;
    NetManager::ReturnToMainMenu(true);
}
