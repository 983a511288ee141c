#include "platform/launcher/YvLauncherImpl.h"

#include "platform/app/IYvApp.h"
#include "platform/app/YvComponents.h"
#include "platform/launcher/IYvConfigDialog.h"
#include "platform/log/IYvLog.h"
#include "platform/os/MessageLoop.h"
#include "platform/os/WindowMessageTranslator.h"
#include "platform/settings/IYvSettings.h"

#include <SDL2/SDL.h>
#include <cfloat>
#include <imgui.h>
#include <imgui_impl_sdlrenderer.h>
#include <vector>

namespace yv {

namespace {

constexpr uint32_t LauncherMenuColor = IM_COL32(198, 64, 39, 255);
constexpr uint32_t LauncherSelectedColor = IM_COL32(255, 255, 255, 255);
constexpr int LauncherVersionX = 675;
constexpr int LauncherVersionY = 420;

// Font heights in pixels: the bold menu font is 12 points, the version text 10 points.
float LauncherBoldHeight(int dpiY) {
    return 12.0f * static_cast<float>(dpiY) / 72.0f;
}
float LauncherNormalHeight(int dpiY) {
    return 10.0f * static_cast<float>(dpiY) / 72.0f;
}

void LauncherLog(const char* tag, const char* text) {
    if (IYvLog* log = GetLog()) {
        log->Log(tag, "%s", text);
    }
}

bool LauncherHasScheme(const String& target) {
    const size_t colon = target.find("://");
    if (colon == String::npos || colon == 0) {
        return false;
    }
    for (size_t i = 0; i < colon; ++i) {
        const char c = target[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
              c == '-' || c == '.')) {
            return false;
        }
    }
    return true;
}

} // namespace

YvLauncherImpl::YvLauncherImpl(IYvResourceLoader* resourceLoader)
    : m_resourceLoader(resourceLoader), m_shellOpener(&YvLauncherImpl::OpenWithDesktop),
      m_optionsDialog(&YvLauncherImpl::ShowConfigDialog) {}

bool YvLauncherImpl::ShowConfigDialog(DisplaySettings& settings, void* owner) {
    IYvConfigDialog* dialog = GetConfigDialog();
    return dialog != nullptr && dialog->ShowDialog(settings, owner);
}

YvLauncherImpl::~YvLauncherImpl() {
    CloseLauncherWindow();
    if (m_background != nullptr) {
        os::DestroyPicture(m_background);
    }
}

void YvLauncherImpl::AddMenuItem(int id, const wchar_t* text) {
    m_menu.AddItem(id, text);
}

void YvLauncherImpl::AddMenuGap(int height) {
    m_menu.AddGap(height);
}

void YvLauncherImpl::GetMenuOrigin(int* x, int* y) {
    if (x != nullptr) {
        *x = m_originX;
    }
    if (y != nullptr) {
        *y = m_originY;
    }
}

void YvLauncherImpl::SetMenuOrigin(int x, int y) {
    m_originX = x;
    m_originY = y;
    m_invalid = true;
}

bool YvLauncherImpl::OpenShellTarget(const wchar_t* target) {
    if (target == nullptr || !m_shellOpener) {
        return false;
    }
    return m_shellOpener(WString(target));
}

bool YvLauncherImpl::OpenWithDesktop(const WString& target) {
    String text = WideToUtf8(target);
    if (text.empty()) {
        return false;
    }
    if (!LauncherHasScheme(text)) {
        // A folder: the game writes Windows separators.
        for (char& c : text) {
            if (c == '\\') {
                c = '/';
            }
        }
        text = String("file://") + text;
    }
    return SDL_OpenURL(text.c_str()) == 0;
}

void YvLauncherImpl::OpenOptionsDialog() {
    if (m_settings == nullptr || !m_optionsDialog) {
        return;
    }
    if (m_optionsDialog(*m_settings, m_window)) {
        if (IYvSettings* settings = GetSettings()) {
            settings->WriteDisplaySettings(*m_settings, false);
        }
    }
    m_invalid = true;
}

