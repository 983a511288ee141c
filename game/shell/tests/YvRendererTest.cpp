#include "game/shell/YvRenderer.h"

#include "engine/render/PCDeviceManager.h"
#include "engine/stream/PauseManager.h"
#include "game/shell/PCGameShell.h"
#include "platform/app/YvAppImpl.h"
#include "platform/app/YvComponentTable.h"
#include "platform/app/YvGameStateImpl.h"
#include "platform/app/YvResourceLoaderImpl.h"
#include "platform/graphics/YvAnselImpl.h"
#include "platform/graphics/YvD3DImpl.h"
#include "platform/graphics/YvSwapChainImpl.h"
#include "platform/settings/YvSettingsImpl.h"
#include "platform/window/YvGameWindowImpl.h"
#include "testing/RecordingLog.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class RendererTestAnsel : public yv::YvAnselImpl {
public:
    bool IsCaptureActive() const override { return capturing; }
    bool capturing = false;
};

// The stored display settings are a record in memory; presets are the store's own.
class RendererTestSettings : public yv::YvSettingsImpl {
public:
    bool ReadDisplaySettings(yv::DisplaySettings& settings, bool headMounted) override {
        EXPECT_FALSE(headMounted);
        for (const auto& [name, value] : storedUInts) {
            if (name == "FullscreenWidth") {
                settings.FullscreenWidth = value;
            }
        }
        return storedUInts.size() == 1;
    }
    bool WriteDisplaySettings(const yv::DisplaySettings& settings, bool headMounted) override {
        EXPECT_FALSE(headMounted);
        written.push_back(settings);
        return true;
    }
    std::vector<std::pair<std::string, uint32_t>> storedUInts;
    std::vector<yv::DisplaySettings> written;
};

class RendererTestApp : public yv::YvAppImpl {
public:
    void RequestQuit() override { ++quits; }
    const yv::DisplaySettings& GetDisplaySettings() const override { return display; }
    int quits = 0;
    yv::DisplaySettings display;
};

// The swap chain's size, the Direct3D service's API and the game window's handle are set by the test.
class RendererTestSwapChain : public yv::YvSwapChainImpl {
public:
    yv::SwapChainDescription GetDescription() const override { return description; }
    yv::SwapChainDescription description;
};

class RendererTestD3D : public yv::YvD3DImpl {
public:
    uint32_t GetApi() const override { return api; }
    uint32_t api = 2;
};

class RendererTestWindow : public yv::YvGameWindowImpl {
public:
    RendererTestWindow() : yv::YvGameWindowImpl(nullptr) {}
    void* GetHandle() const override { return handle; }
    void* handle = nullptr;
};

class YvRendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_table.log = &m_log;
        m_table.resourceLoader = &m_loader;
        m_table.gameState = &m_gameState;
        m_table.ansel = &m_ansel;
        m_table.settings = &m_settings;
        m_table.swapChain = &m_swapChain;
        m_table.d3d = &m_d3d;
        m_table.gameWindow = &m_window;
        yv::detail::g_componentTable = &m_table;
        qel::GetPauseManager()->Reset();
    }
    void TearDown() override {
        qel::DestroyPCDeviceManager();
        qel::GetPauseManager()->Reset();
        yv::detail::g_componentTable = nullptr;
    }

    // The notification display's side of the quit question: the open questions and their answers.
    void ConnectQuitQuestion() {
        YvRenderer::QuitQuestionServices services;
        services.showQuestion = [this](const char* text, YvRenderer::QuitAnswer answer) {
            m_questions.push_back(text);
            m_answer = std::move(answer);
            m_shown = static_cast<int32_t>(m_questions.size()) + 100;
            return m_shown;
        };
        services.isQuestionShown = [this](int32_t id) { return id == m_shown; };
        services.localChallengeState = [this] { return m_challengeState; };
        m_renderer.SetQuitQuestionServices(std::move(services));
    }
    void Answer(int32_t answer) {
        m_shown = -1;
        m_answer(answer, 0);
    }

    std::vector<std::string> m_questions;
    YvRenderer::QuitAnswer m_answer;
    int32_t m_shown = -1;
    int32_t m_challengeState = 0;
    RendererTestSettings m_settings;

    ash::testing::RecordingLog m_log;
    yv::YvResourceLoaderImpl m_loader;
    yv::YvGameStateImpl m_gameState{&m_loader};
    RendererTestAnsel m_ansel;
    RendererTestSwapChain m_swapChain;
    RendererTestD3D m_d3d;
    RendererTestWindow m_window;
    yv::detail::ComponentTable m_table{};
    YvRenderer m_renderer;
};

