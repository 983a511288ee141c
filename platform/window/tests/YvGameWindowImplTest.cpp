#include "platform/window/YvGameWindowImpl.h"

#include "platform/app/IYvRenderer.h"
#include "platform/app/YvAppImpl.h"
#include "platform/app/YvComponentTable.h"
#include "platform/graphics/YvMonitorImpl.h"
#include "platform/graphics/YvNvidiaImpl.h"
#include "platform/graphics/YvRazerChromaImpl.h"
#include "platform/input/YvInputImpl.h"
#include "platform/os/MessageLoop.h"
#include "platform/settings/YvSettingsImpl.h"
#include "testing/NullRenderer.h"
#include "testing/RecordingLog.h"
#include "testing/ScopedEnv.h"

#include <SDL2/SDL.h>
#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace yv {
namespace {

class WindowTestRenderer : public ash::testing::NullRenderer {
public:
    void OnWindowMessage(void*, uint32_t message, uint64_t, int64_t) override { messages.push_back(message); }
    void OnActivate(bool active) override { activations.push_back(active); }
    void OnCloseRequested(uint64_t, uint64_t, uint64_t) override { ++closeRequests; }

    std::vector<uint32_t> messages;
    std::vector<bool> activations;
    int closeRequests = 0;
};

class WindowTestNvidia : public YvNvidiaImpl {
public:
    bool IgnoresStereoNotices() const override { return false; }
};

// An input service that records what it was offered and whether it was told the window is active.
class WindowTestInput : public YvInputImpl {
public:
    bool HandleMessage(uint32_t message, uint64_t wparam, int64_t lparam, const void* payload) override {
        offered.push_back(message);
        return YvInputImpl::HandleMessage(message, wparam, lparam, payload);
    }
    void SetActive(bool active) override {
        lastActive = active;
        YvInputImpl::SetActive(active);
    }
    std::vector<uint32_t> offered;
    bool lastActive = false;
};

class WindowTestChroma : public YvRazerChromaImpl {
public:
    void HandleNotification(void*, uint32_t message, uint64_t wparam, int64_t) override {
        notices.push_back(message + wparam);
    }
    std::vector<uint64_t> notices;
};

class WindowTestSettings : public YvSettingsImpl {
public:
    bool WriteDisplaySettings(const DisplaySettings& settings, bool) override {
        written.push_back(settings.UserWindowWidth);
        return true;
    }
    std::vector<uint32_t> written;
};

class YvGameWindowImplTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        ASSERT_TRUE(os::InitMessageQueue());
        Vector<MonitorDesc> monitors(2);
        monitors[0].name = "1 (Main(1))";
        monitors[0].monitorRect = {0, 0, 1920, 1080};
        monitors[0].workArea = {0, 40, 1920, 1080};
        monitors[1].name = "2 (Main(1))";
        monitors[1].monitorRect = monitors[1].workArea = {1920, 0, 3840, 1080};
        m_monitor.ReplaceMonitors(monitors);
        m_table.log = &m_log;
        m_table.monitor = &m_monitor;
        m_table.app = &m_app;
        m_table.gameWindow = &m_window;
        m_table.input = &m_input;
        m_table.razerChroma = &m_chroma;
        m_table.settings = &m_settings;
        detail::g_componentTable = &m_table;
        m_app.SetRenderer(&m_renderer);
        DisplaySettings settings;
        m_app.ValidateDisplaySettings(settings, m_app.GetDisplaySettings());
        settings.Fullscreen = false;
        settings.WindowLeft = 100;
        settings.WindowTop = 50;
        settings.UserWindowWidth = settings.WindowWidth = 1280;
        settings.UserWindowHeight = settings.WindowHeight = 720;
        m_app.SetDisplaySettings(settings);
    }
    void TearDown() override {
        detail::g_componentTable = nullptr;
        os::ShutdownMessageQueue();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // The test thread plays the message thread: it creates the window and feeds it messages.
    void Create(uint64_t flags = GameWindowVisible) {
        GameWindowStart start;
        start.flags = flags;
        m_window.CreateGameWindow(start);
        ASSERT_NE(m_window.GetHandle(), nullptr);
    }
    void Send(uint32_t message, uint64_t wparam = 0, int64_t lparam = 0) {
        m_window.WindowProc({m_window.GetHandle(), message, wparam, lparam});
    }
    void Focus() {
        Send(os::WM_ACTIVATE, 1);
        Send(os::WM_NCACTIVATE, 1);
        m_window.ProcessMessages(0.016f);
    }
    size_t CountLog(const std::string& tag, const std::string& text) const {
        const std::vector<std::string> texts = m_log.Texts(tag);
        return static_cast<size_t>(std::count(texts.begin(), texts.end(), text));
    }

    ash::testing::ScopedEnv m_driver{"SDL_VIDEODRIVER", "offscreen"};
    detail::ComponentTable m_table = {};
    ash::testing::RecordingLog m_log;
    YvMonitorImpl m_monitor;
    WindowTestInput m_input;
    WindowTestChroma m_chroma;
    WindowTestSettings m_settings;
    WindowTestRenderer m_renderer;
    YvAppImpl m_app;
    YvGameWindowImpl m_window{nullptr};
};

