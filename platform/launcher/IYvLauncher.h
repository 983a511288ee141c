// The launcher window shown before the game window. The game decides its menu through
// yv::Launcher::GameInterface, registered with SetGameInterface (not owned; it outlives the table), and
// calls back into the launcher (AddMenuItem, AddMenuGap, SetLauncherResult, ...) while handling
// PopulateMenu and OnMenuItem. Main thread only. Implemented once by yv::YvLauncherImpl, reached through
// yv::GetLauncher.
#pragma once

#include "platform/settings/DisplaySettings.h"

namespace yv {

namespace Launcher {
class GameInterface {
public:
    virtual ~GameInterface() = default;
    // Adds the menu entries through the launcher.
    virtual void PopulateMenu() = 0;
    // Runs the entry's action.
    virtual void OnMenuItem(int id) = 0;
};

// RunLauncher's results.
constexpr int ResultNoGameInterface = 1;
constexpr int ResultPlay = 2;
constexpr int ResultQuit = 3;
} // namespace Launcher

class IYvLauncher {
public:
    virtual ~IYvLauncher() = default;

    virtual void SetGameInterface(Launcher::GameInterface* gameInterface) = 0;
    // The launcher's window while it is open (an SDL_Window*), else null.
    virtual void* GetLauncherWindow() = 0;
    // Shows the launcher and runs its loop until a result other than 1 is set; the settings record is
    // kept (not owned) for the options dialog.
    virtual int RunLauncher(DisplaySettings* settings) = 0;
    virtual void AddMenuItem(int id, const wchar_t* text) = 0;
    virtual void AddMenuGap(int height) = 0;
    // Opens a folder or web address with the desktop's default handler; true on success.
    virtual bool OpenShellTarget(const wchar_t* target) = 0;
    virtual void OpenOptionsDialog() = 0;
    virtual void SetLauncherResult(int result) = 0;
    virtual void GetMenuOrigin(int* x, int* y) = 0;
    virtual void SetMenuOrigin(int x, int y) = 0;
};

} // namespace yv
