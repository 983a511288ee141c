#include "platform/app/YvAppImpl.h"

#include "platform/app/DisplaySettingsChange.h"
#include "platform/app/YvComponentTable.h"
#include "platform/crash/YvCallstackImpl.h"
#include "platform/crash/YvExceptionsImpl.h"
#include "platform/graphics/YvD3DImpl.h"
#include "platform/graphics/YvDLSSImpl.h"
#include "platform/graphics/YvDXGIImpl.h"
#include "platform/graphics/YvMonitorImpl.h"
#include "platform/graphics/YvSwapChainImpl.h"
#include "platform/os/Event.h"
#include "platform/os/MessageBox.h"
#include "platform/os/Screen.h"
#include "platform/os/System.h"
#include "platform/settings/YvSettingsImpl.h"
#include "platform/store/YvEpicImpl.h"
#include "platform/store/YvSteamImpl.h"
#include "platform/window/IYvGameWindow.h"
#include "platform/app/tests/AppRenderTestDoubles.h"
#include "testing/DisplayTestSupport.h"
#include "testing/NullRenderer.h"
#include "testing/PlatformHome.h"
#include "testing/RecordingLog.h"
#include "testing/ScriptedDialogs.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace yv {
namespace {

using apptest::QuietTestWindow;
using apptest::ThreadsTestD3D;
using apptest::ThreadsTestSwapChain;

// Display-settings changes: the render side runs on a thread of the test, as on the render device's flush
// thread; callbacks and the window record what they saw.
std::vector<std::string>* g_displayChangeCalls = nullptr;
// The main thread's callbacks and the render side's may run at the same time.
std::mutex g_displayChangeCallsLock;

void RecordDisplayChange(const char* what, const DisplaySettings& settings,
                         const DisplaySettingsChange& change) {
    // The settings handed over are the change record's copy of the settings before the change.
    EXPECT_EQ(&settings, &change.settings);
    std::lock_guard<std::mutex> lock(g_displayChangeCallsLock);
    g_displayChangeCalls->push_back(std::string(what) + " " + std::to_string(settings.WindowWidth));
}

class DisplayChangeWindow : public QuietTestWindow {
public:
    bool ApplySettingsChange(const DisplaySettings& oldSettings,
                             const DisplaySettings& newSettings) override {
        changes.push_back({oldSettings.WindowWidth, newSettings.WindowWidth});
        return true;
    }
    void UpdateState(const DisplaySettings& settings, bool isVisible) override {
        updates.push_back(settings.ExclusiveFullscreen);
        visible = isVisible;
    }
    bool IsVisible() const override { return visible; }
    void PostFocusUpdate() override { ++focusUpdates; }

    std::vector<std::pair<uint32_t, uint32_t>> changes;
    std::vector<bool> updates;
    bool visible = true;
    int focusUpdates = 0;
};

class DisplayChangeSettings : public YvSettingsImpl {
public:
    bool WriteDisplaySettings(const DisplaySettings& settings, bool headMounted) override {
        EXPECT_FALSE(headMounted);
        written.push_back(settings);
        return true;
    }
    std::vector<DisplaySettings> written;
};

class DisplayChangeRenderer : public ash::testing::NullRenderer {
public:
    int32_t GetCloseState() override { return 2; }
    void OnDisplaySettingsApplied(const DisplaySettings& settings) override { applied.push_back(settings); }
    std::vector<DisplaySettings> applied;
};

class YvAppImplDisplayChangeTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_table.log = &m_log;
        m_table.swapChain = &m_swapChain;
        m_table.settings = &m_settings;
        m_table.gameWindow = &m_window;
        Vector<MonitorDesc> monitors(1);
        monitors[0].name = "1 (Main(1))";
        monitors[0].monitorRect = monitors[0].workArea = {0, 0, 1920, 1080};
        m_monitor.ReplaceMonitors(monitors);
        m_table.monitor = &m_monitor;
        detail::g_componentTable = &m_table;
        g_displayChangeCalls = &m_calls;
        m_app.SetPreEnforceCallback([](const DisplaySettings& s, const DisplaySettingsChange& c) {
            RecordDisplayChange("pre", s, c);
        });
        m_app.SetPostEnforceCallback([](const DisplaySettings& s, const DisplaySettingsChange& c) {
            RecordDisplayChange("post", s, c);
        });
        m_app.SetRenderThreadEnforceCallback([](const DisplaySettings& s, const DisplaySettingsChange& c) {
            RecordDisplayChange("render", s, c);
        });
        m_app.SetRenderer(&m_renderer);
        m_app.CreateEnforcementEvents();
        m_dialogs.Script({ash::testing::ScriptedDialogPresenter::Command(os::MessageBoxOk)});
        os::SetDialogPresenter(&m_dialogs);
        // Start from a record validation keeps as it is.
        DisplaySettings base;
        m_app.ValidateDisplaySettings(base, m_app.GetDisplaySettings());
        m_app.SetDisplaySettings(base);
    }
    void TearDown() override {
        os::SetDialogPresenter(nullptr);
        detail::g_componentTable = nullptr;
        g_displayChangeCalls = nullptr;
    }

    // One frame's enforcement with the render side answering on its own thread.
    bool EnforceFrame() {
        std::thread renderSide([this] { m_app.EnforceOnRenderThread(true); });
        const bool enforced = m_app.EnforceDisplaySettings();
        renderSide.join();
        return enforced;
    }
    DisplaySettings Current() const { return m_app.GetDisplaySettings(); }
    size_t CountLog(const std::string& tag, const std::string& text) const {
        const std::vector<std::string> texts = m_log.Texts(tag);
        return static_cast<size_t>(std::count(texts.begin(), texts.end(), text));
    }

    detail::ComponentTable m_table = {};
    ash::testing::RecordingLog m_log;
    ash::testing::ScriptedDialogPresenter m_dialogs;
    YvSwapChainImpl m_swapChain;
    YvMonitorImpl m_monitor;
    DisplayChangeSettings m_settings;
    DisplayChangeWindow m_window;
    DisplayChangeRenderer m_renderer;
    std::vector<std::string> m_calls;
    YvAppImpl m_app;
};