TEST_F(YvRendererTest, InitialisingAddsTheGamesPlatformStates) {
    m_renderer.Initialize(nullptr);
    EXPECT_TRUE(m_renderer.IsInitialized());
    struct Case {
        const char* name;
        uint64_t priority;
        int32_t visibility;
        int32_t clip;
        const char* cursor;
        const char* scheme;
        const char* actionSet;
        uint64_t maximum;
    };
    const Case cases[] = {
        {"Game", 11, 2, 1, "", "InGameScheme", "Set_InGame", 1024},
        {"Menu", 20, 1, 2, "Game_Cursor_Arrow", "MenuScheme", "Set_Menus", 1024},
        {"Notification", 21, 1, 2, "Game_Cursor_Arrow", "MenuScheme", "Set_Menus", 1024},
        {"Menu_Hover", 22, 0, 0, "Game_Cursor_Hand", "", "", 1024},
        {"RotateViewer", 23, 2, 1, "", "", "", 1024},
        {"PhotoMode", 24, 0, 0, "", "", "Set_PhotoMode", 1024},
        {"Loading", 50, 2, 1, "", "LoadingScheme", "", 1},
        {"LoadingNotification", 600, 1, 2, "Game_Cursor_Arrow", "", "", 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const yv::PlatformStateDesc* state = m_gameState.FindState(c.name);
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->priority, c.priority);
        EXPECT_EQ(state->cursorVisibility, c.visibility);
        EXPECT_EQ(state->cursorClip, c.clip);
        EXPECT_STREQ(state->cursorName, c.cursor);
        EXPECT_STREQ(state->lightingScheme, c.scheme);
        EXPECT_STREQ(state->actionSet, c.actionSet);
        EXPECT_EQ(state->maximum, c.maximum);
    }
}

TEST_F(YvRendererTest, TheQuitQuestionIsAskedOncePausesTheGameAndAYesClosesTheWindow) {
    RendererTestApp app;
    m_table.app = &app;
    m_renderer.Initialize(nullptr);
    ConnectQuitQuestion();
    int fallback = 0;
    m_renderer.SetQuitConfirmation([&fallback] { ++fallback; });

    // While a chosen challenge barrow loads, closing does nothing.
    m_challengeState = YvRenderer::ChallengeStateStarting;
    m_renderer.OnCloseRequested(0, 0, 0);
    EXPECT_TRUE(m_questions.empty());
    EXPECT_FALSE(qel::GetPauseManager()->HasPauseRequests());

    // However often the window is closed, the open question is asked once.
    m_challengeState = 0;
    m_renderer.OnCloseRequested(0, 0, 0);
    m_renderer.OnCloseRequested(0, 0, 0);
    ASSERT_EQ(m_questions.size(), 1u);
    EXPECT_EQ(m_questions[0], ""); // no table loaded: the empty missing text of "MainMenu_QuitToWindows"
    EXPECT_EQ(m_renderer.GetQuitQuestionId(), 101);
    qel::GetPauseManager()->Update();
    EXPECT_TRUE(qel::GetPauseManager()->IsPaused());

    // No resumes the game and keeps it running.
    Answer(0);
    qel::GetPauseManager()->Update();
    EXPECT_FALSE(qel::GetPauseManager()->IsPaused());
    EXPECT_EQ(m_renderer.GetQuitQuestionId(), YvRenderer::NoQuitQuestion);
    EXPECT_EQ(app.quits, 0);

    // A question closed by other means is forgotten at the next request; yes closes the window.
    m_renderer.OnCloseRequested(0, 0, 0);
    m_shown = -1;
    m_renderer.OnCloseRequested(0, 0, 0);
    ASSERT_EQ(m_questions.size(), 3u);
    Answer(1);
    EXPECT_EQ(app.quits, 1);
    EXPECT_EQ(fallback, 0);
    m_table.app = nullptr;
}

