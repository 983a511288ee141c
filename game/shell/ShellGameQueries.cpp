#include "game/shell/ShellGameQueries.h"

#include "game/net/NetManager.h"
#include "game/shell/GameMain.h"
#include "game/ui/UiMenuStateManager.h"
#include "platform/app/YvComponentTable.h"
#include "platform/app/YvComponents.h"
#include "platform/window/IYvGameWindow.h"

namespace {

ShellGameQueries s_shellGameQueries;

} // namespace

void SetShellGameQueries(const ShellGameQueries& queries) {
    s_shellGameQueries = queries;
}

const ShellGameQueries& GetShellGameQueries() {
    return s_shellGameQueries;
}

int32_t ShellCurrentGameState() {
    return s_shellGameQueries.currentGameState != nullptr ? s_shellGameQueries.currentGameState()
                                                          : NetManager::GetCurrentGameStateID();
}

int32_t ShellNextGameState() {
    if (s_shellGameQueries.nextGameState != nullptr) {
        return s_shellGameQueries.nextGameState();
    }
    return s_shellGameQueries.currentGameState != nullptr ? ShellCurrentGameState()
                                                          : NetManager::GetNextGameStateID();
}

int32_t ShellCurrentMenuState() {
    return s_shellGameQueries.currentMenuState != nullptr ? s_shellGameQueries.currentMenuState()
                                                          : UiMenuStateManager::Get().GetCurrentMenuState();
}

bool ShellIsMembersScreenBusy() {
    return s_shellGameQueries.isMembersScreenBusy != nullptr && s_shellGameQueries.isMembersScreenBusy();
}

bool ShellIsDeathResetRunning() {
    return s_shellGameQueries.isDeathResetRunning != nullptr && s_shellGameQueries.isDeathResetRunning();
}

bool ShellIsCoopSession() {
    return s_shellGameQueries.isCoopSession != nullptr ? s_shellGameQueries.isCoopSession()
                                                       : NetManager::GetSession() != nullptr;
}

bool ShellIsGameWindowInForeground() {
    if (s_shellGameQueries.isGameWindowInForeground != nullptr) {
        return s_shellGameQueries.isGameWindowInForeground();
    }
    // A window nobody can see (SDL's offscreen or dummy video driver) cannot be switched away from.
    if (GameMain::IsHeadless()) {
        return true;
    }
    if (yv::detail::g_componentTable == nullptr) {
        return false;
    }
    yv::IYvGameWindow* window = yv::GetGameWindow();
    return window != nullptr && window->GetHandle() != nullptr && window->HasFocus();
}
