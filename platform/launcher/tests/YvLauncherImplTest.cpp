#include "platform/launcher/YvLauncherImpl.h"

#include "platform/app/YvComponentTable.h"
#include "platform/launcher/IYvConfigDialog.h"
#include "platform/launcher/tests/OffscreenSdlEvents.h"
#include "platform/settings/YvSettingsImpl.h"
#include "testing/PlatformHome.h"
#include "testing/RecordingLog.h"
#include "testing/ScopedEnv.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace yv {
namespace {

using ash::testing::PlatformHome;
using ash::testing::RecordingLog;
using ash::testing::ScopedEnv;

// The game's side: builds the menu the game builds and acts on the entries as the game does.
class LauncherTestGame : public Launcher::GameInterface {
public:
    explicit LauncherTestGame(IYvLauncher& launcher) : m_launcher(launcher) {}

    void PopulateMenu() override {
        ++populated;
        m_launcher.AddMenuItem(0, L"Play");
        m_launcher.AddMenuItem(1, L"Options");
        m_launcher.AddMenuGap(10);
        m_launcher.AddMenuItem(6, L"Soundtrack");
        m_launcher.AddMenuItem(7, L"Wallpaper");
        m_launcher.AddMenuGap(10);
        int x = 0;
        int y = 0;
        m_launcher.GetMenuOrigin(&x, &y);
        m_launcher.SetMenuOrigin(x, y - (2 * 20 + 10));
        m_launcher.AddMenuItem(2, L"Site");
        m_launcher.AddMenuItem(3, L"Social");
        m_launcher.AddMenuItem(4, L"Videos");
        m_launcher.AddMenuItem(5, L"Support");
        m_launcher.AddMenuGap(10);
        m_launcher.AddMenuItem(8, L"Quit");
    }

    void OnMenuItem(int id) override {
        chosen.push_back(id);
        switch (id) {
        case 0:
            m_launcher.SetLauncherResult(Launcher::ResultPlay);
            break;
        case 1:
            m_launcher.OpenOptionsDialog();
            break;
        case 6:
            opened.push_back(m_launcher.OpenShellTarget(L"C:\\Game\\Content\\OST"));
            break;
        case 8:
            m_launcher.SetLauncherResult(Launcher::ResultQuit);
            break;
        default:
            break;
        }
    }

    int populated = 0;
    std::vector<int> chosen;
    std::vector<bool> opened;

private:
    IYvLauncher& m_launcher;
};

// A resource loader that hands out a plain picture of the given size (or none).
class LauncherTestResources : public IYvResourceLoader {
public:
    LauncherTestResources(int width, int height) : m_width(width), m_height(height) {}

    void RegisterGameInterface(ResourceLoader::GameInterface*) override {}
    bool HasGameResource(const char*) override { return false; }
    PictureHandle LoadImage(const char* name, os::PictureType, int, int, uint32_t) override {
        return LoadBitmap(name);
    }
    PictureHandle LoadBitmap(const char* name) override {
        requested.push_back(name);
        if (m_width <= 0) {
            return nullptr;
        }
        auto* picture = new os::Picture;
        picture->width = m_width;
        picture->height = m_height;
        picture->pixels.assign(static_cast<size_t>(m_width) * m_height, 0x00203040u);
        return picture;
    }
    PictureHandle LoadIcon(const char*) override { return nullptr; }
    PictureHandle LoadCursor(const char*) override { return nullptr; }

    void SetSize(int width, int height) {
        m_width = width;
        m_height = height;
    }

    std::vector<std::string> requested;

private:
    int m_width;
    int m_height;
};

class LauncherTestSettings : public YvSettingsImpl {
public:
    bool WriteDisplaySettings(const DisplaySettings& settings, bool) override {
        written.push_back(settings.WindowWidth);
        return true;
    }
    std::vector<uint32_t> written;
};

// Every character 10 pixels wide, every line 16 high.
void LauncherTestMeasure(const WString& text, int* width, int* height) {
    *width = static_cast<int>(text.size()) * 10;
    *height = 16;
}

class LauncherTestFixture : public ::testing::Test {
protected:
    void SetUp() override {
        m_table.log = &m_log;
        m_table.settings = &m_settings;
        detail::g_componentTable = &m_table;
        m_launcher.SetGameInterface(&m_game);
        m_launcher.SetShellOpener([this](const WString& target) {
            m_targets.push_back(WideToUtf8(target).c_str());
            return true;
        });
    }
    void TearDown() override { detail::g_componentTable = nullptr; }

    // Fills and lays out the menu as opening the window does, without a window.
    void PrepareMenu() {
        m_game.PopulateMenu();
        m_launcher.LayoutMenu(96, 96, LauncherTestMeasure);
    }
    bool Logged(const std::string& tag, const std::string& text) const {
        for (const RecordingLog::Line& line : m_log.Lines()) {
            if (line.tag == tag && line.text == text) {
                return true;
            }
        }
        return false;
    }