TEST_F(YvRendererTest, CloseRequestsGoToTheQuitConfirmationExceptDuringAPhotoCapture) {
    int asked = 0;
    m_renderer.SetQuitConfirmation([&asked] { ++asked; });
    m_renderer.OnCloseRequested(0, 0, 0);
    m_ansel.capturing = true;
    m_renderer.OnCloseRequested(0, 0, 0);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(m_renderer.GetCloseState(), 2); // the request is dropped: the confirmation decides
}

TEST_F(YvRendererTest, FeatureKindsZeroToThreeAreSupported) {
    for (int32_t kind : {-1, 0, 1, 2, 3, 4, 100}) {
        EXPECT_EQ(m_renderer.IsFeatureSupported(kind), kind >= 0 && kind <= 3) << kind;
    }
}

TEST_F(YvRendererTest, WeakAdaptersGetTheLightDefaults) {
    struct Case {
        const char* name;
        bool readable;
        YvRenderer::AdapterIds ids;
        bool light;
    };
    const Case cases[] = {
        {"intel", true, {0x8086, 0x1234, 0x1}, true},
        {"listed nvidia", true, {0x10DE, 0x134B, 0x81414}, true},
        {"nvidia, other subsystem", true, {0x10DE, 0x134B, 0x81415}, false},
        {"nvidia, other device", true, {0x10DE, 0x1B80, 0x81414}, false},
        {"amd", true, {0x1002, 0x134B, 0x81414}, false},
        {"unreadable intel", false, {0x8086, 0, 0}, false},
    };
    yv::DisplaySettings defaults;
    yv::MakeDefaultDisplaySettings(defaults);
    yv::DisplaySettings light = defaults;
    m_settings.ApplyPreset(0, light);
    light.EnableDX12 = false;
    light.FullscreenWidth = 1280;
    light.FullscreenHeight = 720;
    ASSERT_TRUE(light != defaults);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_renderer.SetAdapterQuery([&c](uint32_t monitor, YvRenderer::AdapterIds& out) {
            EXPECT_EQ(monitor, 1u);
            out = c.ids;
            return c.readable;
        });
        yv::DisplaySettings settings = defaults;
        settings.Monitor = 1;
        m_renderer.GetFirstRunDisplaySettings(settings);
        yv::DisplaySettings expected = c.light ? light : defaults;
        expected.Monitor = 1;
        EXPECT_TRUE(settings == expected);
    }
}

// The first start on an Intel adapter stores the light defaults, under what the store already holds.
TEST_F(YvRendererTest, InitialisingStoresEveryDisplaySettingOverTheRecommendedDefaults) {
    m_renderer.SetAdapterQuery([](uint32_t, YvRenderer::AdapterIds& out) {
        out.vendorId = 0x8086;
        return true;
    });
    m_settings.storedUInts = {{"FullscreenWidth", 2560}};
    m_renderer.Initialize(nullptr);
    ASSERT_EQ(m_settings.written.size(), 1u);
    const yv::DisplaySettings& stored = m_settings.written[0];
    EXPECT_EQ(stored.FullscreenWidth, 2560u);
    EXPECT_EQ(stored.FullscreenHeight, 720u);
    EXPECT_FALSE(stored.EnableDX12);
}