TEST_F(YvGameWindowImplTest, ModesGiveTheirRectangleStyleAndShowCommand) {
    using W = YvGameWindowImpl;
    DisplaySettings s;
    s.Fullscreen = false;
    s.UserWindowWidth = 1280;
    s.UserWindowHeight = 720;
    s.WindowLeft = 100;
    s.WindowTop = 50;
    const Rect monitor = {1920, 0, 3840, 1080};
    const Rect work = {1920, 40, 3840, 1080};

    W::Placement p = W::ComputePlacement(s, GameWindowToolWindow, monitor, work);
    EXPECT_EQ(p.style, W::WindowStyle::ToolWindow);
    EXPECT_EQ(p.rect.left, 1920);
    EXPECT_EQ(p.rect.bottom, 40 + 720);

    p = W::ComputePlacement(s, 0, monitor, work);
    EXPECT_EQ(p.style, W::WindowStyle::Windowed);
    EXPECT_EQ(p.show, W::ShowCommand::Show);
    EXPECT_EQ(p.rect.left, 2020);
    EXPECT_EQ(p.rect.top, 90);
    EXPECT_EQ(p.rect.right, 2020 + 1280);

    s.WindowMaximized = true;
    EXPECT_EQ(W::ComputePlacement(s, 0, monitor, work).show, W::ShowCommand::ShowMaximized);

    s.Fullscreen = true;
    p = W::ComputePlacement(s, 0, monitor, work);
    EXPECT_EQ(p.style, W::WindowStyle::Fullscreen);
    EXPECT_EQ(p.show, W::ShowCommand::Show);
    EXPECT_EQ(p.rect.top, 0);
    EXPECT_EQ(p.rect.right, 3840);
}

TEST_F(YvGameWindowImplTest, WithoutAWindowNothingIsHandled) {
    Send(os::WM_CLOSE);
    EXPECT_TRUE(m_window.ProcessMessages(0.016f));
    EXPECT_EQ(m_renderer.closeRequests, 0);
    m_window.SetQuitRequested(true);
    EXPECT_FALSE(m_window.ProcessMessages(0.016f));
    EXPECT_TRUE(m_window.HasPendingWork());
}