TEST_F(YvAppImplDisplayChangeTest, RequestingTheCurrentRecordChangesNothing) {
    m_app.RequestDisplaySettings(Current());
    EXPECT_FALSE(m_app.IsDisplayChangePending());
    // A monitor that does not exist is validated back to the current one: the same record again.
    DisplaySettings unknownMonitor = Current();
    unknownMonitor.Monitor = 5;
    m_app.RequestDisplaySettings(unknownMonitor);
    EXPECT_FALSE(m_app.IsDisplayChangePending());
    EXPECT_FALSE(m_app.EnforceDisplaySettings());
    m_app.EnforceOnRenderThread(false); // nothing was requested: returns at once
    // With a change pending, the current record requested again replaces it: the change is undone.
    DisplaySettings wider = Current();
    wider.WindowWidth -= 16;
    m_app.RequestDisplaySettings(wider);
    m_app.RequestDisplaySettings(Current());
    ASSERT_TRUE(m_app.IsDisplayChangePending());
    EXPECT_EQ(m_app.GetPendingSettings(), Current());
    EXPECT_TRUE(m_calls.empty());
    EXPECT_TRUE(m_settings.written.empty());
}

TEST_F(YvAppImplDisplayChangeTest, TheLastRequestIsAppliedOnTheRenderSideThenSavedAndLoggedOnce) {
    const uint32_t oldWidth = Current().WindowWidth;
    DisplaySettings first = Current();
    first.WindowWidth = oldWidth - 16;
    DisplaySettings second = Current();
    second.WindowWidth = oldWidth - 32;
    m_app.RequestDisplaySettings(first);
    m_app.RequestDisplaySettings(second);
    ASSERT_TRUE(m_app.IsDisplayChangePending());
    ASSERT_EQ(m_app.GetPendingSettings().WindowWidth, oldWidth - 32);

    ASSERT_TRUE(EnforceFrame());
    EXPECT_FALSE(m_app.IsDisplayChangePending());
    EXPECT_FALSE(m_app.IsApplyingDisplaySettings());
    EXPECT_EQ(Current().WindowWidth, oldWidth - 32);
    const std::string old = std::to_string(oldWidth);
    EXPECT_EQ(m_calls, (std::vector<std::string>{"pre " + old, "render " + old, "post " + old}));
    EXPECT_EQ(m_window.changes, (std::vector<std::pair<uint32_t, uint32_t>>{{oldWidth, oldWidth - 32}}));
    ASSERT_EQ(m_settings.written.size(), 1u);
    EXPECT_EQ(m_settings.written[0].WindowWidth, oldWidth - 32);
    ASSERT_EQ(m_renderer.applied.size(), 1u);
    EXPECT_EQ(m_renderer.applied[0].WindowWidth, oldWidth - 32);
    EXPECT_EQ(CountLog("YvApp", "Finished enforcing display settings"), 1u);
    EXPECT_EQ(CountLog("YvApp (Render Thread)", "Finished enforcing display settings"), 1u);
    EXPECT_EQ(CountLog("Settings", "New display settings are:"), 1u);
    EXPECT_EQ(CountLog("Settings", "End of settings."), 1u);

    // Only the window position moved: applied and saved, not logged.
    m_log.Clear();
    DisplaySettings moved = Current();
    moved.WindowLeft += 8;
    moved.WindowTop += 4;
    m_app.RequestDisplaySettings(moved);
    ASSERT_TRUE(EnforceFrame());
    EXPECT_EQ(Current().WindowLeft, moved.WindowLeft);
    EXPECT_EQ(m_settings.written.size(), 2u);
    EXPECT_EQ(CountLog("Settings", "New display settings are:"), 0u);
}

