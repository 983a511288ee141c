#include "platform/app/YvGameStateImpl.h"

#include "platform/app/YvAppImpl.h"
#include "platform/app/YvComponentTable.h"
#include "platform/app/YvResourceLoaderImpl.h"
#include "platform/graphics/IYvRazerChroma.h"
#include "platform/input/YvInputImpl.h"
#include "platform/window/YvGameWindowImpl.h"
#include "testing/RecordingLog.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace yv {
namespace {

using ash::testing::RecordingLog;

// Records what the stack asks of the window, the lighting and the controllers; keeps a display count.
class RecordingOutlets : public GameStateOutlets {
public:
    void RefreshWindowCursor() override { ++refreshes; }
    void StartLightingScheme(const char* name) override { calls.push_back(std::string("start ") + name); }
    void StopLightingScheme(const char* name) override { calls.push_back(std::string("stop ") + name); }
    void ActivateActionSet(const char* name) override { calls.push_back(std::string("actions ") + name); }
    void SetWindowCursor(NativeWindow, PictureHandle cursor) override { cursors.push_back(cursor); }
    int ShowSystemCursor(bool show) override {
        displayCount += show ? 1 : -1;
        ++showCalls;
        return displayCount;
    }
    void ClipCursor(NativeWindow, bool clip) override { clipped = clip; }

    int refreshes = 0;
    std::vector<std::string> calls;
    std::vector<PictureHandle> cursors;
    int displayCount = 0;
    int showCalls = 0;
    bool clipped = false;
};

// A lighting service that records the schemes started and stopped on it.
class GameStateTestChroma : public IYvRazerChroma {
public:
    bool IsEnabled() const override { return true; }
    void StartScheme(const char* name) override { calls.push_back(std::string("start ") + name); }
    void StopScheme(const char* name) override { calls.push_back(std::string("stop ") + name); }
    void HandleNotification(void*, uint32_t, uint64_t, int64_t) override {}
    void Update(float) override {}
    std::vector<std::string> calls;
};

// An input service that records the action sets activated on it.
class GameStateTestInput : public YvInputImpl {
public:
    void ActivateActionSet(const char* name) override {
        YvInputImpl::ActivateActionSet(name);
        activated.push_back(name);
    }
    std::vector<std::string> activated;
};

// A game window that counts the focus updates asked of it.
class GameStateTestWindow : public YvGameWindowImpl {
public:
    using YvGameWindowImpl::YvGameWindowImpl;
    void PostFocusUpdate() override { ++focusUpdates; }
    int focusUpdates = 0;
};

class GameStateTestApp : public YvAppImpl {
public:
    const DisplaySettings& GetDisplaySettings() const override { return settings; }
    DisplaySettings settings;
};

class YvGameStateImplTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_table.log = &m_log;
        m_table.app = &m_app;
        detail::g_componentTable = &m_table;
        m_app.settings.Fullscreen = false;
        m_state.SetOutlets(&m_outlets);
        m_state.CreateDefaultStates();
    }
    void TearDown() override { detail::g_componentTable = nullptr; }

    NativeWindow Window() { return &m_windowStandIn; }

    RecordingLog m_log;
    GameStateTestApp m_app;
    detail::ComponentTable m_table{};
    YvResourceLoaderImpl m_loader;
    YvGameStateImpl m_state{&m_loader};
    RecordingOutlets m_outlets;
    int m_windowStandIn = 0;
};

