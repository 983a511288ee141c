#include "game/shell/YvRenderer.h"

#include "engine/stream/PauseManager.h"
#include "platform/app/YvAppImpl.h"
#include "platform/app/YvComponentTable.h"
#include "platform/app/YvGameStateImpl.h"
#include "platform/app/YvResourceLoaderImpl.h"
#include "platform/graphics/YvAnselImpl.h"
#include "platform/settings/YvSettingsImpl.h"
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
    int quits = 0;
};

class YvRendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_table.log = &m_log;
        m_table.resourceLoader = &m_loader;
        m_table.gameState = &m_gameState;
        m_table.ansel = &m_ansel;
        m_table.settings = &m_settings;
        yv::detail::g_componentTable = &m_table;
        qel::GetPauseManager()->Reset();
    }
    void TearDown() override {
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

} // namespace