void YvLauncherImpl::HandleKey(LauncherKey key) {
    switch (key) {
    case LauncherKey::Enter:
        if (m_menu.GetCount() > 0 && m_gameInterface != nullptr) {
            const LauncherMenuEntry& entry = m_menu.GetEntry(m_menu.GetSelected());
            if (!entry.gap) {
                m_gameInterface->OnMenuItem(entry.id);
            }
        }
        break;
    case LauncherKey::Escape:
        m_result = Launcher::ResultQuit;
        break;
    case LauncherKey::Up:
    case LauncherKey::Down:
        if (m_menu.Step(key == LauncherKey::Up ? -1 : 1)) {
            m_invalid = true;
        }
        break;
    case LauncherKey::Other:
        break;
    }
}

void YvLauncherImpl::HandleMouseMove(int x, int y) {
    const int hit = m_menu.HitTest(x, y);
    if (hit >= 0 && m_menu.Select(hit)) {
        m_invalid = true;
    }
}

void YvLauncherImpl::HandleMouseUp(int x, int y) {
    const int hit = m_menu.HitTest(x, y);
    if (hit < 0) {
        return;
    }
    if (m_menu.Select(hit)) {
        m_invalid = true;
    }
    if (m_gameInterface != nullptr) {
        m_gameInterface->OnMenuItem(m_menu.GetEntry(hit).id);
    }
}

void YvLauncherImpl::LayoutMenu(int dpiX, int dpiY, const LauncherMenu::TextMeasure& measure) {
    m_menu.Layout(m_originX * dpiX / 96, m_originY * dpiY / 96, dpiY * 3 / 96, dpiY, measure);
}

int YvLauncherImpl::RunLauncher(DisplaySettings* settings) {
    if (m_gameInterface == nullptr) {
        LauncherLog("Launcher", "Missing game interface for launcher.");
        return Launcher::ResultNoGameInterface;
    }
    m_settings = settings;
    if (!OpenLauncherWindow()) {
        CloseLauncherWindow();
        return Launcher::ResultQuit;
    }
    m_result = Launcher::ResultNoGameInterface;
    RunLoop();
    CloseLauncherWindow();
    return m_result;
}

bool YvLauncherImpl::OpenLauncherWindow() {
    m_menu.Clear();
    m_gameInterface->PopulateMenu();

    if (!os::InitMessageQueue()) {
        LauncherLog("Launcher", "Failed to open window.");
        return false;
    }
    m_queueStarted = true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        LauncherLog("Launcher", "Failed to open window.");
        return false;
    }
    m_videoStarted = true;

    float hdpi = 0.0f;
    float vdpi = 0.0f;
    m_dpiX = 96;
    m_dpiY = 96;
    if (SDL_GetDisplayDPI(0, nullptr, &hdpi, &vdpi) == 0 && hdpi > 0.0f && vdpi > 0.0f) {
        m_dpiX = static_cast<int>(hdpi + 0.5f);
        m_dpiY = static_cast<int>(vdpi + 0.5f);
    }

    PictureHandle background =
        m_resourceLoader != nullptr ? m_resourceLoader->LoadBitmap("Launcher_Bitmap_Background") : nullptr;
    if (background == nullptr || background->width <= 0 || background->height <= 0 ||
        background->pixels.size() < static_cast<size_t>(background->width) * background->height) {
        if (background != nullptr) {
            os::DestroyPicture(background);
        }
        LauncherLog("Launcher",
                    "Could not load background image, ensure file is A0R8G8B8 without color space info.");
        return false;
    }
    if (m_background != nullptr) {
        os::DestroyPicture(m_background);
    }
    m_background = background;

    const int width = m_background->width * m_dpiX / 96;
    const int height = m_background->height * m_dpiY / 96;
    if (!CreateLauncherWindow(width, height)) {
        LauncherLog("Launcher", "Failed to open window.");
        return false;
    }
    m_invalid = true;
    return true;
}

