#include "game/shell/GameStateObjectViewer.h"

#include "engine/core/LogChannel.h"
#include "game/shell/GameFrameState.h"
#include "game/shell/GameStates.h"
#include "game/ui/UiMenuStateManager.h"

void GameStateObjectViewer::Enter() {
    const GameStateHooks& hooks = GetGameStateHooks();
    UiMenuStateManager& menus = UiMenuStateManager::Get();
    menus.ExitMenus(false);
    menus.ClearMenuStack();
    menus.Update();
    if (hooks.clearMenuCache != nullptr) {
        hooks.clearMenuCache();
    }
    if (hooks.resetLevelManagers != nullptr) {
        hooks.resetLevelManagers();
    }
    // The level is torn down by whatever level-change kind is set.
    if (hooks.exitLevel != nullptr) {
        hooks.exitLevel();
    }
    if (hooks.loadFrontEndCollection != nullptr) {
        hooks.loadFrontEndCollection();
    }
    m_levelLoaded = false;
}

void GameStateObjectViewer::Process() {
    const GameStateHooks& hooks = GetGameStateHooks();
    if (!m_levelLoaded) {
        CopyDefaultLevelToNextLevel();
        qel::DebugPrintf("GameStateObjectViewer::Process(): object viewer loading level %s\n",
                         GetGameFrameState().nextUnitName);
        if (hooks.loadLevel != nullptr) {
            hooks.loadLevel();
        }
        m_levelLoaded = true;
        if (hooks.endLoadScreen != nullptr) {
            hooks.endLoadScreen();
        }
    }
    if (hooks.onGameStateProcess != nullptr) {
        hooks.onGameStateProcess(GetID());
    }
    if (hooks.updateWorld != nullptr) {
        hooks.updateWorld();
    }
}

void GameStateObjectViewer::Exit() {
    SetFrontEndStart(false);
    UiMenuStateManager& menus = UiMenuStateManager::Get();
    menus.ExitMenus(false);
    menus.ClearMenuStack();
}