// The quality options: one value v written to every option at once. Out-of-range values keep preset 6's
// value, not what the block held before.
TEST_F(YvRendererTest, QualityOptionsConvertIntoTheQualityBlockOverPreset6) {
    struct Case {
        uint32_t v;
        int32_t shadowMode;
        int32_t shadowLevel;
        int32_t textureFilter;
        int32_t antiAliasing;
        int32_t depthOfField;
        int32_t textureLevel;
        bool highLod;
        int32_t hairMode;
    };
    const Case cases[] = {
        {0, 0, 0, 2, 0, 0, 2, false, 1},          {1, 1, 0, 4, 1, 1, 1, false, 2},
        {2, 2, 1, 6, 2, 2, 0, false, 2},          {3, 2, 2, 10, 3, 1, -1, true, 2},
        {4, 2, 2, 18, 4, 1, -2, true, 2},         {5, 2, 1, 6, 1, 1, -3, true, 2},
        {0xFFFFFFFFu, 2, 1, 6, 1, 1, 3, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        yv::DisplaySettings display;
        display.ShadowQuality = c.v;
        display.TextureFiltering = c.v;
        display.AA = c.v;
        display.DOFQuality = c.v;
        display.TextureQuality = c.v;
        display.LevelOfDetail = c.v;
        display.TressFX = c.v;
        qel::PCRenderSettings render;
        render.quality = {99, 99, 99, false, false, false, 99, 99, 99, 99, 99, 99, false, false, false};
        ConvertDisplaySettings(display, render);
        const qel::PCRenderQualitySettings& q = render.quality;
        EXPECT_EQ(q.shadowMode, c.shadowMode);
        EXPECT_EQ(q.shadowLevel, c.shadowLevel);
        EXPECT_EQ(q.textureFilter, c.textureFilter);
        EXPECT_EQ(q.antiAliasing, c.antiAliasing);
        EXPECT_EQ(q.depthOfField, c.depthOfField);
        EXPECT_EQ(q.textureLevel, c.textureLevel);
        EXPECT_EQ(q.lodLevel1, static_cast<int32_t>(c.v));
        EXPECT_EQ(q.lodLevel2, static_cast<int32_t>(c.v));
        EXPECT_EQ(q.highLod, c.highLod);
        EXPECT_EQ(q.hairMode, c.hairMode);
        EXPECT_TRUE(q.postEffects) << "preset 6 switches the post effects on";
    }
    // The switches follow their options both ways.
    for (const bool on : {false, true}) {
        yv::DisplaySettings display;
        display.MotionBlur = on;
        display.Bloom = on;
        display.Tessellation = on;
        qel::PCRenderSettings render;
        ConvertDisplaySettings(display, render);
        EXPECT_EQ(render.motionBlur, on);
        EXPECT_EQ(render.quality.bloom1, on);
        EXPECT_EQ(render.quality.bloom2, on);
        EXPECT_EQ(render.quality.tessellation1, on);
        EXPECT_EQ(render.quality.tessellation2, on);
    }
}

TEST_F(YvRendererTest, SizeModeStereoHdrAndApiConvertAndOtherFieldsKeepTheirValues) {
    yv::DisplaySettings display;
    display.Fullscreen = true;
    display.ExclusiveFullscreen = true;
    display.RefreshRate = 300; // only the low byte is kept
    display.VSync = true;
    display.Stereoscopic3DMode = 2;
    display.StereoSeparation = 0.25f;
    display.HDR = true;
    display.HDRScale = 1.5f;
    display.HDRContrast = 0.75f;
    m_swapChain.description.width = 2560;
    m_swapChain.description.height = 1080;
    m_d3d.api = 3;

    qel::PCRenderSettings render;
    render.benchmarkRun = true;
    render.calibrationC = 100.0f;
    render.adapter = 3;
    render.stereoPopOut = 2.0f;
    qel::PCRenderSettings expected = render;
    expected.width = 2560;
    expected.height = 1080;
    expected.aspectRatioMilli = 2370; // 2.3703704 x 1000, truncated
    expected.fullscreen = true;
    expected.exclusiveFullscreen = true;
    expected.refreshRate = 44;
    expected.vsync = 1;
    expected.stereoEnabled = true;
    expected.stereoMode = 2;
    expected.stereoSeparation = 0.25f;
    expected.hdr = 1;
    expected.hdrScale = 1.5f;
    expected.hdrContrast = 0.75f;
    expected.apiVersion = 12;
    expected.quality.shadowMode = 2; // the default shadow quality 2
    expected.quality.antiAliasing = 2;
    ConvertDisplaySettings(display, render);
    EXPECT_TRUE(render == expected);

    // Direct3D 11; a swap chain without a size leaves the size as it was.
    m_d3d.api = 2;
    m_swapChain.description = {};
    display.Stereoscopic3DMode = 0;
    ConvertDisplaySettings(display, render);
    EXPECT_EQ(render.apiVersion, 11);
    EXPECT_EQ(render.width, 2560);
    EXPECT_EQ(render.aspectRatioMilli, 2370u);
    EXPECT_FALSE(render.stereoEnabled);
    EXPECT_TRUE(render.benchmarkRun) << "the conversion never touches the benchmark request";
}

TEST_F(YvRendererTest, AppliedDisplaySettingsReachTheDeviceManagerOnlyWhenTheyChange) {
    int handle = 0;
    m_window.handle = &handle;
    m_swapChain.description.width = 1920;
    m_swapChain.description.height = 1080;
    yv::DisplaySettings display;
    display.VSync = true;

    // No device manager yet: nothing to apply, and the next call still counts as the first.
    m_renderer.OnDisplaySettingsApplied(display);
    qel::PCRenderSettings start;
    start.calibrationA = 0.5f;
    ASSERT_TRUE(qel::CreatePCRenderDevice(start, false, false));
    qel::PCDeviceManager* manager = qel::GetPCDeviceManager();
    EXPECT_EQ(manager->GetSettings().calibrationA, 0.5f) << "the manager starts with the shell's settings";
    m_renderer.OnDisplaySettingsApplied(display);
    EXPECT_EQ(manager->GetWindow(), &handle);
    EXPECT_EQ(manager->GetSettings().vsync, 1);
    EXPECT_EQ(manager->GetSettings().width, 1920);
    EXPECT_EQ(manager->GetSettings().calibrationA, 0.5f) << "fields the conversion does not set are kept";

    // A marker in the manager's settings shows whether they are applied again.
    qel::PCRenderSettings marked = manager->GetSettings();
    marked.vsync = 7;
    manager->ApplySettings(nullptr, marked);
    display.WindowLeft = 300;
    display.WindowTop = 200;
    display.NormalizedGammaDecodingPower = 0.6f;
    m_renderer.OnDisplaySettingsApplied(display);
    EXPECT_EQ(manager->GetSettings().vsync, 7) << "moving the window does not re-apply";

    display.VSync = false;
    m_renderer.OnDisplaySettingsApplied(display);
    EXPECT_EQ(manager->GetSettings().vsync, 0);
    EXPECT_EQ(manager->GetWindow(), &handle);
}

TEST_F(YvRendererTest, TheShellsRenderSettingsComeFromTheApplicationsDisplaySettings) {
    qel::PCGameShell shell;
    EXPECT_TRUE(shell.GetRenderSettings() == qel::PCRenderSettings{});
    EXPECT_FALSE(shell.GetRenderSettings().benchmarkRun);
    // Without an application the defaults stay.
    EXPECT_TRUE(shell.InitRenderSettings());
    EXPECT_TRUE(shell.GetRenderSettings() == qel::PCRenderSettings{});

    RendererTestApp app;
    app.display.ShadowQuality = 0;
    app.display.Fullscreen = false;
    m_table.app = &app;
    m_swapChain.description.width = 800;
    m_swapChain.description.height = 600;
    EXPECT_TRUE(shell.InitRenderSettings());
    qel::PCRenderSettings expected;
    ConvertDisplaySettings(app.display, expected);
    EXPECT_TRUE(shell.GetRenderSettings() == expected);
    EXPECT_EQ(shell.GetRenderSettings().width, 800);
    EXPECT_EQ(shell.GetRenderSettings().quality.shadowMode, 0);
    EXPECT_FALSE(shell.GetRenderSettings().benchmarkRun);
    m_table.app = nullptr;
}

} // namespace
