// The one implementation of yv::IYvLauncher: a borderless SDL window drawing the game's background
// picture, the menu and the version text with SDL's renderer and a Dear ImGui draw list, and its own event
// loop on the calling (main) thread: SDL's events go through the message loop's dispatch to the window's
// procedure, with closing (window, process quit, Alt+F4) recognised as the close message. The menu state
// and the input handling (HandleKey, HandleMouseMove, HandleMouseUp, HandleClose) work without a window,
// so the procedure only turns SDL events into these calls.
//
// The shell opener and the options dialog are injectable: tests record what would be opened, production
// opens targets with SDL_OpenURL and shows the options dialog component (yv::GetConfigDialog). Failures (no
// game interface, no background, no window) are logged under "Launcher" and end RunLauncher with 1 or 3;
// nothing is shown to the user. Main thread only.
#pragma once

#include "platform/app/IYvResourceLoader.h"
#include "platform/launcher/IYvLauncher.h"
#include "platform/launcher/LauncherMenu.h"

#include <functional>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct ImGuiContext;
union SDL_Event;

namespace yv {

namespace os {
class WindowMessageTranslator;
}

enum class LauncherKey { Enter, Escape, Up, Down, Other };

class YvLauncherImpl : public IYvLauncher {
public:
    // Opens a folder or an address; true on success.
    using ShellOpener = std::function<bool(const WString& target)>;
    // Shows the options dialog on the record with the given owner window; true when confirmed.
    using OptionsDialog = std::function<bool(DisplaySettings& settings, void* owner)>;

    explicit YvLauncherImpl(IYvResourceLoader* resourceLoader);
    ~YvLauncherImpl() override;
    YvLauncherImpl(const YvLauncherImpl&) = delete;
    YvLauncherImpl& operator=(const YvLauncherImpl&) = delete;

    void SetGameInterface(Launcher::GameInterface* gameInterface) override {
        m_gameInterface = gameInterface;
    }
    Launcher::GameInterface* GetGameInterface() const { return m_gameInterface; }

    void* GetLauncherWindow() override { return m_window; }
    int RunLauncher(DisplaySettings* settings) override;
    void AddMenuItem(int id, const wchar_t* text) override;
    void AddMenuGap(int height) override;
    bool OpenShellTarget(const wchar_t* target) override;
    void OpenOptionsDialog() override;
    void SetLauncherResult(int result) override { m_result = result; }
    void GetMenuOrigin(int* x, int* y) override;
    void SetMenuOrigin(int x, int y) override;

    void SetShellOpener(ShellOpener opener) { m_shellOpener = std::move(opener); }
    // The default is the options dialog component (ShowConfigDialog); an empty function shows nothing and
    // saves nothing.
    void SetOptionsDialog(OptionsDialog dialog) { m_optionsDialog = std::move(dialog); }

    // Input, in window pixels.
    void HandleKey(LauncherKey key);
    void HandleMouseMove(int x, int y);
    void HandleMouseUp(int x, int y);
    void HandleClose() { m_result = Launcher::ResultQuit; }

    // Lays the menu out at the given dots per inch, measuring text with the given function.
    void LayoutMenu(int dpiX, int dpiY, const LauncherMenu::TextMeasure& measure);
    const LauncherMenu& GetMenu() const { return m_menu; }
    int GetResult() const { return m_result; }

    // The default options dialog: yv::GetConfigDialog's ShowDialog; false without the component.
    static bool ShowConfigDialog(DisplaySettings& settings, void* owner);

    // The default shell opener: addresses as they are, paths as file addresses, through SDL_OpenURL.
    static bool OpenWithDesktop(const WString& target);

private:
    bool OpenLauncherWindow();
    void CloseLauncherWindow();
    bool CreateLauncherWindow(int width, int height);
    void PaintLauncher();
    void RunLoop();
    static void LauncherWindowProc(void* context, const SDL_Event& event);

    IYvResourceLoader* m_resourceLoader;
    Launcher::GameInterface* m_gameInterface = nullptr;
    DisplaySettings* m_settings = nullptr;
    int m_result = Launcher::ResultNoGameInterface;
    int m_originX = 32;
    int m_originY = 235;
    LauncherMenu m_menu;
    PictureHandle m_background = nullptr;
    int m_dpiX = 96;
    int m_dpiY = 96;
    int m_clientWidth = 0;
    int m_clientHeight = 0;
    bool m_queueStarted = false;
    bool m_videoStarted = false;
    os::WindowMessageTranslator* m_translator = nullptr; // while the loop runs
    bool m_invalid = false;
    SDL_Window* m_window = nullptr;
    SDL_Renderer* m_renderer = nullptr;
    SDL_Texture* m_backgroundTexture = nullptr;
    ImGuiContext* m_imgui = nullptr;
    ImGuiContext* m_previousImgui = nullptr;
    ShellOpener m_shellOpener;
    OptionsDialog m_optionsDialog;
};

} // namespace yv
