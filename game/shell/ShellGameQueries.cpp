#include "game/shell/ShellGameQueries.h"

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
    return s_shellGameQueries.currentGameState != nullptr ? s_shellGameQueries.currentGameState() : 0;
}

int32_t ShellNextGameState() {
    return s_shellGameQueries.nextGameState != nullptr ? s_shellGameQueries.nextGameState()
                                                       : ShellCurrentGameState();
}

int32_t ShellCurrentMenuState() {
    return s_shellGameQueries.currentMenuState != nullptr ? s_shellGameQueries.currentMenuState() : -1;
}

bool ShellIsMembersScreenBusy() {
    return s_shellGameQueries.isMembersScreenBusy != nullptr && s_shellGameQueries.isMembersScreenBusy();
}

bool ShellIsDeathResetRunning() {
    return s_shellGameQueries.isDeathResetRunning != nullptr && s_shellGameQueries.isDeathResetRunning();
}

bool ShellIsCoopSession() {
    return s_shellGameQueries.isCoopSession != nullptr && s_shellGameQueries.isCoopSession();
}

bool ShellIsGameWindowInForeground() {
    if (s_shellGameQueries.isGameWindowInForeground != nullptr) {
        return s_shellGameQueries.isGameWindowInForeground();
    }
    yv::IYvGameWindow* window = yv::GetGameWindow();
    return window != nullptr && window->GetHandle() != nullptr && window->HasFocus();
}