bool YvLauncherImpl::CreateLauncherWindow(int width, int height) {
    const IYvApp* app = GetApp();
    const char* title = app != nullptr ? app->GetProductName() : "";
    m_window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                SDL_WINDOW_BORDERLESS | SDL_WINDOW_SHOWN);
    if (m_window != nullptr) {
        m_renderer = SDL_CreateRenderer(m_window, -1, 0);
    }
    if (m_window == nullptr || m_renderer == nullptr) {
        if (IYvLog* log = GetLog()) {
            log->Log("GameWindow", "Failed to create launcher window. (error: \"%s\" code: 0x%08x)",
                     SDL_GetError(), 0u);
        }
        return false;
    }
    SDL_GetWindowSize(m_window, &m_clientWidth, &m_clientHeight);

    m_backgroundTexture = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                            m_background->width, m_background->height);
    if (m_backgroundTexture != nullptr) {
        // The picture's alpha is not coverage: the background is opaque.
        SDL_SetTextureBlendMode(m_backgroundTexture, SDL_BLENDMODE_NONE);
        SDL_UpdateTexture(m_backgroundTexture, nullptr, m_background->pixels.data(),
                          m_background->width * static_cast<int>(sizeof(uint32_t)));
    }

    m_previousImgui = ImGui::GetCurrentContext();
    m_imgui = ImGui::CreateContext();
    ImGui::SetCurrentContext(m_imgui);
    ImGui::GetIO().IniFilename = nullptr;
    ImGui_ImplSDLRenderer_Init(m_renderer);

    SDL_ShowWindow(m_window);
    SDL_RaiseWindow(m_window);
    return true;
}

void YvLauncherImpl::CloseLauncherWindow() {
    if (m_imgui != nullptr) {
        ImGui::SetCurrentContext(m_imgui);
        ImGui_ImplSDLRenderer_Shutdown();
        ImGui::DestroyContext(m_imgui);
        ImGui::SetCurrentContext(m_previousImgui);
        m_imgui = nullptr;
        m_previousImgui = nullptr;
    }
    if (m_backgroundTexture != nullptr) {
        SDL_DestroyTexture(m_backgroundTexture);
        m_backgroundTexture = nullptr;
    }
    if (m_renderer != nullptr) {
        SDL_DestroyRenderer(m_renderer);
        m_renderer = nullptr;
    }
    if (m_window != nullptr) {
        SDL_DestroyWindow(m_window);
        m_window = nullptr;
    }
    if (m_videoStarted) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        m_videoStarted = false;
    }
    if (m_queueStarted) {
        os::ShutdownMessageQueue();
        m_queueStarted = false;
    }
}

