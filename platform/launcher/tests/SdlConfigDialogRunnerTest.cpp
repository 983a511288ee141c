#include "platform/launcher/SdlConfigDialogRunner.h"

#include "platform/launcher/YvLauncherImpl.h"
#include "platform/launcher/tests/ConfigDialogTestSupport.h"
#include "platform/launcher/tests/OffscreenSdlEvents.h"
#include "testing/ScopedEnv.h"
#include "testing/Xvfb.h"

#include <SDL2/SDL.h>
#include <imgui.h>
#include <vector>

namespace yv {
namespace {

using namespace config_test;
using ash::testing::ScopedEnv;
namespace C = ConfigControl;

using offscreen_sdl::KeyDown;
using offscreen_sdl::LeftClick;
using offscreen_sdl::OffscreenVideo;
using offscreen_sdl::PushScriptWhenShown;

class SdlConfigDialogRunnerTest : public ConfigDialogFixture {
protected:
    void SetUp() override {
        ConfigDialogFixture::SetUp();
        m_dialog.SetRunner(&m_sdl);
    }

    bool RunScripted(DisplaySettings& record, std::vector<SDL_Event> script) {
        OffscreenVideo video;
        EXPECT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        SDL_AddEventWatch(&PushScriptWhenShown, &script);
        const bool confirmed = m_dialog.ShowDialog(record, nullptr);
        SDL_DelEventWatch(&PushScriptWhenShown, &script);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        EXPECT_TRUE(script.empty()) << "the window was never shown";
        return confirmed;
    }

