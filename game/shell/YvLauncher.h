// The game's side of the launcher (yv::Launcher::GameInterface): the menu it shows and what its entries
// do. Registered with the launcher by the process entry; not owned by it. Main thread.
//
// The web addresses behind the site, social-network, video and support entries are settings of the
// game's build (LauncherLinks); an empty address opens nothing. The soundtrack and wallpaper entries open
// folders below the installation folder.
#pragma once

#include "platform/app/YvAllocator.h"
#include "platform/launcher/IYvLauncher.h"

#include <string>

// Game-side texts are plain strings: they may outlive the platform layer's allocator.
struct LauncherLinks {
    std::string webSite;
    std::string socialNetwork;
    std::string videos;
    std::string technicalSupport;
};

class YvLauncher : public yv::Launcher::GameInterface {
public:
    // The menu's entries.
    enum MenuId : int {
        MenuPlay = 0,
        MenuOptions = 1,
        MenuWebSite = 2,
        MenuSocialNetwork = 3,
        MenuVideos = 4,
        MenuTechnicalSupport = 5,
        MenuSoundtrack = 6,
        MenuWallpaper = 7,
        MenuQuit = 8,
    };

    // installFolder: where the game is installed (no trailing separator).
    YvLauncher(yv::IYvLauncher& launcher, LauncherLinks links, std::string installFolder)
        : m_launcher(launcher), m_links(std::move(links)), m_installFolder(std::move(installFolder)) {}

    void PopulateMenu() override;
    void OnMenuItem(int id) override;

    // The folder of the running program (no trailing separator); empty when it cannot be read.
    static std::string FindInstallFolder();

private:
    void AddItem(int id, const char* key);
    void OpenLink(const std::string& address);
    void OpenFolder(const char* relative);

    yv::IYvLauncher& m_launcher;
    LauncherLinks m_links;
    std::string m_installFolder;
};