TEST_F(YvAppImplDisplayChangeTest, ATemporaryModeIsAppliedUnvalidatedWithoutSavingAndTheNextChangeIsSaved) {
    m_app.SetTemporaryDisplayMode(true, 3, true);
    ASSERT_TRUE(EnforceFrame());
    EXPECT_TRUE(Current().ExclusiveFullscreen);
    EXPECT_EQ(Current().Stereoscopic3DMode, 3u);
    EXPECT_TRUE(Current().HDR);
    EXPECT_TRUE(m_settings.written.empty());
    EXPECT_EQ(m_window.focusUpdates, 1);

    DisplaySettings next = Current();
    next.WindowWidth -= 16;
    m_app.RequestDisplaySettings(next);
    ASSERT_TRUE(m_app.IsDisplayChangePending());
    ASSERT_TRUE(EnforceFrame());
    EXPECT_EQ(m_settings.written.size(), 1u);
    EXPECT_EQ(m_window.focusUpdates, 1);
}

TEST_F(YvAppImplDisplayChangeTest, HidingTheWindowInExclusiveFullscreenRequestsWindowedFullscreen) {
    DisplaySettings exclusive = Current();
    exclusive.Fullscreen = true;
    exclusive.ExclusiveFullscreen = true;
    m_app.SetDisplaySettings(exclusive);

    m_app.SetWindowVisible(true); // already visible: nothing
    EXPECT_FALSE(m_app.IsDisplayChangePending());
    EXPECT_TRUE(m_window.updates.empty());

    m_app.SetWindowVisible(false);
    EXPECT_FALSE(m_window.visible);
    EXPECT_EQ(m_window.updates, (std::vector<bool>{true})); // updated with the record still current
    ASSERT_TRUE(m_app.IsDisplayChangePending());
    EXPECT_TRUE(m_app.GetPendingSettings().Fullscreen);
    EXPECT_FALSE(m_app.GetPendingSettings().ExclusiveFullscreen);
}

TEST_F(YvAppImplDisplayChangeTest, AMonitorChangeRemakesTheProbeDeviceBeforeTheSwapChainApplies) {
    Vector<MonitorDesc> monitors(2);
    monitors[0].name = "1 (Main(1))";
    monitors[1].name = "2 (Main(1))";
    monitors[0].monitorRect = monitors[0].workArea = {0, 0, 1920, 1080};
    monitors[1].monitorRect = monitors[1].workArea = {1920, 0, 3840, 1080};
    m_monitor.ReplaceMonitors(monitors);
    ThreadsTestD3D d3d;
    ThreadsTestSwapChain swapChain(d3d);
    m_table.d3d = &d3d;
    m_table.swapChain = &swapChain;
    ASSERT_TRUE(m_app.StartInternalRenderThread());

    DisplaySettings same = Current();
    same.WindowWidth -= 16;
    m_app.RequestDisplaySettings(same);
    ASSERT_TRUE(EnforceFrame());
    EXPECT_EQ(d3d.probes.load(), 0);

    DisplaySettings other = Current();
    other.Monitor = 1;
    m_app.RequestDisplaySettings(other);
    ASSERT_TRUE(EnforceFrame());
    EXPECT_EQ(d3d.probes.load(), 1);
    EXPECT_EQ(Current().Monitor, 1u);
    // The probe device is made for the previous monitor before the swap chain takes the new record.
    EXPECT_EQ(d3d.Calls(), (std::vector<std::string>{"apply", "probe", "apply"}));
    m_app.StopInternalRenderThread();
}