TEST_F(YvGameWindowImplTest, ADragInOneFrameRequestsTheLastPositionOnly) {
    Create();
    EXPECT_EQ(m_log.Texts("GameWindow"), (std::vector<std::string>{"UpdateState bVisible true"}));
    Send(os::WM_ENTERSIZEMOVE);
    Send(os::WM_MOVE, 0, os::PackPoint(10, 60));
    Send(os::WM_MOVE, 0, os::PackPoint(200, 300));
    Send(os::WM_SIZE, 0, os::PackPoint(1000, 600));
    Send(os::WM_SIZE, 0, os::PackPoint(1024, 640));
    Send(os::WM_EXITSIZEMOVE);
    EXPECT_TRUE(m_window.HasPendingWork());
    EXPECT_TRUE(m_window.ProcessMessages(0.016f));
    EXPECT_FALSE(m_window.HasPendingWork());

    ASSERT_TRUE(m_app.IsDisplayChangePending());
    const DisplaySettings& pending = m_app.GetPendingSettings();
    EXPECT_EQ(pending.WindowLeft, 200);
    EXPECT_EQ(pending.WindowTop, 300 - 40); // relative to the work area
    EXPECT_EQ(pending.UserWindowWidth, 1024u);
    EXPECT_EQ(pending.WindowWidth, 1024u);
    EXPECT_EQ(pending.UserWindowHeight, 640u);
    EXPECT_EQ(pending.Monitor, 0u);
    // The game saw every message, also those collapsed later.
    EXPECT_EQ(std::count(m_renderer.messages.begin(), m_renderer.messages.end(), os::WM_MOVE), 2);
}

TEST_F(YvGameWindowImplTest, AltEnterTogglesFullscreenOncePerFrameAndAltF4OnlyQueues) {
    Create();
    const int64_t alt = os::KeyAltDown | 1;
    Send(os::WM_SYSKEYDOWN, os::VK_RETURN, alt);
    Send(os::WM_SYSKEYDOWN, os::VK_RETURN, alt);
    Send(os::WM_SYSKEYDOWN, os::VK_RETURN, 1); // without Alt: not a toggle
    m_window.ProcessMessages(0.016f);
    ASSERT_TRUE(m_app.IsDisplayChangePending());
    EXPECT_TRUE(m_app.GetPendingSettings().Fullscreen);

    // The latch is cleared by the frame: the next frame's Alt+Enter toggles back.
    Send(os::WM_SYSKEYDOWN, os::VK_RETURN, alt);
    EXPECT_TRUE(m_window.HasPendingWork());
    m_window.ProcessMessages(0.016f);
    EXPECT_FALSE(m_app.GetPendingSettings().Fullscreen);

    Send(os::WM_SYSKEYDOWN, os::VK_F4, alt);
    EXPECT_TRUE(m_window.HasPendingWork());
    m_window.ProcessMessages(0.016f);
    EXPECT_EQ(m_renderer.closeRequests, 0);
}

TEST_F(YvGameWindowImplTest, CloseActivatesAndAsksTheGameOnce) {
    Create();
    Send(os::WM_CLOSE);
    Send(os::WM_CLOSE);
    m_window.ProcessMessages(0.016f);
    EXPECT_EQ(m_renderer.closeRequests, 1);
    EXPECT_TRUE(m_app.IsCloseRequested());
    // The window was not active: closing counts as activation first.
    ASSERT_FALSE(m_renderer.activations.empty());
    EXPECT_TRUE(m_renderer.activations.front());
}

TEST_F(YvGameWindowImplTest, LosingFocusInExclusiveFullscreenLeavesItAndRegainingRestoresIt) {
    DisplaySettings exclusive = m_app.GetDisplaySettings();
    exclusive.Fullscreen = true;
    exclusive.ExclusiveFullscreen = true;
    m_app.SetDisplaySettings(exclusive);
    Create();
    Focus();
    EXPECT_TRUE(m_window.HasFocus());
    EXPECT_FALSE(m_app.IsDisplayChangePending()); // the saved state matches: nothing to restore

    Send(os::WM_ACTIVATE, 0);
    m_window.ProcessMessages(0.016f);
    EXPECT_FALSE(m_window.HasFocus());
    ASSERT_TRUE(m_app.IsDisplayChangePending());
    EXPECT_FALSE(m_app.GetPendingSettings().ExclusiveFullscreen);

    // The temporary change was applied: the window is now borderless; the focus comes back.
    DisplaySettings left = exclusive;
    left.ExclusiveFullscreen = false;
    m_app.SetDisplaySettings(left);
    m_app.GetPendingSettings() = left;
    Focus();
    EXPECT_TRUE(m_app.GetPendingSettings().ExclusiveFullscreen);
    EXPECT_EQ(m_renderer.activations, (std::vector<bool>{true, false, true}));
}

