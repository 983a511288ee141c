#include "platform/window/YvGameWindowImpl.h"

#include "platform/app/IYvApp.h"
#include "platform/app/IYvGameState.h"
#include "platform/app/IYvRenderer.h"
#include "platform/app/YvComponents.h"
#include "platform/graphics/IYvMonitor.h"
#include "platform/graphics/IYvNvidia.h"
#include "platform/graphics/IYvRazerChroma.h"
#include "platform/input/IYvEyeTracker.h"
#include "platform/input/IYvInput.h"
#include "platform/launcher/IYvConfigDialog.h"
#include "platform/log/IYvLog.h"
#include "platform/os/Cursor.h"
#include "platform/os/Event.h"
#include "platform/os/MessageLoop.h"
#include "platform/os/System.h"
#include "platform/settings/IYvSettings.h"

#include <SDL2/SDL.h>
#include <chrono>
#include <thread>

namespace yv {

namespace {

// The smallest client area a player can drag the window to.
constexpr int GameWindowMinWidth = 256;
constexpr int GameWindowMinHeight = 192;
// How long a regained focus waits before exclusive mode comes back.
constexpr auto GameWindowRestoreDelay = std::chrono::milliseconds(100);
constexpr uint32_t GameWindowNoMonitor = 0xFFFFFFFFu;
// The window icon's size in pixels (the system's large icon size).
constexpr int GameWindowIconSize = 32;
// A window operation asked from another thread, run by the message thread (wparam: the call record).
constexpr uint32_t GameWindowRunCall = 0x8001;
// The stereo notice's separation is a 16-bit fraction.
constexpr float GameWindowSeparationScale = 1.5259022e-05f;

struct GameWindowCall {
    const std::function<void()>* operation;
    os::Event done{true};
};

void GameWindowLog(const char* format, const char* text = "") {
    if (IYvLog* log = GetLog()) {
        log->Log("GameWindow", format, text);
    }
}

uint16_t LowWord(uint64_t value) {
    return static_cast<uint16_t>(value & 0xFFFF);
}
uint16_t HighWord(uint64_t value) {
    return static_cast<uint16_t>((value >> 16) & 0xFFFF);
}
int16_t LowSigned(int64_t value) {
    return static_cast<int16_t>(value & 0xFFFF);
}
int16_t HighSigned(int64_t value) {
    return static_cast<int16_t>((value >> 16) & 0xFFFF);
}

} // namespace

YvGameWindowImpl::~YvGameWindowImpl() {
    if (m_window != nullptr) {
        os::UnregisterWindowProcedure(m_windowId);
        SDL_DestroyWindow(m_window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
}

YvGameWindowImpl::Placement YvGameWindowImpl::ComputePlacement(const DisplaySettings& settings,
                                                               uint64_t creationFlags,
                                                               const Rect& monitorRect,
                                                               const Rect& workArea) {
    Placement placement;
    placement.show = ShowCommand::Show;
    if ((creationFlags & GameWindowToolWindow) != 0) {
        placement.style = WindowStyle::ToolWindow;
        placement.rect = {workArea.left, workArea.top,
                          workArea.left + static_cast<int32_t>(settings.UserWindowWidth),
                          workArea.top + static_cast<int32_t>(settings.UserWindowHeight)};
    } else if (settings.Fullscreen) {
        placement.style = WindowStyle::Fullscreen;
        placement.rect = monitorRect;
    } else {
        // The stored position is relative to the monitor's work area.
        placement.style = WindowStyle::Windowed;
        const int32_t left = workArea.left + settings.WindowLeft;
        const int32_t top = workArea.top + settings.WindowTop;
        placement.rect = {left, top, left + static_cast<int32_t>(settings.UserWindowWidth),
                          top + static_cast<int32_t>(settings.UserWindowHeight)};
        if (settings.WindowMaximized) {
            placement.show = ShowCommand::ShowMaximized;
        }
    }
    return placement;
}

bool YvGameWindowImpl::MonitorOf(const DisplaySettings& settings, Rect& monitorRect, Rect& workArea) const {
    const IYvMonitor* monitors = GetMonitor();
    if (monitors == nullptr || monitors->GetCount() == 0) {
        return false;
    }
    const uint32_t index = settings.Monitor < monitors->GetCount() ? settings.Monitor : 0;
    const MonitorDescPtr& monitor = monitors->GetMonitor(index);
    if (!monitor) {
        return false;
    }
    monitorRect = monitor->monitorRect;
    workArea = monitor->workArea;
    return true;
}

void YvGameWindowImpl::CreateGameWindow(const GameWindowStart& start) {
    IYvApp* app = GetApp();
    if (IYvGameState* gameState = GetGameState()) {
        gameState->CreateDefaultStates();
    }
    DisplaySettings settings;
    if (app != nullptr) {
        settings = app->GetDisplaySettings();
    }
    m_creationFlags = start.flags;
    m_parent = start.parent;
    m_windowThread = os::GetCurrentThreadId();
    if (m_title.empty() && app != nullptr) {
        m_title = std::string(app->GetProductName()) + " " + app->GetVersionText();
    }

    Rect monitorRect = {0, 0, static_cast<int32_t>(settings.WindowWidth),
                        static_cast<int32_t>(settings.WindowHeight)};
    Rect workArea = monitorRect;
    MonitorOf(settings, monitorRect, workArea);
    const Placement placement = ComputePlacement(settings, m_creationFlags, monitorRect, workArea);

    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        GameWindowLog("Failed to create window. (error: \"%s\" code: 0x00000000)", SDL_GetError());
        return;
    }
    // Closing the window is a message to the game, never a process quit of SDL's own.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    uint32_t flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE;
    if (placement.style != WindowStyle::Windowed) {
        flags |= SDL_WINDOW_BORDERLESS;
    }
    if (placement.style == WindowStyle::ToolWindow) {
        flags |= SDL_WINDOW_SKIP_TASKBAR;
    }
    m_window = SDL_CreateWindow(m_title.c_str(), placement.rect.left, placement.rect.top,
                                placement.rect.right - placement.rect.left,
                                placement.rect.bottom - placement.rect.top, flags);
    if (m_window == nullptr) {
        GameWindowLog("Failed to create window. (error: \"%s\" code: 0x00000000)", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return;
    }
    m_windowId = SDL_GetWindowID(m_window);
    m_translator = std::make_unique<os::WindowMessageTranslator>(m_window, m_windowId);
    SetIcon();
    SDL_SetWindowMinimumSize(m_window, GameWindowMinWidth, GameWindowMinHeight);
    // Screen saver and monitor power-off stay refused while the window exists.
    SDL_DisableScreenSaver();
    // The window class's cursor: the game-state service's current one.
    if (IYvGameState* gameState = GetGameState()) {
        if (PictureHandle cursor = gameState->GetCurrentCursor()) {
            os::SetWindowCursor(m_window, cursor);
        }
    }
    os::RegisterWindowProcedure(m_windowId, &YvGameWindowImpl::EventProcedure, this);

    // The window starts hidden, so the visible state is compared against false here.
    m_visible = false;
    UpdateState(settings, (start.flags & GameWindowVisible) != 0);
    if (IYvInput* input = GetInput()) {
        input->Init(m_window);
    }

    m_savedExclusive = settings.IsExclusiveFullscreen();
    m_savedStereoMode = settings.Stereoscopic3DMode;
    m_savedHdr = settings.HDR;
}

void YvGameWindowImpl::SetIcon() {
    if (m_resourceLoader == nullptr) {
        return;
    }
    PictureHandle icon = m_resourceLoader->LoadImage("Game_Icon", os::PictureType::Icon, GameWindowIconSize,
                                                     GameWindowIconSize, 0);
    if (icon == nullptr) {
        return;
    }
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint32_t*>(icon->pixels.data()), icon->width, icon->height, 32,
        icon->width * static_cast<int>(sizeof(uint32_t)), SDL_PIXELFORMAT_ARGB8888);
    if (surface != nullptr) {
        SDL_SetWindowIcon(m_window, surface);
        SDL_FreeSurface(surface);
    }
    os::DestroyPicture(icon);
}

void YvGameWindowImpl::EventProcedure(void* context, const SDL_Event& event) {
    auto* self = static_cast<YvGameWindowImpl*>(context);
    if (self->m_translator == nullptr) {
        return;
    }
    std::vector<os::WindowMessage> messages;
    self->m_translator->Translate(event, messages);
    for (const os::WindowMessage& message : messages) {
        self->WindowProc(message);
    }
}

void YvGameWindowImpl::Queue(const os::WindowMessage& message, uint32_t monitorIndex,
                             std::shared_ptr<os::RawInput> rawInput) {
    std::lock_guard<std::mutex> lock(m_queueLock);
    m_queue.push_back({message, monitorIndex, std::move(rawInput)});
}

void YvGameWindowImpl::WindowProc(const os::WindowMessage& message) {
    if (IYvApp* app = GetApp()) {
        if (IYvRenderer* renderer = app->GetRenderer()) {
            renderer->OnWindowMessage(message.window, message.message, message.wparam, message.lparam);
        }
    }
    switch (message.message) {
    case os::WM_DESTROY:
        os::PostQuitMessageToThread(os::GetCurrentThreadId(), 0);
        break;
    case os::WM_MOVE:
        Queue(message, GetMonitorIndex());
        break;
    case os::WM_SIZE:
    case os::WM_ACTIVATE:
    case os::WM_CLOSE:
    case os::WM_CHILDACTIVATE:
    case os::WM_INPUTLANGCHANGE:
    case os::WM_CHAR:
    case os::WM_UNICHAR:
    case os::WM_ENTERSIZEMOVE:
    case os::WM_EXITSIZEMOVE:
    case os::WM_NCACTIVATE:
    case os::WM_DEVICECHANGE:
    case GameWindowStereoNotice:
        Queue(message);
        break;
    case os::WM_INPUT:
        // Raw input counts only while the window has the focus; the record is copied, as its handle is
        // only valid now.
        if (HasFocus()) {
            const uint32_t size = os::GetRawInputData(message.lparam, nullptr);
            if (size != 0) {
                auto record = std::make_shared<os::RawInput>();
                if (os::GetRawInputData(message.lparam, record.get()) == size) {
                    Queue(message, 0, std::move(record));
                }
            }
        }
        break;
    case GameWindowChromaNotice:
        if (IYvRazerChroma* chroma = GetRazerChroma()) {
            chroma->HandleNotification(message.window, message.message, message.wparam, message.lparam);
        }
        break;
    case os::WM_SYSKEYDOWN:
        if ((message.lparam & os::KeyAltDown) != 0) {
            if (message.wparam == os::VK_RETURN) {
                std::lock_guard<std::mutex> lock(m_queueLock);
                if (!m_altEnterLatch) {
                    m_altEnterLatch = true;
                    m_queue.push_back({message, 0, nullptr});
                }
            } else if (message.wparam == os::VK_F4) {
                Queue(message);
            }
        }
        break;
    case os::WM_SYSCOMMAND:
        if (message.wparam == GameWindowOptionsCommand) {
            Queue(message);
        }
        break;
    case GameWindowRunCall: {
        auto* call = reinterpret_cast<GameWindowCall*>(static_cast<uintptr_t>(message.wparam));
        (*call->operation)();
        call->done.Set();
        break;
    }
    case GameWindowFocusUpdate:
        if (IYvGameState* gameState = GetGameState()) {
            gameState->ApplyCursor(m_window, HasFocus());
        }
        break;
    default:
        // Repaints need nothing: the game draws every frame. Displays changes are seen by the monitor
        // service.
        break;
    }
}

bool YvGameWindowImpl::ProcessMessages(float seconds) {
    if (m_window == nullptr) {
        return !m_quitRequested.load();
    }
    // With the focus, the cursor stays where it is (SDL needs no zero-distance move to wake anything).
    IYvInput* input = GetInput();
    if (input != nullptr) {
        input->SetActive(HasFocus());
    }
    std::vector<QueuedMessage> queue;
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        queue.swap(m_queue);
    }
    // Only the newest move and the newest resize of a frame count.
    bool seenMove = false;
    bool seenSize = false;
    std::vector<bool> keep(queue.size(), true);
    for (size_t i = queue.size(); i-- > 0;) {
        const uint32_t message = queue[i].message.message;
        if (message == os::WM_MOVE) {
            keep[i] = !seenMove;
            seenMove = true;
        } else if (message == os::WM_SIZE) {
            keep[i] = !seenSize;
            seenSize = true;
        }
    }
    for (size_t i = 0; i < queue.size(); ++i) {
        if (keep[i]) {
            HandleQueuedMessage(queue[i]);
        }
    }
    if (!m_quitRequested.load()) {
        std::lock_guard<std::mutex> lock(m_queueLock);
        m_altEnterLatch = false;
    }
    const bool active = HasFocus();
    if (input != nullptr) {
        input->Update(seconds, active);
    }
    if (IYvEyeTracker* eyeTracker = GetEyeTracker()) {
        eyeTracker->Update(seconds);
    }
    if (IYvRazerChroma* chroma = GetRazerChroma(); chroma != nullptr && chroma->IsEnabled()) {
        chroma->Update(seconds);
    }
    return !m_quitRequested.load();
}

bool YvGameWindowImpl::HasPendingWork() {
    if (m_quitRequested.load()) {
        return true;
    }
    if (m_window == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> lock(m_queueLock);
    return !m_queue.empty();
}

void YvGameWindowImpl::HandleQueuedMessage(const QueuedMessage& queued) {
    IYvApp* app = GetApp();
    if (app == nullptr) {
        return;
    }
    const os::WindowMessage& m = queued.message;
    if (IYvInput* input = GetInput()) {
        if (input->HandleMessage(m.message, m.wparam, m.lparam, queued.rawInput.get())) {
            return;
        }
    }
    // Changes build on the change already pending this frame, so that a move and the end of its size/move
    // loop, handled in one frame, both count.
    DisplaySettings settings =
        app->IsDisplayChangePending() ? app->GetPendingDisplaySettings() : app->GetDisplaySettings();
    const bool focusBefore = HasFocus();
    bool activation = false;
    switch (m.message) {
    case os::WM_MOVE:
    case os::WM_SIZE: {
        if (!settings.Fullscreen) {
            const int32_t x = LowSigned(m.lparam);
            const int32_t y = HighSigned(m.lparam);
            if (m.message == os::WM_SIZE) {
                if (x != 0 && y != 0) {
                    const uint32_t width = static_cast<uint16_t>(x);
                    const uint32_t height = static_cast<uint16_t>(y);
                    if (m_inSizeMove.load()) {
                        settings.UserWindowWidth = width;
                        settings.UserWindowHeight = height;
                    } else {
                        settings.WindowWidth = width;
                        settings.WindowHeight = height;
                    }
                }
                settings.WindowMaximized = m.wparam == os::SIZE_MAXIMIZED;
            } else if (m_inSizeMove.load()) {
                settings.Monitor = queued.monitorIndex;
                Rect monitorRect = {0, 0, 0, 0};
                Rect workArea = {0, 0, 0, 0};
                MonitorOf(settings, monitorRect, workArea);
                settings.WindowLeft = x - workArea.left;
                settings.WindowTop = y - workArea.top;
            }
            app->RequestDisplaySettings(settings);
        }
        PostFocusUpdate();
        return;
    }
    case os::WM_ACTIVATE:
        m_active = LowWord(m.wparam) != 0;
        m_minimized = HighWord(m.wparam) != 0;
        activation = true;
        break;
    case os::WM_CHILDACTIVATE:
        m_active = true;
        m_frameActive = true;
        activation = true;
        break;
    case os::WM_NCACTIVATE:
        m_frameActive = m.wparam != 0;
        activation = true;
        break;
    case os::WM_ENTERSIZEMOVE:
    case os::WM_EXITSIZEMOVE:
        m_inSizeMove = m.message == os::WM_ENTERSIZEMOVE;
        if (m.message == os::WM_EXITSIZEMOVE) {
            settings.WindowWidth = settings.UserWindowWidth;
            settings.WindowHeight = settings.UserWindowHeight;
            app->RequestDisplaySettings(settings);
        }
        activation = true;
        break;
    case os::WM_CLOSE:
        if (!m_active.load()) {
            OnActivationChanged(true);
        }
        if (m_minimized.load()) {
            RunOnWindowThread([this] { SDL_RestoreWindow(m_window); });
        }
        app->RequestClose(0, 0, 0);
        return;
    case GameWindowStereoNotice: {
        IYvNvidia* nvidia = GetNvidia();
        if (nvidia == nullptr || nvidia->IgnoresStereoNotices()) {
            return;
        }
        const bool activated = LowWord(m.wparam) != 0;
        const float separation = static_cast<float>(HighWord(m.wparam)) * GameWindowSeparationScale;
        if (IYvLog* log = GetLog()) {
            log->Log("GameWindow", "NVIDIA Stereo message recieved: activated=%u separation=%f",
                     activated ? 1u : 0u, static_cast<double>(separation));
        }
        settings.Stereoscopic3DMode = activated ? 2 : 0;
        settings.StereoSeparation = separation * 0.3f;
        if (activated) {
            settings.Fullscreen = true;
            settings.ExclusiveFullscreen = true;
        }
        app->RequestDisplaySettings(settings);
        return;
    }
    case os::WM_SYSCOMMAND:
        if (m.wparam == GameWindowOptionsCommand) {
            OpenOptions();
        }
        return;
    case os::WM_SYSKEYDOWN:
        if (m.wparam == os::VK_RETURN) {
            settings.Fullscreen = !settings.Fullscreen;
            const uint32_t monitor = GetMonitorIndex();
            if (monitor != GameWindowNoMonitor) {
                settings.Monitor = monitor;
            }
            app->RequestDisplaySettings(settings);
        }
        return;
    default:
        return;
    }
    if (activation) {
        const bool focusAfter = HasFocus();
        if (focusAfter != focusBefore) {
            OnActivationChanged(focusAfter);
        }
        PostFocusUpdate();
    }
}

void YvGameWindowImpl::OpenOptions() {
    IYvApp* app = GetApp();
    if (app == nullptr) {
        return;
    }
    DisplaySettings settings = app->GetDisplaySettings();
    IYvGameState* gameState = GetGameState();
    if (gameState != nullptr) {
        gameState->PushState("Native");
    }
    bool confirmed = false;
    if (m_optionsOpener) {
        confirmed = m_optionsOpener(settings, m_window);
    } else if (IYvConfigDialog* dialog = GetConfigDialog()) {
        confirmed = dialog->ShowDialog(settings, m_window);
    }
    if (confirmed) {
        app->RequestDisplaySettings(settings);
        if (IYvSettings* store = GetSettings()) {
            store->WriteDisplaySettings(settings, false);
        }
    }
    if (gameState != nullptr) {
        gameState->PopState("Native", false);
    }
}

void YvGameWindowImpl::OnActivationChanged(bool active) {
    IYvApp* app = GetApp();
    if (app == nullptr) {
        return;
    }
    const DisplaySettings& current = app->GetDisplaySettings();
    m_savedHdr = current.HDR;
    if (active) {
        if (m_savedExclusive != current.IsExclusiveFullscreen() ||
            m_savedStereoMode != current.Stereoscopic3DMode) {
            std::this_thread::sleep_for(GameWindowRestoreDelay);
            app->SetTemporaryDisplayMode(m_savedExclusive, m_savedStereoMode, m_savedHdr);
        }
    } else {
        m_savedStereoMode = current.Stereoscopic3DMode;
        const uint32_t mode = m_savedStereoMode == 2 && !current.UseDX12 ? 0 : m_savedStereoMode;
        m_savedExclusive = current.IsExclusiveFullscreen();
        if (m_savedExclusive || m_savedStereoMode != 0) {
            app->SetTemporaryDisplayMode(false, mode, m_savedHdr);
        }
    }
    if (IYvGameState* gameState = GetGameState(); gameState != nullptr && gameState->GetFlag() != 0) {
        PostFocusUpdate();
    }
    if (IYvRenderer* renderer = app->GetRenderer()) {
        renderer->OnActivate(active);
    }
}

void YvGameWindowImpl::SetCreationFlags(uint64_t flags) {
    m_creationFlags = flags;
    if (IYvApp* app = GetApp()) {
        UpdateState(app->GetDisplaySettings(), m_visible.load());
    }
}

bool YvGameWindowImpl::ApplySettingsChange(const DisplaySettings& oldSettings,
                                           const DisplaySettings& newSettings) {
    if (!newSettings.IsExclusiveFullscreen()) {
        bool update = newSettings.ForceSwapChainRecreate || oldSettings.ForceSwapChainRecreate ||
                      oldSettings.IsExclusiveFullscreen() ||
                      oldSettings.IsBorderlessFullscreen() != newSettings.IsBorderlessFullscreen() ||
                      oldSettings.Fullscreen != newSettings.Fullscreen;
        if (newSettings.Fullscreen) {
            update = update || oldSettings.Monitor != newSettings.Monitor;
        } else {
            update = update || oldSettings.UserWindowWidth != newSettings.UserWindowWidth ||
                     oldSettings.UserWindowHeight != newSettings.UserWindowHeight ||
                     oldSettings.WindowLeft != newSettings.WindowLeft ||
                     oldSettings.WindowTop != newSettings.WindowTop;
        }
        if (update) {
            UpdateState(newSettings, oldSettings.IsExclusiveFullscreen() ? HasFocus() : true);
        }
    }
    if ((oldSettings.Fullscreen && !newSettings.Fullscreen) ||
        (oldSettings.IsExclusiveFullscreen() && !newSettings.IsExclusiveFullscreen())) {
        InvalidateRects();
    }
    return true;
}

void YvGameWindowImpl::UpdateState(const DisplaySettings& settings, bool visible) {
    if (IYvLog* log = GetLog()) {
        log->Log("GameWindow", "UpdateState bVisible %s", visible ? "true" : "false");
    }
    Rect monitorRect = {0, 0, static_cast<int32_t>(settings.WindowWidth),
                        static_cast<int32_t>(settings.WindowHeight)};
    Rect workArea = monitorRect;
    MonitorOf(settings, monitorRect, workArea);
    Placement placement = ComputePlacement(settings, m_creationFlags, monitorRect, workArea);
    if (!visible) {
        placement.show = ShowCommand::ShowMinimizedNoActivate;
    }
    const bool changeVisibility = visible != m_visible.load();
    if (m_window != nullptr) {
        RunOnWindowThread([&] { PlaceWindow(placement, visible, changeVisibility); });
    }
    m_visible = visible;
}

void YvGameWindowImpl::PlaceWindow(const Placement& placement, bool, bool changeVisibility) {
    if (changeVisibility) {
        SDL_ShowWindow(m_window);
        if (placement.show == ShowCommand::ShowMinimizedNoActivate) {
            SDL_MinimizeWindow(m_window);
        }
    }
    if (m_inSizeMove.load()) {
        return;
    }
    SDL_SetWindowBordered(m_window, placement.style == WindowStyle::Windowed ? SDL_TRUE : SDL_FALSE);
    if (placement.show == ShowCommand::ShowMaximized) {
        SDL_MaximizeWindow(m_window);
        return;
    }
    if (placement.show == ShowCommand::Show && (SDL_GetWindowFlags(m_window) & SDL_WINDOW_MAXIMIZED) != 0) {
        SDL_RestoreWindow(m_window);
    }
    SDL_SetWindowPosition(m_window, placement.rect.left, placement.rect.top);
    SDL_SetWindowSize(m_window, placement.rect.right - placement.rect.left,
                      placement.rect.bottom - placement.rect.top);
}

bool YvGameWindowImpl::HasFocus() const {
    return m_active.load() && m_frameActive.load() && !m_minimized.load() && !m_inSizeMove.load();
}

void YvGameWindowImpl::SetTitle(const char* title) {
    m_title = title != nullptr ? title : "";
    if (m_window != nullptr) {
        const std::string text = m_title;
        RunOnWindowThread([this, &text] { SDL_SetWindowTitle(m_window, text.c_str()); });
    }
}

void YvGameWindowImpl::InvalidateRects() {
    GameWindowLog("Invalidating rects.");
    os::PostWindowMessage(m_windowId, GameWindowRepaint, 0, 0);
}

void YvGameWindowImpl::PostFocusUpdate() {
    os::PostWindowMessage(m_windowId, GameWindowFocusUpdate, 0, 0);
}

uint32_t YvGameWindowImpl::GetMonitorIndex() const {
    const IYvMonitor* monitors = GetMonitor();
    if (m_window == nullptr || monitors == nullptr) {
        return GameWindowNoMonitor;
    }
    int x = 0, y = 0, width = 0, height = 0;
    SDL_GetWindowPosition(m_window, &x, &y);
    SDL_GetWindowSize(m_window, &width, &height);
    const int cx = x + width / 2;
    const int cy = y + height / 2;
    for (uint32_t i = 0; i < monitors->GetCount(); ++i) {
        const MonitorDescPtr& monitor = monitors->GetMonitor(i);
        if (monitor && cx >= monitor->monitorRect.left && cx < monitor->monitorRect.right &&
            cy >= monitor->monitorRect.top && cy < monitor->monitorRect.bottom) {
            return i;
        }
    }
    return GameWindowNoMonitor;
}

void YvGameWindowImpl::Minimize() {
    if (m_window != nullptr) {
        RunOnWindowThread([this] { SDL_MinimizeWindow(m_window); });
    }
}

void YvGameWindowImpl::BringToFront() {
    if (m_window != nullptr) {
        RunOnWindowThread([this] {
            SDL_RaiseWindow(m_window);
            SDL_FlashWindow(m_window, SDL_FLASH_BRIEFLY);
        });
    }
}

void YvGameWindowImpl::RunOnWindowThread(const std::function<void()>& operation) {
    // With no loop on the message thread (not started yet, or ended) nobody would run a posted call.
    if (m_windowThread == 0 || os::GetCurrentThreadId() == m_windowThread ||
        !os::IsMessageLoopRunning(m_windowThread)) {
        operation();
        return;
    }
    // The message thread runs it from a posted message and sets the event when done.
    GameWindowCall call{&operation};
    if (!os::PostWindowMessage(m_windowId, GameWindowRunCall, reinterpret_cast<uint64_t>(&call), 0)) {
        return;
    }
    call.done.Wait();
}

} // namespace yv