// Values players tune while they play, and the window's position, change without a settings log entry;
// any other value is logged.
TEST_F(YvAppImplDisplayChangeTest, OnlyTheListedValuesChangeWithoutALogEntry) {
    struct Case {
        const char* what;
        void (*change)(DisplaySettings&);
        bool logged;
    };
    const Case cases[] = {
        {"WindowLeft", [](DisplaySettings& s) { s.WindowLeft += 8; }, false},
        {"WindowTop", [](DisplaySettings& s) { s.WindowTop += 8; }, false},
        {"FOVCorrection", [](DisplaySettings& s) { s.FOVCorrection += 0.125f; }, false},
        {"NormalizedGammaDecodingPower", [](DisplaySettings& s) { s.NormalizedGammaDecodingPower += 0.125f; },
         false},
        {"LevelOfDetail", [](DisplaySettings& s) { s.LevelOfDetail += 1; }, false},
        {"StereoSeparation", [](DisplaySettings& s) { s.StereoSeparation += 0.125f; }, false},
        {"StereoPopOut", [](DisplaySettings& s) { s.StereoPopOut += 0.125f; }, false},
        {"StereoNearSeparationMultiplier", [](DisplaySettings& s) { s.StereoNearSeparationMultiplier += 0.125f; },
         false},
        {"WindowWidth", [](DisplaySettings& s) { s.WindowWidth -= 16; }, true},
    };
    // The first record applied is always logged: get it out of the way.
    DisplaySettings first = Current();
    first.WindowHeight -= 16;
    m_app.RequestDisplaySettings(first);
    ASSERT_TRUE(EnforceFrame());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_log.Clear();
        DisplaySettings changed = Current();
        c.change(changed);
        // Bypass validation so that each value changes alone, whatever validation would make of it.
        m_app.GetPendingSettings() = changed;
        m_app.SetTemporaryDisplayMode(changed.ExclusiveFullscreen, changed.Stereoscopic3DMode, changed.HDR);
        ASSERT_TRUE(EnforceFrame());
        EXPECT_EQ(Current(), changed);
        EXPECT_EQ(CountLog("Settings", "New display settings are:"), c.logged ? 1u : 0u);
    }
}

// A request marks the description changed (the crash annotations are refreshed at the next frame); the
// current record requested again does not.
TEST_F(YvAppImplDisplayChangeTest, ARequestMarksTheDescriptionChanged) {
    m_app.SetStarted(true);
    ASSERT_TRUE(m_app.UpdateFrame(0.0f));
    ASSERT_FALSE(m_app.IsDescriptionChanged());
    m_app.RequestDisplaySettings(Current());
    EXPECT_FALSE(m_app.IsDescriptionChanged());
    DisplaySettings narrower = Current();
    narrower.WindowWidth -= 16;
    m_app.RequestDisplaySettings(narrower);
    EXPECT_TRUE(m_app.IsDescriptionChanged());
    m_app.SetStarted(false);
}

class LatencyTestD3D : public YvD3DImpl {
public:
    void* GetDevice11() const override { return const_cast<LatencyTestD3D*>(this); }
    bool SetMaximumFrameLatency(uint32_t frames) override {
        latencies.push_back(frames);
        return true;
    }
    std::vector<uint32_t> latencies;
};

class AvailableTestDLSS : public YvDLSSImpl {
public:
    bool IsAvailable() const override { return true; }
};

// Applying a record sets the frame latency again, as at start-up; while the record is being applied, the
// DLSS question is answered from it rather than from the record it replaces.
TEST_F(YvAppImplDisplayChangeTest, ApplyingSetsTheFrameLatencyAndAnswersDLSSFromTheNewRecord) {
    LatencyTestD3D d3d;
    AvailableTestDLSS dlss;
    m_table.d3d = &d3d;
    m_table.dlss = &dlss;
    struct AskingWindow : DisplayChangeWindow {
        YvAppImpl* app = nullptr;
        std::vector<bool> answers;
        bool ApplySettingsChange(const DisplaySettings& from, const DisplaySettings& to) override {
            answers.push_back(app->IsDLSSActive());
            return DisplayChangeWindow::ApplySettingsChange(from, to);
        }
    } window;
    window.app = &m_app;
    m_table.gameWindow = &window;
    DisplaySettings current = Current();
    current.DLSS = 0;
    m_app.SetDisplaySettings(current);
    EXPECT_FALSE(m_app.IsDLSSActive());

    DisplaySettings withDLSS = Current();
    withDLSS.DLSS = 2;
    m_app.GetPendingSettings() = withDLSS;
    m_app.SetTemporaryDisplayMode(withDLSS.ExclusiveFullscreen, withDLSS.Stereoscopic3DMode, withDLSS.HDR);
    ASSERT_TRUE(EnforceFrame());
    EXPECT_EQ(window.answers, (std::vector<bool>{true}));
    EXPECT_TRUE(m_app.IsDLSSActive());
    ASSERT_EQ(d3d.latencies.size(), 1u);
    EXPECT_GE(d3d.latencies[0], 2u); // one more than the GPUs, without a setting
}

} // namespace
} // namespace yv
