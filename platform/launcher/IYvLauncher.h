// The launcher window shown before the game window. The game decides its menu through
// yv::Launcher::GameInterface, registered with SetGameInterface (not owned; it outlives the table).
// Implemented once by yv::YvLauncherImpl, reached through yv::GetLauncher.
#pragma once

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
} // namespace Launcher

class IYvLauncher {
public:
    virtual ~IYvLauncher() = default;

    virtual void SetGameInterface(Launcher::GameInterface* gameInterface) = 0;
};

} // namespace yv