TEST_F(YvGameWindowImplTest, StereoNoticeTurnsStereoOffAndLeavesTheFullscreenFlags) {
    WindowTestNvidia nvidia;
    m_table.nvidia = &nvidia;
    DisplaySettings stereo = m_app.GetDisplaySettings();
    stereo.Stereoscopic3DMode = 2;
    m_app.SetDisplaySettings(stereo);
    Create();
    Send(GameWindowStereoNotice, uint64_t{0x8000} << 16); // not activated, half separation
    m_window.ProcessMessages(0.016f);
    ASSERT_TRUE(m_app.IsDisplayChangePending());
    const DisplaySettings& pending = m_app.GetPendingSettings();
    EXPECT_EQ(pending.Stereoscopic3DMode, 0u);
    EXPECT_FALSE(pending.Fullscreen);
    EXPECT_FALSE(pending.ExclusiveFullscreen);
    EXPECT_NEAR(pending.StereoSeparation, 0x8000 * 1.5259022e-05f * 0.3f, 1e-6f);
    char line[96];
    std::snprintf(line, sizeof(line), "NVIDIA Stereo message recieved: activated=0 separation=%f",
                  static_cast<double>(0x8000 * 1.5259022e-05f));
    EXPECT_EQ(CountLog("GameWindow", line), 1u);
}

TEST_F(YvGameWindowImplTest, SettingsChangesUpdateTheWindowOnlyWhenItsPlacementChanges) {
    Create();
    const DisplaySettings current = m_app.GetDisplaySettings();
    m_log.Clear();
    DisplaySettings other = current;
    other.TextureQuality = current.TextureQuality + 1;
    EXPECT_TRUE(m_window.ApplySettingsChange(current, other));
    EXPECT_TRUE(m_log.Texts("GameWindow").empty());

    other = current;
    other.WindowLeft += 20;
    EXPECT_TRUE(m_window.ApplySettingsChange(current, other));
    EXPECT_EQ(m_log.Texts("GameWindow"), (std::vector<std::string>{"UpdateState bVisible true"}));

    m_log.Clear();
    DisplaySettings fullscreen = current;
    fullscreen.Fullscreen = true;
    EXPECT_TRUE(m_window.ApplySettingsChange(fullscreen, current));
    EXPECT_EQ(m_log.Texts("GameWindow"),
              (std::vector<std::string>{"UpdateState bVisible true", "Invalidating rects."}));
}

TEST_F(YvGameWindowImplTest, OnTheMessageThreadOperationsFromOtherThreadsRunThere) {
    ASSERT_TRUE(m_app.StartMessageThread(nullptr, GameWindowVisible));
    ASSERT_NE(m_window.GetHandle(), nullptr);
    SDL_Window* window = static_cast<SDL_Window*>(m_window.GetHandle());
    // Run on the message thread while this thread waits; the SDL window shows the result at once.
    m_window.SetTitle("Ashgrove test");
    EXPECT_STREQ(SDL_GetWindowTitle(window), "Ashgrove test");
    DisplaySettings moved = m_app.GetDisplaySettings();
    moved.WindowLeft = 300;
    m_window.UpdateState(moved, true);
    int x = 0, y = 0;
    SDL_GetWindowPosition(window, &x, &y);
    EXPECT_EQ(x, 300);
    EXPECT_EQ(y, 40 + 50);
    m_app.StopMessageThread();
    EXPECT_FALSE(m_app.IsMessageThreadRunning());
    // With the message thread gone, operations no longer wait for it.
    m_window.SetTitle("After the loop");
    EXPECT_STREQ(SDL_GetWindowTitle(window), "After the loop");
}