TEST_F(YvGameStateImplTest, CountsStayWithinMinimumAndMaximum) {
    m_state.PushState("GamepadActive");
    m_state.PushState("GamepadActive");
    EXPECT_EQ(m_state.FindState("GamepadActive")->count, 1u) << "maximum 1";
    m_state.PopState("GamepadActive", false);
    EXPECT_FALSE(m_state.IsStateActive("GamepadActive"));
    EXPECT_EQ(m_outlets.refreshes, 2) << "one refresh when it became active, one when it became inactive";

    m_state.PopState("GamepadActive", false); // already 0: nothing, no refresh
    EXPECT_EQ(m_state.FindState("GamepadActive")->count, 0u);
    EXPECT_EQ(m_outlets.refreshes, 2);

    m_state.PushState("Native");
    m_state.PushState("Native");
    EXPECT_EQ(m_outlets.refreshes, 3) << "only the first push refreshes";

    PlatformStateDesc floor("Floor", 5);
    floor.minimum = 1;
    floor.count = 1;
    m_state.AddState(floor);
    m_state.PopState("Floor", false);
    EXPECT_TRUE(m_state.IsStateActive("Floor")) << "a pop never goes below the minimum";

    PlatformStateDesc clamped("Clamped", 5);
    clamped.count = 9;
    clamped.SetMaximum(3);
    EXPECT_EQ(clamped.count, 3u);
}

TEST_F(YvGameStateImplTest, UnknownNamesAreLoggedAndIgnored) {
    m_state.PushState("native");
    m_state.PopState("Menu", false);
    const std::vector<std::string> expected = {"Failed to push state named \"native\".",
                                               "Failed to pop state named \"Menu\"."};
    EXPECT_EQ(m_log.Texts("GameState"), expected);
    EXPECT_FALSE(m_state.HasState("native"));
    EXPECT_TRUE(m_state.HasState("CapturingInput"));
    EXPECT_EQ(m_outlets.refreshes, 0);
}

TEST_F(YvGameStateImplTest, HigherPriorityStatesDecideTheCursor) {
    m_state.Initialize();
    const PictureHandle native = m_state.FindState("Native")->cursor;
    ASSERT_NE(native, nullptr);

    m_state.PushState("CapturingInput");
    m_state.ApplyCursor(Window(), true);
    EXPECT_FALSE(m_state.IsCursorVisible());
    EXPECT_TRUE(m_state.IsCursorClipped());
    EXPECT_TRUE(m_outlets.clipped);
    EXPECT_EQ(m_outlets.displayCount, -1);

    m_state.PushState("Native");
    m_state.ApplyCursor(Window(), true);
    EXPECT_TRUE(m_state.IsCursorVisible());
    EXPECT_FALSE(m_state.IsCursorClipped());
    EXPECT_FALSE(m_outlets.clipped);
    EXPECT_EQ(m_state.GetCurrentCursor(), native);
    EXPECT_EQ(m_outlets.displayCount, 0);

    // A clipping state is clipped only while the window is active.
    m_state.PopState("Native", false);
    m_state.ApplyCursor(Window(), false);
    EXPECT_FALSE(m_state.IsCursorClipped());
    EXPECT_FALSE(m_outlets.clipped);
}

// The window's cursor is set, and the system cursor shown or hidden, only when they change.
TEST_F(YvGameStateImplTest, ApplyingAnUnchangedCursorTouchesNothing) {
    PlatformStateDesc hand("Menu", 500);
    hand.SetCursorName("Game_Cursor_Hand");
    m_state.AddState(hand);
    m_state.Initialize();
    const PictureHandle native = m_state.FindState("Native")->cursor;
    const PictureHandle menu = m_state.FindState("Menu")->cursor;
    ASSERT_NE(native, nullptr);
    ASSERT_NE(menu, nullptr);
    m_state.PushState("Native");
    m_state.ApplyCursor(Window(), true);
    m_state.ApplyCursor(Window(), true);
    EXPECT_EQ(m_outlets.cursors, (std::vector<PictureHandle>{native}));
    EXPECT_EQ(m_outlets.showCalls, 0); // visible before, visible now
    m_state.PopState("Native", false);
    m_state.PushState("Menu");
    m_state.ApplyCursor(Window(), true);
    m_state.ApplyCursor(Window(), false);
    EXPECT_EQ(m_outlets.cursors, (std::vector<PictureHandle>{native, menu}));
    EXPECT_EQ(m_outlets.showCalls, 0);
}