    SdlConfigDialogRunner m_sdl;
};

TEST_F(SdlConfigDialogRunnerTest, ClickingACheckBoxAndPressingReturnConfirmsTheChange) {
    // Inside the Fullscreen check box's square, at its place in the template.
    std::vector<SDL_Event> script = LeftClick(ConfigDialogUnitsX(132) + 6, ConfigDialogUnitsY(55) + 6);
    script.push_back(KeyDown(SDLK_RETURN));
    DisplaySettings record = m_record;
    EXPECT_TRUE(RunScripted(record, script));
    EXPECT_EQ(ChangedFields(m_record, record), std::vector<std::string>{"Fullscreen"});
    EXPECT_FALSE(record.Fullscreen);
    EXPECT_EQ(m_dialog.GetWindow(), nullptr); // closed again
}

TEST_F(SdlConfigDialogRunnerTest, SliderStepsBesideTheThumbDragsItAndTakesKeys) {
    // The resolution-scale slider; its channel runs 8 pixels inside the control at either end.
    const int left = ConfigDialogUnitsX(124) + 8;
    const int span = ConfigDialogUnitsX(130) - 16;
    const int middle = ConfigDialogUnitsY(238) + ConfigDialogUnitsY(24) / 2;
    const auto at = [left, span](int position) { return left + span * position / 100; };
    std::vector<SDL_Event> script = LeftClick(at(40), middle); // beside the thumb at 100: one page, 950
    // The thumb now sits at (950 - 200) / 8 = 93: dragged to 7 and released there gives 256, kept as 250.
    std::vector<SDL_Event> drag = LeftClick(at(93), middle);
    drag.insert(drag.begin() + 2, drag[0]);
    drag[2].motion.x = at(7);
    drag[3].button.x = at(7);
    script.insert(script.end(), drag.begin(), drag.end());
    script.push_back(KeyDown(SDLK_RIGHT)); // one line: 300
    script.push_back(KeyDown(SDLK_END));   // one step, not the end: 350
    script.push_back(KeyDown(SDLK_RETURN));
    DisplaySettings record = m_record;
    EXPECT_TRUE(RunScripted(record, script));
    EXPECT_EQ(record.ResolutionModifier, 350u);
    EXPECT_EQ(ChangedFields(m_record, record), std::vector<std::string>{"ResolutionModifier"});
}

TEST_F(SdlConfigDialogRunnerTest, PickingAListEntryFromItsDropDown) {
    // The vertical-sync list: a press opens its drop-down below it, whose entries follow one another a
    // text line and an item gap apart after the drop-down's padding; the third is "Half".
    const int x = ConfigDialogUnitsX(132) + 40;
    const int top = ConfigDialogUnitsY(286);
    const int frameHeight = 13 + 2 * 3;
    std::vector<SDL_Event> script = LeftClick(x, top + frameHeight / 2);
    const std::vector<SDL_Event> entry = LeftClick(x, top + frameHeight + 8 + 2 * 17 + 6);
    script.insert(script.end(), entry.begin(), entry.end());
    script.push_back(KeyDown(SDLK_RETURN));
    DisplaySettings record = m_record;
    EXPECT_TRUE(RunScripted(record, script));
    EXPECT_EQ(ChangedFields(m_record, record), (std::vector<std::string>{"ForceHalfRefreshRate", "VSync"}));
}

TEST_F(SdlConfigDialogRunnerTest, EscapeTheCloseBoxAndQuittingCancel) {
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    for (const SDL_Event& ending : {KeyDown(SDLK_ESCAPE), close, quit}) {
        SCOPED_TRACE(ending.type);
        std::vector<SDL_Event> script = LeftClick(ConfigDialogUnitsX(132) + 6, ConfigDialogUnitsY(55) + 6);
        script.push_back(ending);
        DisplaySettings record = m_record;
        EXPECT_FALSE(RunScripted(record, script));
        EXPECT_TRUE(record == m_record);
    }
}

// The launcher's game side: Play and Options, Options opening the options dialog.
class ConfigLauncherGame : public Launcher::GameInterface {
public:
    explicit ConfigLauncherGame(IYvLauncher& launcher) : m_launcher(launcher) {}
    void PopulateMenu() override {
        m_launcher.AddMenuItem(0, L"Play");
        m_launcher.AddMenuItem(1, L"Options");
    }
    void OnMenuItem(int id) override {
        if (id == 1) {
            m_launcher.OpenOptionsDialog();
        }
    }

private:
    IYvLauncher& m_launcher;
};

// Per window shown, in order, the events addressed to it; the dialog's batch can end with events for the
// launcher (they wait in the queue until the dialog has closed).
struct ConfigLauncherScript {
    std::vector<std::vector<SDL_Event>> batches;
    std::vector<uint32_t> shown;
};

int ConfigLauncherPush(void* userData, SDL_Event* event) {
    if (event->type != SDL_WINDOWEVENT || event->window.event != SDL_WINDOWEVENT_SHOWN) {
        return 1;
    }
    auto* script = static_cast<ConfigLauncherScript*>(userData);
    script->shown.push_back(event->window.windowID);
    if (script->shown.size() > script->batches.size()) {
        return 1;
    }
    for (SDL_Event scripted : script->batches[script->shown.size() - 1]) {
        // Events scripted with window id 1 go to the first window (the launcher), the others to this one.
        const uint32_t target = scripted.key.windowID == 1 ? script->shown.front() : event->window.windowID;
        scripted.key.windowID = target; // every event kind used here keeps its window id at that place
        SDL_PushEvent(&scripted);
    }
    return 1;
}

TEST_F(SdlConfigDialogRunnerTest, LauncherOptionsEntryOpensTheDialogAndSavesWhatItConfirms) {
    OffscreenVideo video;
    m_settings.Initialize();
    YvLauncherImpl launcher(&m_resources); // its default options dialog is the component
    ConfigLauncherGame game(launcher);
    launcher.SetGameInterface(&game);

    SDL_Event toLauncher = KeyDown(SDLK_ESCAPE);
    toLauncher.key.windowID = 1;
    ConfigLauncherScript script;
    script.batches.push_back({KeyDown(SDLK_DOWN), KeyDown(SDLK_RETURN)});
    script.batches.push_back(LeftClick(ConfigDialogUnitsX(132) + 6, ConfigDialogUnitsY(55) + 6));
    script.batches.back().push_back(KeyDown(SDLK_RETURN));
    script.batches.back().push_back(toLauncher);

    DisplaySettings settings = m_record;
    SDL_AddEventWatch(&ConfigLauncherPush, &script);
    EXPECT_EQ(launcher.RunLauncher(&settings), Launcher::ResultQuit);
    SDL_DelEventWatch(&ConfigLauncherPush, &script);
    ASSERT_EQ(script.shown.size(), 2u);
    EXPECT_NE(script.shown[0], script.shown[1]);
    EXPECT_EQ(ChangedFields(m_record, settings), std::vector<std::string>{"Fullscreen"});

    // Saved: a fresh read of the settings store sees the change.
    YvSettingsImpl stored;
    stored.Initialize();
    DisplaySettings read = m_record;
    stored.ReadDisplaySettings(read, false);
    EXPECT_FALSE(read.Fullscreen);
}

// Reads the frame back as 8-bit RGBA.
std::vector<uint8_t> ConfigReadFrame(SDL_Renderer* renderer, int& width, int& height) {
    SDL_GetRendererOutputSize(renderer, &width, &height);
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4u);
    if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ABGR8888, pixels.data(), width * 4) != 0) {
        pixels.clear();
    }
    return pixels;
}

