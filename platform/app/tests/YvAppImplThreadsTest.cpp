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

class ThreadsTestWindow : public QuietTestWindow {
public:
    void CreateGameWindow(const GameWindowStart& start) override {
        thread = os::GetCurrentThreadId();
        flags = start.flags;
        // The starter is still waiting for this event: creation runs before it is set.
        createdBeforeSignal = !start.windowCreated->IsSet();
    }
    uint32_t thread = 0;
    uint64_t flags = 0;
    bool createdBeforeSignal = false;
};

class YvAppImplThreadsTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_table.log = &m_log;
        m_table.d3d = &m_d3d;
        m_table.swapChain = &m_swapChain;
        detail::g_componentTable = &m_table;
        // A failed probe device's message box is answered with OK.
        m_dialogs.Script({ash::testing::ScriptedDialogPresenter::Command(os::MessageBoxOk)});
        os::SetDialogPresenter(&m_dialogs);
    }
    void TearDown() override {
        os::SetDialogPresenter(nullptr);
        detail::g_componentTable = nullptr;
    }

    detail::ComponentTable m_table = {};
    ash::testing::RecordingLog m_log;
    ash::testing::ScriptedDialogPresenter m_dialogs;
    ThreadsTestD3D m_d3d;
    ThreadsTestSwapChain m_swapChain{m_d3d};
};

TEST_F(YvAppImplThreadsTest, CommandsRunOnTheRenderThreadWithTheirSettingsAndAnswers) {
    YvAppImpl app;
    // Without a thread nothing runs and every command answers the cleared result.
    EXPECT_EQ(app.SendRenderCommand(RenderCommandCreateDevice), 0);
    ASSERT_TRUE(app.StartInternalRenderThread());

    DisplaySettings current = app.GetDisplaySettings();
    current.WindowWidth = 1111;
    app.SetDisplaySettings(current);
    app.GetPendingSettings().WindowWidth = 2222;

    EXPECT_EQ(app.SendRenderCommand(RenderCommandCreateDevice), 1);
    m_d3d.m_deviceResult = false;
    EXPECT_EQ(app.SendRenderCommand(RenderCommandCreateDevice), 0);
    EXPECT_EQ(app.SendRenderCommand(RenderCommandCreateSwapChain), 0); // the swap chain's own answer
    EXPECT_EQ(app.SendRenderCommand(RenderCommandApplySettings), 1);
    EXPECT_EQ(app.Present(), 1);
    // Unknown numbers answer 0 and the thread goes on.
    EXPECT_EQ(app.SendRenderCommand(0), 0);
    EXPECT_EQ(app.SendRenderCommand(7), 0);
    EXPECT_TRUE(app.IsInternalRenderThreadRunning());
    EXPECT_EQ(app.SendRenderCommand(RenderCommandApplySettings), 1);

    EXPECT_EQ(m_d3d.Calls(),
              (std::vector<std::string>{"device", "device", "create", "apply", "present", "apply"}));
    const std::vector<uint32_t> expectedWidths = {1111, 1111, 1111, 2222, DisplaySettings().WindowWidth,
                                                  2222};
    EXPECT_EQ(m_d3d.widths, expectedWidths);
    for (uint32_t thread : m_d3d.threads) {
        EXPECT_EQ(thread, m_d3d.threads[0]);
    }
    EXPECT_NE(m_d3d.threads[0], os::GetCurrentThreadId());

    // The end command is answered, then the thread is gone and later commands answer 0 without waiting.
    EXPECT_EQ(app.SendRenderCommand(RenderCommandEnd), 1);
    EXPECT_FALSE(app.IsInternalRenderThreadRunning());
    EXPECT_EQ(app.Present(), 0);
    app.StopInternalRenderThread();
    EXPECT_EQ(m_d3d.Calls().size(), 6u);
}

TEST_F(YvAppImplThreadsTest, ASenderWaitsUntilTheRunningCommandIsDone) {
    YvAppImpl app;
    ASSERT_TRUE(app.StartInternalRenderThread());
    m_swapChain.release.Reset();

    std::atomic<bool> presentDone{false};
    std::thread presenter([&] {
        EXPECT_EQ(app.Present(), 1);
        presentDone = true;
    });
    ASSERT_TRUE(m_swapChain.presenting.Wait(5000));

    os::Event secondSending(true);
    std::atomic<bool> secondDone{false};
    std::thread second([&] {
        secondSending.Set();
        EXPECT_EQ(app.SendRenderCommand(RenderCommandApplySettings), 1);
        secondDone = true;
    });
    ASSERT_TRUE(secondSending.Wait(5000));
    // Present is still held: neither sender has its answer and nothing else ran.
    EXPECT_FALSE(presentDone.load());
    EXPECT_FALSE(secondDone.load());
    EXPECT_TRUE(m_d3d.Calls().empty());

    m_swapChain.release.Set();
    presenter.join();
    second.join();
    EXPECT_EQ(m_d3d.Calls(), (std::vector<std::string>{"present", "apply"}));
    app.StopInternalRenderThread();
}

TEST_F(YvAppImplThreadsTest, ProbeCommandAlwaysAnswersOneAndLogsWhyTheProbeFailed) {
    YvAppImpl app;
    ASSERT_TRUE(app.StartInternalRenderThread());

    // No monitor service: no monitors, and no probe device is tried.
    EXPECT_EQ(app.SendRenderCommand(RenderCommandRecreateProbeDevice), 1);
    EXPECT_EQ(m_log.Texts("YvApp"), (std::vector<std::string>{"No monitors detected"}));
    EXPECT_EQ(m_d3d.probes.load(), 0);

    YvMonitorImpl monitor;
    m_table.monitor = &monitor;
    m_log.Clear();
    EXPECT_EQ(app.SendRenderCommand(RenderCommandRecreateProbeDevice), 1);
    EXPECT_EQ(m_d3d.probes.load(), 1);
    EXPECT_EQ(m_log.Texts("YvApp"), (std::vector<std::string>{"Failed to create Dummy D3D11CreateDevice"}));
    app.StopInternalRenderThread();
    // Only the failed device shows its box.
    ASSERT_EQ(m_dialogs.Runs(), 1);
    EXPECT_EQ(m_dialogs.LastTemplateId(), os::MessageBoxTemplateId);
    EXPECT_EQ(m_dialogs.LastState()->Caption(), "Unable to create DirectX 11 device");
}

TEST_F(YvAppImplThreadsTest, MessageThreadCreatesTheWindowAndEndsOnStop) {
    ThreadsTestWindow window;
    m_table.gameWindow = &window;
    {
        YvAppImpl app;
        ASSERT_TRUE(app.StartMessageThread(nullptr, GameWindowVisible | GameWindowToolWindow));
        EXPECT_TRUE(window.createdBeforeSignal);
        EXPECT_EQ(window.flags, GameWindowVisible | GameWindowToolWindow);
        EXPECT_NE(window.thread, 0u);
        EXPECT_NE(window.thread, os::GetCurrentThreadId());
        app.StopMessageThread();
        EXPECT_FALSE(app.IsMessageThreadRunning());
    }
    // Without a game window the loop runs all the same, and a second run of the thread starts afresh.
    m_table.gameWindow = nullptr;
    YvAppImpl app;
    ASSERT_TRUE(app.StartMessageThread(nullptr, 0));
    EXPECT_TRUE(app.IsMessageThreadRunning());
    app.StopMessageThread();
    EXPECT_FALSE(app.IsMessageThreadRunning());
    ASSERT_TRUE(app.StartMessageThread(nullptr, 0));
    app.StopMessageThread();
}

} // namespace
} // namespace yv
