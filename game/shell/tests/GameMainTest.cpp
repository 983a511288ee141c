#include "game/shell/GameMain.h"

#include "game/shell/tests/GameMainTestSupport.h"
#include "platform/app/IYvApp.h"
#include "platform/app/YvComponents.h"
#include "platform/launcher/IYvLauncher.h"
#include "platform/os/MessageLoop.h"
#include "platform/settings/DisplaySettings.h"
#include "platform/settings/IYvSettings.h"
#include "platform/window/IYvGameWindow.h"
#include "testing/ScriptedDialogs.h"
#include "testing/Xvfb.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using ash::testing::GameMainLogHasInOrder;
using ash::testing::OffscreenGameHome;
using ash::testing::PlatformHome;
using ash::testing::ReadFile;
using ash::testing::RunGameMainInChild;
using ash::testing::ScopedEnv;

// Exit codes of the child runs: 0 success, else the first check that failed.
enum GameMainTestStep : int {
    StepStarted = 1,
    StepWindow,
    StepFrames,
    StepFirstRunSaved,
    StepClosed,
    StepScreenshot,
    StepShown,
    StepDisplayChange,
};

// Headless: no launcher, frames run, the first run is remembered, and closing the window ends the frames.
TEST(GameMainTest, HeadlessStartRunsFramesAndShutsDownInOrder) {
    OffscreenGameHome offscreen;
    const int result = RunGameMainInChild([] {
        ash::testing::ScriptedDialogPresenter dialogs; // no message box may wait for a person
        dialogs.Refuse();
        yv::os::SetDialogPresenter(&dialogs);
        GameMain game(&ash::testing::TestModule(), nullptr);
        if (!game.Start("-nolauncher")) {
            return int{StepStarted};
        }
        yv::IYvGameWindow* window = yv::GetGameWindow();
        if (window == nullptr || window->GetHandle() == nullptr || !yv::GetApp()->IsStarted() ||
            !game.GetRenderer().IsInitialized()) {
            return int{StepWindow};
        }
        if (game.Run(5) != 5) {
            return int{StepFrames};
        }
        // A display-settings change is applied by the next frame: the game's stand-in render side meets
        // the main thread's enforcement.
        yv::IYvApp* app = yv::GetApp();
        yv::DisplaySettings windowed = app->GetDisplaySettings();
        windowed.Fullscreen = !windowed.Fullscreen;
        app->RequestDisplaySettings(windowed);
        if (!app->IsDisplayChangePending() || game.Run(1) != 1 || app->IsDisplayChangePending() ||
            app->GetDisplaySettings().Fullscreen != windowed.Fullscreen) {
            return int{StepDisplayChange};
        }
        bool firstRun = true;
        if (!yv::GetSettings()->GetBool("FirstRun", yv::SettingsGroupGeneral, firstRun) || firstRun) {
            return int{StepFirstRunSaved};
        }
        // The window's close box: the close request quits at once; the frames stop within a few.
        SDL_Event close{};
        close.type = SDL_WINDOWEVENT;
        close.window.event = SDL_WINDOWEVENT_CLOSE;
        close.window.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(window->GetHandle()));
        SDL_PushEvent(&close);
        if (game.Run(300) >= 300) {
            return int{StepClosed};
        }
        game.Stop();
        return 0;
    });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(GameMainLogHasInOrder(ReadFile(offscreen.home.LogPath()),
                                      {"[YvApp] PreInit successful.",
                                       "[YvApp] Driver Desc: ", "[YvApp] Creating window...",
                                       "[YvApp] Swapchain initialized", "[YvApp] Renderer initialized",
                                       "[YvApp] Finished enforcing display settings", "[YvApp] Destroying"}))
        << ReadFile(offscreen.home.LogPath());
}

// The launcher's picture is read back while its loop runs: a window procedure of a window id nobody else
// uses receives a user event the script posts first, after the launcher painted.
struct LauncherScreenshot {
    uint32_t eventType = 0;
    std::string path;
    bool saved = false;
    bool scripted = false;
    SDL_Point play{};
};

constexpr uint32_t GameMainScreenshotWindowId = 0x7FFF0001;

void GameMainTakeScreenshot(void* context, const SDL_Event& event) {
    auto* shot = static_cast<LauncherScreenshot*>(context);
    if (event.type != shot->eventType) {
        return;
    }
    auto* window = static_cast<SDL_Window*>(yv::GetLauncher()->GetLauncherWindow());
    SDL_Renderer* renderer = window != nullptr ? SDL_GetRenderer(window) : nullptr;
    int width = 0;
    int height = 0;
    if (renderer == nullptr || SDL_GetRendererOutputSize(renderer, &width, &height) != 0) {
        return;
    }
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ABGR8888, pixels.data(), width * 4) == 0) {
        shot->saved =
            ash::testing::WritePng(shot->path, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                   pixels.data(), static_cast<size_t>(width) * 4);
    }
}

