#include "game/shell/YvLauncher.h"

#include "platform/app/IYvLocalization.h"
#include "platform/app/YvComponents.h"
#include "platform/app/YvText.h"

#include <climits>
#include <unistd.h>

namespace {

// The menu gap, in launcher pixels at 96 dots per inch, and how far the links move up.
constexpr int LauncherGap = 10;
constexpr int LauncherLinksRaise = 50;
// The localization category of the launcher's texts (the game answers it from its localization table).
constexpr int LauncherTextCategory = 2;

} // namespace

void YvLauncher::AddItem(int id, const char* key) {
    yv::String text;
    if (yv::IYvLocalization* localization = yv::GetLocalization()) {
        localization->GetText(text, key, LauncherTextCategory);
    } else {
        text.append("?").append(key);
    }
    const yv::WString wide = yv::Utf8ToWide(text);
    m_launcher.AddMenuItem(id, wide.c_str());
}

void YvLauncher::PopulateMenu() {
    AddItem(MenuPlay, "launcher_Play");
    AddItem(MenuOptions, "launcher_Options");
    m_launcher.AddMenuGap(LauncherGap);
    AddItem(MenuSoundtrack, "launcher_OST");
    AddItem(MenuWallpaper, "launcher_Wallpaper");
    m_launcher.AddMenuGap(LauncherGap);
    int x = 0;
    int y = 0;
    m_launcher.GetMenuOrigin(&x, &y);
    m_launcher.SetMenuOrigin(x, y - LauncherLinksRaise);
    AddItem(MenuWebSite, "launcher_WebSite");
    AddItem(MenuSocialNetwork, "launcher_SocialNetwork");
    AddItem(MenuVideos, "launcher_YouTube");
    AddItem(MenuTechnicalSupport, "launcher_TechnicalSupport");
    m_launcher.AddMenuGap(LauncherGap);
    AddItem(MenuQuit, "launcher_Quit");
}

void YvLauncher::OpenLink(const std::string& address) {
    if (!address.empty()) {
        m_launcher.OpenShellTarget(yv::Utf8ToWide(address).c_str());
    }
}

void YvLauncher::OpenFolder(const char* relative) {
    const std::string folder = m_installFolder + relative;
    m_launcher.OpenShellTarget(yv::Utf8ToWide(folder).c_str());
}

void YvLauncher::OnMenuItem(int id) {
    switch (id) {
    case MenuPlay:
        m_launcher.SetLauncherResult(yv::Launcher::ResultPlay);
        break;
    case MenuOptions:
        m_launcher.OpenOptionsDialog();
        break;
    case MenuWebSite:
        OpenLink(m_links.webSite);
        break;
    case MenuSocialNetwork:
        OpenLink(m_links.socialNetwork);
        break;
    case MenuVideos:
        OpenLink(m_links.videos);
        break;
    case MenuTechnicalSupport:
        OpenLink(m_links.technicalSupport);
        break;
    case MenuSoundtrack:
        OpenFolder("/Content/OST");
        break;
    case MenuWallpaper:
        OpenFolder("/Content/Wallpaper");
        break;
    case MenuQuit:
        m_launcher.SetLauncherResult(yv::Launcher::ResultQuit);
        break;
    default:
        break;
    }
}

std::string YvLauncher::FindInstallFolder() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0) {
        return {};
    }
    const std::string folder(path, static_cast<size_t>(length));
    const size_t slash = folder.rfind('/');
    return slash == std::string::npos ? std::string() : folder.substr(0, slash);
}