void YvLauncherImpl::PaintLauncher() {
    ImGui::SetCurrentContext(m_imgui);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(static_cast<float>(m_clientWidth), static_cast<float>(m_clientHeight));
    io.DeltaTime = 1.0f / 60.0f;
    ImGui_ImplSDLRenderer_NewFrame();
    ImGui::NewFrame();

    ImFont* font = ImGui::GetFont();
    const float boldHeight = LauncherBoldHeight(m_dpiY);
    LayoutMenu(m_dpiX, m_dpiY, [font, boldHeight](const WString& text, int* width, int* height) {
        const String utf8 = WideToUtf8(text);
        const ImVec2 size = font->CalcTextSizeA(boldHeight, FLT_MAX, 0.0f, utf8.c_str());
        // The bold face is drawn twice, one pixel apart.
        *width = static_cast<int>(size.x + 0.5f) + 1;
        *height = static_cast<int>(size.y + 0.5f);
    });

    ImDrawList* draw = ImGui::GetForegroundDrawList();
    for (int i = 0; i < m_menu.GetCount(); ++i) {
        const LauncherMenuEntry& entry = m_menu.GetEntry(i);
        if (entry.gap) {
            continue;
        }
        const String utf8 = WideToUtf8(entry.text);
        const uint32_t color = i == m_menu.GetSelected() ? LauncherSelectedColor : LauncherMenuColor;
        const ImVec2 at(static_cast<float>(entry.rect.left), static_cast<float>(entry.rect.top));
        draw->AddText(font, boldHeight, at, color, utf8.c_str());
        draw->AddText(font, boldHeight, ImVec2(at.x + 1.0f, at.y), color, utf8.c_str());
    }
    const IYvApp* app = GetApp();
    if (app != nullptr && app->GetVersionText() != nullptr) {
        draw->AddText(font, LauncherNormalHeight(m_dpiY),
                      ImVec2(static_cast<float>(LauncherVersionX * m_dpiX / 96),
                             static_cast<float>(LauncherVersionY * m_dpiY / 96)),
                      LauncherSelectedColor, app->GetVersionText());
    }
    ImGui::Render();

    SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 255);
    SDL_RenderClear(m_renderer);
    if (m_backgroundTexture != nullptr) {
        // Scaled smoothly when the window is not the picture's size.
        const bool stretched = m_clientWidth != m_background->width || m_clientHeight != m_background->height;
        SDL_SetTextureScaleMode(m_backgroundTexture, stretched ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
        SDL_RenderCopy(m_renderer, m_backgroundTexture, nullptr, nullptr);
    }
    ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
    SDL_RenderPresent(m_renderer);
    m_invalid = false;
}

void YvLauncherImpl::LauncherWindowProc(void* context, const SDL_Event& event) {
    auto* self = static_cast<YvLauncherImpl*>(context);
    // Closing the window, quitting the process and Alt+F4 arrive as a close message.
    std::vector<os::WindowMessage> messages;
    self->m_translator->Translate(event, messages);
    for (const os::WindowMessage& message : messages) {
        if (message.message == os::WM_CLOSE) {
            self->HandleClose();
        }
    }
    switch (event.type) {
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
            event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            SDL_GetWindowSize(self->m_window, &self->m_clientWidth, &self->m_clientHeight);
            self->m_invalid = true;
        }
        break;
    case SDL_KEYDOWN:
        switch (event.key.keysym.sym) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            self->HandleKey(LauncherKey::Enter);
            break;
        case SDLK_ESCAPE:
            self->HandleKey(LauncherKey::Escape);
            break;
        case SDLK_UP:
            self->HandleKey(LauncherKey::Up);
            break;
        case SDLK_DOWN:
            self->HandleKey(LauncherKey::Down);
            break;
        default:
            self->HandleKey(LauncherKey::Other);
            break;
        }
        break;
    case SDL_MOUSEMOTION:
        self->HandleMouseMove(event.motion.x, event.motion.y);
        break;
    case SDL_MOUSEBUTTONUP:
        if (event.button.button == SDL_BUTTON_LEFT) {
            self->HandleMouseUp(event.button.x, event.button.y);
        }
        break;
    default:
        break;
    }
}

void YvLauncherImpl::RunLoop() {
    const uint32_t windowId = SDL_GetWindowID(m_window);
    os::WindowMessageTranslator translator(m_window, windowId);
    m_translator = &translator;
    os::RegisterWindowProcedure(windowId, &YvLauncherImpl::LauncherWindowProc, this);
    while (m_result == Launcher::ResultNoGameInterface) {
        // Painting lays the menu out, so the rectangles match what is shown before input is hit-tested.
        if (m_invalid) {
            PaintLauncher();
        }
        SDL_Event event;
        if (SDL_WaitEvent(&event) == 0) {
            m_result = Launcher::ResultQuit;
            break;
        }
        os::DispatchEvent(event);
    }
    os::UnregisterWindowProcedure(windowId);
    m_translator = nullptr;
}

} // namespace yv
