// The one implementation of yv::IYvGameWindow: an SDL window created on the message thread, whose events
// arrive as Windows-style message records (platform/os/WindowMessageTranslator.h). The message thread
// only queues them (under the queue lock, which also guards the Alt+Enter latch); the main thread takes
// the whole queue once per frame, collapses repeated moves and resizes and handles the rest, turning size,
// position, fullscreen and focus changes into display-settings requests. The window is destroyed with the
// service. Failures are logged under "GameWindow" and leave the service without a window.
// Raw keyboard and mouse input arrives as WM_INPUT and is queued (a copy of the record) only while the
// window has the focus; every queued message is first offered to the input service. SDL windows have no
// system menu: the options command (0xE000) is posted as WM_SYSCOMMAND by the key chord Alt+O instead of
// the menu item, and opens the options dialog through a replaceable opener (the launcher's, by default).
// The minimum client size is SDL's minimum window size; screen saver and monitor power-off are refused by
// disabling SDL's screen saver. The game-state service's current cursor is the window's cursor from the
// start, as a window class's cursor is.
#pragma once

#include "platform/app/IYvResourceLoader.h"
#include "platform/graphics/MonitorDesc.h"
#include "platform/os/WindowMessageTranslator.h"
#include "platform/settings/DisplaySettings.h"
#include "platform/window/IYvGameWindow.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct SDL_Window;
union SDL_Event;

namespace yv {

class YvGameWindowImpl : public IYvGameWindow {
public:
    explicit YvGameWindowImpl(IYvResourceLoader* resourceLoader) : m_resourceLoader(resourceLoader) {}
    ~YvGameWindowImpl() override;

    void* GetHandle() const override { return m_window; }
    void* GetParentWindow() const override { return m_parent; }
    bool IsQuitRequested() const override { return m_quitRequested.load(); }
    void SetQuitRequested(bool quit) override { m_quitRequested = quit; }
    void CreateGameWindow(const GameWindowStart& start) override;
    bool ProcessMessages(float seconds) override;
    bool HasPendingWork() override;
    void SetCreationFlags(uint64_t flags) override;
    bool ApplySettingsChange(const DisplaySettings& oldSettings, const DisplaySettings& newSettings) override;
    void UpdateState(const DisplaySettings& settings, bool visible) override;
    bool HasFocus() const override;
    bool IsVisible() const override { return m_visible.load(); }
    void SetTitle(const char* title) override;
    void InvalidateRects() override;
    void PostFocusUpdate() override;
    uint32_t GetMonitorIndex() const override;
    void Minimize() override;
    void BringToFront() override;

    // How the window is shown for a mode.
    enum class ShowCommand : uint8_t { Show, ShowMaximized, ShowMinimizedNoActivate };
    enum class WindowStyle : uint8_t { ToolWindow, Fullscreen, Windowed };
    struct Placement {
        Rect rect; // screen coordinates of the client area
        WindowStyle style;
        ShowCommand show;
    };
    // Where and how the window goes for the settings on a monitor with that rectangle and work area.
    static Placement ComputePlacement(const DisplaySettings& settings, uint64_t creationFlags,
                                      const Rect& monitorRect, const Rect& workArea);

    // The window procedure: every record goes to the game first, then is queued or handled here.
    void WindowProc(const os::WindowMessage& message);

    // Shows the options dialog on the record with the window as owner; true when the player confirmed it.
    using OptionsDialogOpener = std::function<bool(DisplaySettings& settings, void* owner)>;
    // Null restores the default: the launcher's options dialog.
    void SetOptionsDialogOpener(OptionsDialogOpener opener) { m_optionsOpener = std::move(opener); }

private:
    struct QueuedMessage {
        os::WindowMessage message;
        uint32_t monitorIndex;                  // the payload of WM_MOVE
        std::shared_ptr<os::RawInput> rawInput; // the payload of WM_INPUT
    };

    static void EventProcedure(void* context, const SDL_Event& event);
    void SetIcon();
    void Queue(const os::WindowMessage& message, uint32_t monitorIndex = 0,
               std::shared_ptr<os::RawInput> rawInput = nullptr);
    void OpenOptions();
    void HandleQueuedMessage(const QueuedMessage& queued);
    void OnActivationChanged(bool active);
    // Runs the operation on the message thread (at once when called there) and waits for it.
    void RunOnWindowThread(const std::function<void()>& operation);
    void PlaceWindow(const Placement& placement, bool show, bool changeVisibility);
    bool MonitorOf(const DisplaySettings& settings, Rect& monitorRect, Rect& workArea) const;

    IYvResourceLoader* m_resourceLoader;
    SDL_Window* m_window = nullptr;
    uint32_t m_windowId = 0;
    uint32_t m_windowThread = 0;
    void* m_parent = nullptr;
    std::unique_ptr<os::WindowMessageTranslator> m_translator;

    std::atomic<bool> m_active{false};
    std::atomic<bool> m_frameActive{false};
    std::atomic<bool> m_minimized{false};
    std::atomic<bool> m_inSizeMove{false};
    std::atomic<bool> m_visible{true};
    std::string m_title;
    uint64_t m_creationFlags = 0;
    std::atomic<bool> m_quitRequested{false};
    bool m_altEnterLatch = false;

    std::mutex m_queueLock;
    std::vector<QueuedMessage> m_queue;

    bool m_savedExclusive = false;
    uint32_t m_savedStereoMode = 0;
    bool m_savedHdr = false;
    OptionsDialogOpener m_optionsOpener;
};

} // namespace yv