TEST_F(YvGameStateImplTest, ShowingTheCursorStepsTheDisplayCountBackToZero) {
    m_state.PushState("CapturingInput");
    m_outlets.displayCount = 3; // shown more often than hidden elsewhere
    m_state.ApplyCursor(Window(), true);
    EXPECT_EQ(m_outlets.displayCount, -1);
    EXPECT_EQ(m_outlets.showCalls, 4);
    m_outlets.displayCount = -5;
    m_state.PopState("CapturingInput", false);
    m_state.ApplyCursor(Window(), true);
    EXPECT_EQ(m_outlets.displayCount, 0);
    // Without a window nothing is changed; only the answers are remembered.
    const int calls = m_outlets.showCalls;
    m_state.PushState("CapturingInput");
    m_state.ApplyCursor(nullptr, true);
    EXPECT_EQ(m_outlets.showCalls, calls);
    EXPECT_FALSE(m_state.IsCursorVisible());
}

TEST_F(YvGameStateImplTest, WithoutStatesTheCursorIsClippedOnlyInExclusiveFullscreen) {
    YvGameStateImpl empty(&m_loader);
    RecordingOutlets outlets;
    empty.SetOutlets(&outlets);
    const struct {
        bool fullscreen, exclusive, active, clipped;
    } cases[] = {
        {true, true, true, true},   {true, true, false, false},  {true, false, true, false},
        {false, true, true, false}, {false, false, true, false},
    };
    for (const auto& c : cases) {
        m_app.settings.Fullscreen = c.fullscreen;
        m_app.settings.ExclusiveFullscreen = c.exclusive;
        empty.ApplyCursor(Window(), c.active);
        EXPECT_EQ(empty.IsCursorClipped(), c.clipped) << c.fullscreen << c.exclusive << c.active;
        EXPECT_EQ(outlets.clipped, c.clipped);
        EXPECT_TRUE(empty.IsCursorVisible());
    }
}

TEST_F(YvGameStateImplTest, InitializeSortsByPriorityLoadsCursorsOnce) {
    PlatformStateDesc menu("Menu", 500);
    menu.SetCursorName("Game_Cursor_Hand");
    m_state.AddState(menu);
    PlatformStateDesc loading("Loading", 100); // same priority as GamepadActive: stays after it
    m_state.AddState(loading);
    EXPECT_FALSE(m_state.IsInitialized());
    m_state.Initialize();
    m_state.Initialize();
    EXPECT_TRUE(m_state.IsInitialized());
    EXPECT_EQ(m_outlets.refreshes, 1);

    std::vector<std::string> order;
    for (const PlatformStateDesc& state : m_state.GetStates()) {
        order.push_back(state.name);
    }
    const std::vector<std::string> expected = {"GamepadActive", "Loading",        "SteamGamepadCursorActive",
                                               "Menu",          "CapturingInput", "Native"};
    EXPECT_EQ(order, expected);
    ASSERT_NE(m_state.FindState("Menu")->cursor, nullptr);
    EXPECT_EQ(m_state.FindState("Menu")->cursor->standardId, os::StandardHandCursor);
    EXPECT_EQ(m_state.FindState("Loading")->cursor, nullptr);
}

TEST_F(YvGameStateImplTest, UpdateSwitchesSchemesActionSetsFlagAndFadesTheFieldOfView) {
    PlatformStateDesc game("InGame", 200);
    game.SetLightingScheme("InGameScheme");
    game.SetActionSet("GameControls");
    game.flag = 1;
    m_state.AddState(game);
    PlatformStateDesc menu("Menu", 300);
    menu.SetLightingScheme("MenuScheme");
    menu.fieldOfView = 2;
    menu.flag = 2;
    m_state.AddState(menu);
    m_state.Initialize();
    m_app.settings.FOVCorrection = 1.5f;

    m_state.PushState("InGame");
    m_state.Update(0.1f);
    EXPECT_EQ(m_state.GetFlag(), 1);
    EXPECT_FLOAT_EQ(m_state.GetFieldOfViewScale(), 1.5f);

    m_state.PushState("Menu");
    m_state.Update(0.1f);
    EXPECT_EQ(m_state.GetFlag(), 0);
    EXPECT_FLOAT_EQ(m_state.GetFieldOfViewFade(), 0.6f);
    EXPECT_FLOAT_EQ(m_state.GetFieldOfViewScale(), 0.6f * 1.5f + 0.4f);
    m_state.Update(0.2f);
    EXPECT_FLOAT_EQ(m_state.GetFieldOfViewFade(), 0.0f) << "floored at 0";

    m_state.PopState("Menu", false);
    m_state.PopState("InGame", false);
    m_state.Update(1.0f);
    EXPECT_FLOAT_EQ(m_state.GetFieldOfViewFade(), 1.0f) << "capped at 1";
    const std::vector<std::string> expected = {"start InGameScheme", "actions GameControls",
                                               "stop InGameScheme",  "start MenuScheme",
                                               "stop MenuScheme",    "actions "};
    EXPECT_EQ(m_outlets.calls, expected);
}