    PlatformHome m_home;
    RecordingLog m_log;
    LauncherTestSettings m_settings;
    detail::ComponentTable m_table{};
    LauncherTestResources m_resources{800, 450};
    YvLauncherImpl m_launcher{&m_resources};
    LauncherTestGame m_game{m_launcher};
    std::vector<std::string> m_targets;
};

class YvLauncherImplTest : public LauncherTestFixture {
protected:
    int RunScripted(std::vector<SDL_Event> script) {
        // Answers the launcher as a user would, through SDL's event queue: once the launcher window is
        // shown, the scripted events are pushed addressed to it.
        offscreen_sdl::OffscreenVideo video;
        SDL_AddEventWatch(&offscreen_sdl::PushScriptWhenShown, &script);
        DisplaySettings settings;
        const int result = m_launcher.RunLauncher(&settings);
        SDL_DelEventWatch(&offscreen_sdl::PushScriptWhenShown, &script);
        return result;
    }

    // A point a few pixels inside Play, which starts at the menu origin the game set (32, 185).
    static SDL_Point InsidePlay() {
        EXPECT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        float hdpi = 96.0f;
        float vdpi = 96.0f;
        if (SDL_GetDisplayDPI(0, nullptr, &hdpi, &vdpi) != 0 || hdpi <= 0.0f || vdpi <= 0.0f) {
            hdpi = 96.0f;
            vdpi = 96.0f;
        }
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return SDL_Point{32 * static_cast<int>(hdpi + 0.5f) / 96 + 3,
                         185 * static_cast<int>(vdpi + 0.5f) / 96 + 3};
    }
};

TEST_F(YvLauncherImplTest, WithoutGameInterfaceReturnsOneAndLogs) {
    m_launcher.SetGameInterface(nullptr);
    DisplaySettings settings;
    EXPECT_EQ(m_launcher.RunLauncher(&settings), Launcher::ResultNoGameInterface);
    EXPECT_TRUE(Logged("Launcher", "Missing game interface for launcher."));
    EXPECT_TRUE(m_resources.requested.empty());
}

TEST_F(YvLauncherImplTest, KeyboardMovesThroughTheMenuAndEnterRunsTheSelectedEntry) {
    PrepareMenu();
    m_launcher.HandleKey(LauncherKey::Up); // Play wraps to Quit
    EXPECT_EQ(m_launcher.GetMenu().GetSelected(), 11);
    m_launcher.HandleKey(LauncherKey::Down); // and back to Play
    m_launcher.HandleKey(LauncherKey::Down);
    m_launcher.HandleKey(LauncherKey::Down); // past the gap onto the soundtrack
    m_launcher.HandleKey(LauncherKey::Other);
    m_launcher.HandleKey(LauncherKey::Enter);
    EXPECT_EQ(m_game.chosen, std::vector<int>{6});
    EXPECT_EQ(m_targets, std::vector<std::string>{"C:\\Game\\Content\\OST"});
    EXPECT_EQ(m_game.opened, std::vector<bool>{true});
    EXPECT_EQ(m_launcher.GetResult(), Launcher::ResultNoGameInterface); // still open

    m_launcher.HandleKey(LauncherKey::Escape);
    EXPECT_EQ(m_launcher.GetResult(), Launcher::ResultQuit);
}

TEST_F(YvLauncherImplTest, MouseSelectsByHitAndClickRunsTheEntry) {
    PrepareMenu();
    // The game moved the origin up by 50: Play at (32, 185), 40 by 16.
    m_launcher.HandleMouseMove(33, 190);
    EXPECT_EQ(m_launcher.GetMenu().GetSelected(), 0);
    m_launcher.HandleMouseMove(33, 204); // Options: 185 + 16 + 3
    EXPECT_EQ(m_launcher.GetMenu().GetSelected(), 1);
    m_launcher.HandleMouseMove(33, 225);  // inside the gap after Options
    m_launcher.HandleMouseMove(500, 190); // beside the entries
    EXPECT_EQ(m_launcher.GetMenu().GetSelected(), 1);
    m_launcher.HandleMouseUp(500, 190);
    EXPECT_TRUE(m_game.chosen.empty());

    const LauncherRect quit = m_launcher.GetMenu().GetEntry(11).rect;
    m_launcher.HandleMouseUp(quit.left, quit.top);
    EXPECT_EQ(m_launcher.GetMenu().GetSelected(), 11);
    EXPECT_EQ(m_game.chosen, std::vector<int>{8});
    EXPECT_EQ(m_launcher.GetResult(), Launcher::ResultQuit);
}

TEST_F(YvLauncherImplTest, LayoutScalesWithDotsPerInch) {
    m_game.PopulateMenu();
    m_launcher.LayoutMenu(96, 96, LauncherTestMeasure);
    const LauncherMenu at96 = m_launcher.GetMenu();
    m_launcher.LayoutMenu(144, 144, [](const WString& text, int* width, int* height) {
        *width = static_cast<int>(text.size()) * 15;
        *height = 24;
    });
    const LauncherMenu& at144 = m_launcher.GetMenu();
    EXPECT_EQ(at144.GetEntry(0).rect.left, at96.GetEntry(0).rect.left * 3 / 2);
    EXPECT_EQ(at144.GetEntry(0).rect.top, at96.GetEntry(0).rect.top * 3 / 2);
    EXPECT_EQ(at144.GetEntry(0).rect.right, at96.GetEntry(0).rect.right * 3 / 2);
    // Further down only the spacing's rounding (4 for 4.5 pixels) separates the two, gaps included.
    for (int i : {3, 6, 11}) {
        const int entriesAbove = i;
        EXPECT_NEAR(at144.GetEntry(i).rect.top, at96.GetEntry(i).rect.top * 3 / 2, entriesAbove) << i;
        EXPECT_LE(at144.GetEntry(i).rect.top, at96.GetEntry(i).rect.top * 3 / 2) << i;
    }
}

TEST_F(YvLauncherImplTest, OptionsSaveTheRecordOnlyWhenConfirmed) {
    DisplaySettings settings;
    settings.WindowWidth = 1280;
    bool confirm = false;
    std::vector<void*> owners;
    m_launcher.SetOptionsDialog([&](DisplaySettings& edited, void* owner) {
        owners.push_back(owner);
        edited.WindowWidth = 1920;
        return confirm;
    });
    // Without a run there is no record to edit.
    m_launcher.OpenOptionsDialog();
    EXPECT_TRUE(owners.empty());

    m_resources.SetSize(0, 0); // the run fails right after keeping the record
    EXPECT_EQ(m_launcher.RunLauncher(&settings), Launcher::ResultQuit);
    EXPECT_TRUE(Logged("Launcher",
                       "Could not load background image, ensure file is A0R8G8B8 without color space info."));

    m_launcher.OpenOptionsDialog();
    EXPECT_TRUE(m_settings.written.empty());
    confirm = true;
    m_launcher.OpenOptionsDialog();
    EXPECT_EQ(owners.size(), 2u);
    EXPECT_EQ(settings.WindowWidth, 1920u);
    EXPECT_EQ(m_settings.written, std::vector<uint32_t>{1920u});
}

// The options dialog component as the launcher's default dialog sees it.
class LauncherTestConfigDialog : public IYvConfigDialog {
public:
    bool ShowDialog(DisplaySettings& record, void* owner) override {
        owners.push_back(owner);
        record.WindowWidth = 2048;
        return confirm;
    }
    bool confirm = true;
    std::vector<void*> owners;
};

TEST_F(YvLauncherImplTest, OptionsOpenTheOptionsDialogComponentByDefault) {
    LauncherTestConfigDialog dialog;
    DisplaySettings settings;
    m_resources.SetSize(0, 0); // the run fails right after keeping the record
    EXPECT_EQ(m_launcher.RunLauncher(&settings), Launcher::ResultQuit);

    // Without the component nothing is shown or saved.
    m_launcher.OpenOptionsDialog();
    EXPECT_TRUE(m_settings.written.empty());

    m_table.configDialog = &dialog;
    m_launcher.OpenOptionsDialog();
    EXPECT_EQ(dialog.owners, std::vector<void*>{nullptr}); // the launcher window is closed again
    EXPECT_EQ(m_settings.written, std::vector<uint32_t>{2048u});
    dialog.confirm = false;
    m_launcher.OpenOptionsDialog();
    EXPECT_EQ(m_settings.written.size(), 1u);
    m_table.configDialog = nullptr;
}

TEST_F(YvLauncherImplTest, ClickingPlayEndsWithPlay) {
    ScopedEnv driver("SDL_VIDEODRIVER", "offscreen");
    const SDL_Point point = InsidePlay();
    // The launcher acts on the button coming up: no press before it.
    const SDL_Event motion = offscreen_sdl::PointerMove(point.x, point.y);
    const SDL_Event up = offscreen_sdl::LeftButton(false, point.x, point.y);
    SDL_Event quit{}; // ends the run should the click miss
    quit.type = SDL_QUIT;

    EXPECT_EQ(RunScripted({motion, up, quit}), Launcher::ResultPlay);
    EXPECT_EQ(m_game.populated, 1);
    EXPECT_EQ(m_game.chosen, std::vector<int>{0});
    EXPECT_EQ(m_resources.requested, std::vector<std::string>{"Launcher_Bitmap_Background"});
    EXPECT_EQ(m_launcher.GetLauncherWindow(), nullptr); // closed again
}

TEST_F(YvLauncherImplTest, EscapeAndClosingEndWithQuit) {
    EXPECT_EQ(RunScripted({offscreen_sdl::KeyDown(SDLK_ESCAPE)}), Launcher::ResultQuit);

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    EXPECT_EQ(RunScripted({quit}), Launcher::ResultQuit);
    EXPECT_TRUE(m_game.chosen.empty());
    EXPECT_EQ(m_game.populated, 2); // each run fills the menu afresh
    EXPECT_EQ(m_launcher.GetMenu().GetCount(), 12);
}

} // namespace
} // namespace yv