TEST_F(SdlConfigDialogRunnerTest, ScreenshotsOfBothPagesUnderAnXServer) {
    ash::testing::XvfbServer server(1280, 1024);
    if (!server.IsRunning()) {
        GTEST_SKIP() << "no X server: " << server.Error();
    }
    ScopedEnv driver("SDL_VIDEODRIVER", "x11");
    ScopedEnv renderer("SDL_RENDER_DRIVER", "software");
    ScopedEnv surface("SDL_FRAMEBUFFER_ACCELERATION", "0");
    m_texts.texts = {
        {"Launcher_Options_Title", "Options"},
        {"Launcher_Options_Ok", "OK"},
        {"Launcher_Options_Cancel", "Cancel"},
        {"Launcher_Options_Reset", "Reset"},
        {"SettingsCategory_Display", "Display"},
        {"SettingsCategory_Graphics", "Graphics"},
        {"PCDisplaySettings_Fullscreen_launcher", "Fullscreen"},
        {"PCDisplaySettings_ExclusiveFullscreen_launcher", "Exclusive fullscreen"},
        {"PCDisplaySettings_DirectX12_launcher", "DirectX 12"},
        {"PCDisplaySettings_HDR", "HDR"},
        {"PCDisplaySettings_HDR_Scaling_launcher", "HDR brightness"},
        {"PCDisplaySettings_Stereoscopic_launcher", "Stereoscopic 3D"},
        {"PCDisplaySettings_Monitor_launcher", "Display"},
        {"PCDisplaySettings_DisplayResolution_launcher", "Resolution"},
        {"PCDisplaySettings_DLSS", "DLSS"},
        {"PCDisplaySettings_ResolutionModifier_launcher", "Resolution scale"},
        {"PCDisplaySettings_CAS", "Sharpening"},
        {"PCDisplaySettings_RefreshRate_launcher", "Refresh rate"},
        {"PCDisplaySettings_VSync_launcher", "Vertical sync"},
        {"PCGraphicsSettings_SSAA_launcher", "Anti-aliasing"},
        {"PCDisplaySettings_Off", "Off"},
        {"PCGraphicsSettings_On", "On"},
        {"PCGraphicsSettings_Off", "Off"},
        {"PCGraphicsSettings_SMAA", "SMAA"},
        {"PCGraphicsSettings_TAA", "TAA"},
        {"PCGraphicsSettings_Preset_launcher", "Preset"},
        {"PCGraphicsSettings_High", "High"},
        {"PCGraphicsSettings_TextureQuality_launcher", "Texture quality"},
        {"PCGraphicsSettings_TextureFiltering_launcher", "Texture filtering"},
        {"PCGraphicsSettings_4xAnisotropic", "4x anisotropic"},
        {"PCGraphicsSettings_ShadowQuality_launcher", "Shadow quality"},
        {"PCGraphicsSettings_Normal", "Normal"},
        {"PCGraphicsSettings_RTShadows_launcher", "Ray-traced shadows"},
        {"PCGraphicsSettings_DepthOfField_launcher", "Depth of field"},
        {"PCGraphicsSettings_LevelOfDetail_launcher", "Level of detail"},
        {"PCGraphicsSettings_AO_launcher", "Ambient occlusion"},
        {"PCGraphicsSettings_BTAO", "BTAO"},
        {"PCGraphicsSettings_TressFX_launcher", "Hair"},
        {"optionsmenu_sscs_launcher", "Contact shadows"},
        {"PCGraphicsSettings_MotionBlur_launcher", "Motion blur"},
        {"PCGraphicsSettings_Bloom_launcher", "Bloom"},
        {"PCGraphicsSettings_ScreenSpaceReflections_launcher", "Screen-space reflections"},
        {"PCGraphicsSettings_LensFlares_launcher", "Lens flares"},
        {"PCGraphicsSettings_ScreenEffects_launcher", "Screen effects"},
        {"PCGraphicsSettings_VolumetricLighting_launcher", "Volumetric lighting"},
        {"PCGraphicsSettings_Tessellation_launcher", "Tessellation"},
    };

    struct Shot {
        std::vector<uint8_t> pixels;
        int width = 0;
        int height = 0;
    };
    Shot display;
    Shot graphics;
    int frames = 0;
    bool clickedTab = false;
    m_sdl.SetFrameHook([&](SDL_Window* window, SDL_Renderer* frameRenderer) {
        const ConfigDialogWindow& dialog = *m_dialog.GetWindow();
        ++frames;
        if (display.pixels.empty() && frames >= 2) {
            display.pixels = ConfigReadFrame(frameRenderer, display.width, display.height);
        }
        if (!display.pixels.empty() && !clickedTab) {
            // The Graphics tab follows the Display tab's header, as wide as its text and padding.
            clickedTab = true;
            const float first = ImGui::CalcTextSize(dialog.GetTabs()[0].c_str()).x +
                                2.0f * ImGui::GetStyle().FramePadding.x + 8.0f;
            for (SDL_Event event : LeftClick(ConfigDialogUnitsX(6) + static_cast<int>(first) + 12,
                                             ConfigDialogUnitsY(36) + 6)) {
                event.motion.windowID = SDL_GetWindowID(window); // where every mouse event keeps it
                SDL_PushEvent(&event);
            }
        }
        if (graphics.pixels.empty() && dialog.GetSelectedTab() == 1) {
            graphics.pixels = ConfigReadFrame(frameRenderer, graphics.width, graphics.height);
            SDL_Event escape = KeyDown(SDLK_ESCAPE);
            escape.key.windowID = SDL_GetWindowID(window);
            SDL_PushEvent(&escape);
        }
        if (frames > 200) { // ends the run should a click miss
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        }
    });
    DisplaySettings record = m_record;
    EXPECT_FALSE(m_dialog.ShowDialog(record, nullptr));

    ASSERT_FALSE(display.pixels.empty());
    ASSERT_FALSE(graphics.pixels.empty()) << "the Graphics tab was not chosen";
    const std::string folder = ash::testing::TestOutputFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(ash::testing::WritePng(folder + "options-dialog-display.png", display.width, display.height,
                                       display.pixels.data(), static_cast<size_t>(display.width) * 4u));
    EXPECT_TRUE(ash::testing::WritePng(folder + "options-dialog-graphics.png", graphics.width,
                                       graphics.height, graphics.pixels.data(),
                                       static_cast<size_t>(graphics.width) * 4u));

    // The window ends 10 pixels below Cancel; the header picture fills its top; the pages differ.
    EXPECT_EQ(display.height, ConfigDialogUnitsY(330) + ConfigDialogUnitsY(14) + 10);
    EXPECT_EQ(display.width, ConfigDialogUnitsX(401));
    const uint8_t* header = &display.pixels[(10u * static_cast<size_t>(display.width) + 10u) * 4u];
    EXPECT_EQ(header[0], 0x30);
    EXPECT_EQ(header[1], 0x50);
    EXPECT_EQ(header[2], 0x6C);
    EXPECT_NE(display.pixels, graphics.pixels);
}

} // namespace
} // namespace yv