TEST_F(YvGameStateImplTest, TheTopStatesSchemeAndActionSetReachTheServices) {
    GameStateTestChroma chroma;
    GameStateTestInput input;
    m_table.razerChroma = &chroma;
    m_table.input = &input;
    YvGameStateImpl state(&m_loader); // the default outlets, which call the services
    PlatformStateDesc game("InGame", 200);
    game.SetLightingScheme("InGameScheme");
    game.SetActionSet("GameControls");
    state.AddState(game);
    PlatformStateDesc menu("Menu", 300);
    menu.SetLightingScheme("MenuScheme");
    menu.SetActionSet("MenuControls");
    state.AddState(menu);
    PlatformStateDesc loading("Loading", 400); // on top, with no opinion on either
    state.AddState(loading);
    state.Initialize();

    state.PushState("InGame");
    state.Update(0.1f);
    state.PushState("Menu");
    state.PushState("Loading");
    state.Update(0.1f);
    state.Update(0.1f); // nothing changed: no calls
    EXPECT_EQ(input.GetActiveActionSet(), "MenuControls");
    state.PopState("Menu", false);
    state.Update(0.1f);
    state.PopState("InGame", false);
    state.Update(0.1f);

    const std::vector<std::string> schemes = {"start InGameScheme", "stop InGameScheme",
                                              "start MenuScheme",   "stop MenuScheme",
                                              "start InGameScheme", "stop InGameScheme"};
    EXPECT_EQ(chroma.calls, schemes);
    const std::vector<std::string> actionSets = {"GameControls", "MenuControls", "GameControls", ""};
    EXPECT_EQ(input.activated, actionSets);
    EXPECT_EQ(input.GetActiveActionSet(), "");

    // Without the services the changes are still taken as current.
    m_table.razerChroma = nullptr;
    m_table.input = nullptr;
    state.PushState("Menu");
    state.Update(0.1f);
    EXPECT_EQ(state.GetCurrentLightingScheme(), "MenuScheme");
    EXPECT_EQ(state.GetCurrentActionSet(), "MenuControls");
    EXPECT_EQ(chroma.calls.size(), schemes.size());
    EXPECT_EQ(input.activated.size(), actionSets.size());
}

TEST_F(YvGameStateImplTest, CursorRefreshesAskTheGameWindowForAFocusUpdate) {
    GameStateTestWindow window(&m_loader);
    m_table.gameWindow = &window;
    YvGameStateImpl state(&m_loader); // the default outlets
    state.AddState(PlatformStateDesc("Menu", 300));
    state.Initialize();            // asks once
    state.PushState("Menu");       // 0 -> 1 asks
    state.PushState("Menu");       // 1 -> 2 does not
    state.PopState("Menu", false); // 2 -> 1 does not
    state.PopState("Menu", false); // 1 -> 0 asks
    state.PopState("Menu", false); // already 0: changes nothing, does not ask
    m_table.gameWindow = nullptr;
    EXPECT_EQ(window.focusUpdates, 3);
    state.PushState("Menu"); // without a game window the request ends quietly
}

} // namespace
} // namespace yv