TEST_F(YvGameWindowImplTest, TheWindowKeepsItsMinimumSizeAndRefusesTheScreenSaver) {
    SDL_EnableScreenSaver();
    Create();
    SDL_Window* window = static_cast<SDL_Window*>(m_window.GetHandle());
    EXPECT_FALSE(SDL_IsScreenSaverEnabled());
    SDL_SetWindowSize(window, 100, 50);
    int width = 0, height = 0;
    SDL_GetWindowSize(window, &width, &height);
    EXPECT_EQ(width, 256);
    EXPECT_EQ(height, 192);
    // The title defaults to the product name and version.
    EXPECT_STREQ(SDL_GetWindowTitle(window),
                 (std::string(m_app.GetProductName()) + " " + m_app.GetVersionText()).c_str());
}

} // namespace
} // namespace yv

namespace yv {
namespace {

// A key press as the message translator delivers it: WM_INPUT with a handle to the raw record.
os::RawInput WindowTestKey(uint16_t virtualKey, bool up) {
    os::RawInput record{};
    record.header.type = os::RawInputTypeKeyboard;
    record.header.size = sizeof(os::RawInput);
    record.data.keyboard.virtualKey = virtualKey;
    record.data.keyboard.flags = up ? os::RawKeyBreak : 0;
    return record;
}

TEST_F(YvGameWindowImplTest, RawInputIsQueuedOnlyWithTheFocusAndReachesTheInputService) {
    Create();
    EXPECT_EQ(m_input.GetWindow(), m_window.GetHandle()); // set up for the window at creation
    os::RawInput key = WindowTestKey('W', false);
    Send(os::WM_INPUT, 0, reinterpret_cast<intptr_t>(&key)); // no focus yet: dropped
    m_window.ProcessMessages(0.016f);
    EXPECT_FALSE(m_input.IsKeyDown('W'));
    EXPECT_FALSE(m_input.lastActive);

    Focus();
    Send(os::WM_INPUT, 0, reinterpret_cast<intptr_t>(&key));
    key = WindowTestKey('W', true); // the record behind the handle changes: the queued copy does not
    m_window.ProcessMessages(0.016f);
    EXPECT_TRUE(m_input.IsKeyDown('W'));
    EXPECT_TRUE(m_input.lastActive);
    EXPECT_EQ(std::count(m_input.offered.begin(), m_input.offered.end(), os::WM_INPUT), 1);

    // Losing the focus clears the held keys.
    Send(os::WM_ACTIVATE, 0);
    m_window.ProcessMessages(0.016f);
    m_window.ProcessMessages(0.016f);
    EXPECT_FALSE(m_input.lastActive);
    EXPECT_FALSE(m_input.IsKeyDown('W'));
}

TEST_F(YvGameWindowImplTest, TheOptionsCommandOpensTheDialogAndAppliesAndSavesOnlyAConfirmedRecord) {
    Create();
    bool confirm = false;
    std::vector<void*> owners;
    m_window.SetOptionsDialogOpener([&](DisplaySettings& settings, void* owner) {
        owners.push_back(owner);
        settings.UserWindowWidth = 1600;
        settings.UserWindowHeight = 900;
        return confirm;
    });
    Send(os::WM_SYSCOMMAND, GameWindowOptionsCommand);
    m_window.ProcessMessages(0.016f);
    EXPECT_FALSE(m_app.IsDisplayChangePending());
    EXPECT_TRUE(m_settings.written.empty());

    confirm = true;
    Send(os::WM_SYSCOMMAND, GameWindowOptionsCommand);
    m_window.ProcessMessages(0.016f);
    ASSERT_TRUE(m_app.IsDisplayChangePending());
    EXPECT_EQ(m_app.GetPendingDisplaySettings().UserWindowWidth, 1600u);
    EXPECT_EQ(m_settings.written, std::vector<uint32_t>{1600});
    EXPECT_EQ(owners, (std::vector<void*>{m_window.GetHandle(), m_window.GetHandle()}));
}

TEST_F(YvGameWindowImplTest, LightingNoticesGoToTheLightingServiceAndAreNotQueued) {
    Create();
    Send(GameWindowChromaNotice, 5);
    EXPECT_EQ(m_chroma.notices, std::vector<uint64_t>{GameWindowChromaNotice + 5});
    EXPECT_FALSE(m_window.HasPendingWork());
}

} // namespace
} // namespace yv