// When the launcher window is shown: the screenshot event, then a click on Play as a user's mouse makes it.
int GameMainLauncherScript(void* userData, SDL_Event* event) {
    auto* shot = static_cast<LauncherScreenshot*>(userData);
    // The first window shown is the launcher's (SDL shows it while creating it).
    if (shot->scripted || event->type != SDL_WINDOWEVENT || event->window.event != SDL_WINDOWEVENT_SHOWN) {
        return 1;
    }
    shot->scripted = true;
    SDL_Event screenshot{};
    screenshot.type = shot->eventType;
    screenshot.user.windowID = GameMainScreenshotWindowId;
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.windowID = event->window.windowID;
    motion.motion.x = shot->play.x;
    motion.motion.y = shot->play.y;
    SDL_Event up{};
    up.type = SDL_MOUSEBUTTONUP;
    up.button.windowID = event->window.windowID;
    up.button.button = SDL_BUTTON_LEFT;
    up.button.state = SDL_RELEASED;
    up.button.x = shot->play.x;
    up.button.y = shot->play.y;
    SDL_Event quit{}; // ends the launcher should the click miss
    quit.type = SDL_QUIT;
    for (SDL_Event* scripted : {&screenshot, &motion, &up, &quit}) {
        SDL_PushEvent(scripted);
    }
    return 1;
}

// Under a private X server: the launcher opens, Play is clicked through SDL's event path and the game
// window appears; the launcher's screenshot is left in the test output folder as "launcher.png".
TEST(GameMainTest, LauncherPlayOpensTheGameWindowUnderX) {
    ash::testing::XvfbServer server(1920, 1080, 24);
    if (!server.IsRunning()) {
        GTEST_SKIP() << server.Error();
    }
    const std::string folder = ash::testing::TestOutputFolder();
    ASSERT_FALSE(folder.empty());
    const std::string path = folder + "launcher.png";
    std::remove(path.c_str());

    PlatformHome home;
    ScopedEnv driver("SDL_VIDEODRIVER", "x11");
    // The software renderer reads back what it drew, with no GL library to load.
    ScopedEnv renderer("SDL_RENDER_DRIVER", "software");
    ScopedEnv surface("SDL_FRAMEBUFFER_ACCELERATION", "0");
    const int result = RunGameMainInChild([&path] {
        ash::testing::ScriptedDialogPresenter dialogs; // no message box may wait for a person
        dialogs.Refuse();
        yv::os::SetDialogPresenter(&dialogs);
        LauncherScreenshot shot;
        shot.path = path;
        shot.eventType = SDL_RegisterEvents(1);
        // Play is the first entry, at the menu origin the game leaves (32, 185) in pixels at 96 dots per
        // inch, scaled as the launcher scales it.
        int dpiX = 96;
        int dpiY = 96;
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
            float hdpi = 0.0f;
            float vdpi = 0.0f;
            if (SDL_GetDisplayDPI(0, nullptr, &hdpi, &vdpi) == 0 && hdpi > 0.0f && vdpi > 0.0f) {
                dpiX = static_cast<int>(hdpi + 0.5f);
                dpiY = static_cast<int>(vdpi + 0.5f);
            }
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        }
        shot.play = {32 * dpiX / 96 + 3, 185 * dpiY / 96 + 3};
        SDL_AddEventWatch(&GameMainLauncherScript, &shot);
        yv::os::RegisterWindowProcedure(GameMainScreenshotWindowId, &GameMainTakeScreenshot, &shot);

        GameMain game(&ash::testing::TestModule(), nullptr);
        const bool started = game.Start("");
        SDL_DelEventWatch(&GameMainLauncherScript, &shot);
        yv::os::UnregisterWindowProcedure(GameMainScreenshotWindowId);
        if (!started) {
            return int{StepStarted};
        }
        yv::IYvGameWindow* window = yv::GetGameWindow();
        auto* sdlWindow = window != nullptr ? static_cast<SDL_Window*>(window->GetHandle()) : nullptr;
        if (sdlWindow == nullptr) {
            return int{StepWindow};
        }
        if ((SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_SHOWN) == 0 || !window->IsVisible()) {
            return int{StepShown};
        }
        if (game.Run(3) != 3) {
            return int{StepFrames};
        }
        game.Stop();
        return shot.saved ? 0 : int{StepScreenshot};
    });
    EXPECT_EQ(result, 0) << ReadFile(home.LogPath());

    // The launcher's picture: 800 x 500 pixels at 96 dots per inch, at least that at more.
    const std::string png = ReadFile(path);
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    EXPECT_GE(static_cast<uint8_t>(png[18]) << 8 | static_cast<uint8_t>(png[19]), 800);
    EXPECT_GE(static_cast<uint8_t>(png[22]) << 8 | static_cast<uint8_t>(png[23]), 500);
}

} // namespace

namespace {

// Vertical sync is what makes a frame wait: without it frames run back to back (the benchmark measures the
// frame's work), with it the wait is the display's interval.
TEST(GameMainTest, FramesWaitForTheDisplayIntervalOnlyWithVerticalSync) {
    struct Case {
        bool vsync;
        uint32_t refreshRate;
        bool half;
        int64_t micros;
    };
    const Case cases[] = {
        {false, 60, false, 0},   {false, 144, true, 0},   {true, 60, false, 16667}, {true, 144, false, 6944},
        {true, 0, false, 16667}, {true, 60, true, 33333}, {true, 1, true, 1000000},
    };
    for (const Case& c : cases) {
        yv::DisplaySettings settings;
        settings.VSync = c.vsync;
        settings.RefreshRate = c.refreshRate;
        settings.ForceHalfRefreshRate = c.half;
        EXPECT_EQ(GameMain::VerticalSyncInterval(settings).count(), c.micros)
            << c.vsync << " " << c.refreshRate << " " << c.half;
    }
}

} // namespace
