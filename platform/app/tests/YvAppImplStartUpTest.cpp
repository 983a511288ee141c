#include "platform/app/IYvLocalization.h"
#include "platform/app/YvAppImpl.h"
#include "platform/app/YvComponentTable.h"
#include "platform/app/YvLocalizationImpl.h"
#include "platform/graphics/YvD3DImpl.h"
#include "platform/graphics/YvDXGIImpl.h"
#include "platform/graphics/YvMonitorImpl.h"
#include "platform/graphics/YvSwapChainImpl.h"
#include "platform/launcher/IYvLauncher.h"
#include "platform/os/MessageBox.h"
#include "platform/settings/YvSettingsImpl.h"
#include "platform/store/YvSteamImpl.h"
#include "testing/NullRenderer.h"
#include "testing/PlatformHome.h"
#include "testing/RecordingLog.h"
#include "testing/ScriptedDialogs.h"

#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace yv {
namespace {

using ash::testing::ScriptedDialogPresenter;

// Everything the start-up calls records into one list of events, so order can be asserted.
using StartUpEvents = std::vector<std::string>;

class StartUpSettings : public YvSettingsImpl {
public:
    explicit StartUpSettings(StartUpEvents& events) : m_events(events) {}
    bool GetBoolOrDefault(const char* name, int, bool& out, const bool* defaultValue) override {
        const auto found = bools.find(name);
        out = found != bools.end() ? found->second : *defaultValue;
        return found != bools.end();
    }
    bool GetBool(const char* name, int group, bool& out) override {
        const bool none = false;
        return GetBoolOrDefault(name, group, out, &none);
    }
    bool SetBool(const char* name, int, bool value) override {
        bools[name] = value;
        m_events.push_back(std::string("set ") + name);
        return true;
    }
    bool GetUIntOrDefault(const char* name, int, uint32_t& out, const uint32_t* defaultValue) override {
        const auto found = uints.find(name);
        out = found != uints.end() ? found->second : *defaultValue;
        return found != uints.end();
    }
    bool ReadDisplaySettings(DisplaySettings& settings, bool) override {
        m_events.push_back("read settings");
        settings = stored;
        return true;
    }
    bool WriteDisplaySettings(const DisplaySettings& settings, bool) override {
        m_events.push_back("write settings " + std::to_string(settings.UserWindowWidth));
        return true;
    }

    std::map<std::string, bool> bools;
    std::map<std::string, uint32_t> uints;
    DisplaySettings stored;

private:
    StartUpEvents& m_events;
};

class StartUpLauncher : public IYvLauncher {
public:
    explicit StartUpLauncher(StartUpEvents& events) : m_events(events) {}
    void SetGameInterface(Launcher::GameInterface*) override {}
    void* GetLauncherWindow() override { return nullptr; }
    int RunLauncher(DisplaySettings* settings) override {
        m_events.push_back("launcher " + std::to_string(settings->UserWindowWidth));
        return answer;
    }
    void AddMenuItem(int, const wchar_t*) override {}
    void AddMenuGap(int) override {}
    bool OpenShellTarget(const wchar_t*) override { return false; }
    void OpenOptionsDialog() override {}
    void SetLauncherResult(int) override {}
    void GetMenuOrigin(int*, int*) override {}
    void SetMenuOrigin(int, int) override {}

    int answer = Launcher::ResultPlay;

private:
    StartUpEvents& m_events;
};

class StartUpSteam : public YvSteamImpl {
public:
    bool IsEnabled() override { return true; }
    bool StartupSucceeded() override { return succeeded; }
    bool IsBigPictureMode() override { return bigPicture; }
    bool succeeded = true;
    bool bigPicture = false;
};

class StartUpDXGI : public YvDXGIImpl {
public:
    GpuVendor GetVendor(uint32_t) const override { return vendor; }
    bool NeedsAmdDriverCheck(uint32_t) const override { return amdCheck; }
    bool IsFactoryStale() const override { return stale; }
    void RecreateFactory(uint32_t version) override {
        recreated.push_back(version);
        stale = false;
    }
    bool OutputMatchesDesktopMode(uint32_t) const override { return outputMatches; }
    GpuVendor vendor = GpuVendor::Other;
    bool amdCheck = false;
    bool stale = false;
    bool outputMatches = true;
    std::vector<uint32_t> recreated;
};

class StartUpD3D : public YvD3DImpl {
public:
    explicit StartUpD3D(StartUpEvents& events) : m_events(events) {}
    bool CreateDevice(const DisplaySettings&) override {
        m_events.push_back("create device");
        return true;
    }
    bool CreateDriver(uint32_t api, uint32_t flags) override {
        m_events.push_back("driver " + std::to_string(api));
        return YvD3DImpl::CreateDriver(api, flags);
    }
    void* GetDevice11() const override { return withDevice ? const_cast<int*>(&m_device) : nullptr; }
    bool SetMaximumFrameLatency(uint32_t frames) override {
        latency = frames;
        return true;
    }
    bool withDevice = false;
    uint32_t latency = 0;

private:
    StartUpEvents& m_events;
    int m_device = 0;
};

class StartUpSwapChain : public YvSwapChainImpl {
public:
    explicit StartUpSwapChain(StartUpEvents& events) : m_events(events) {}
    bool Create(const DisplaySettings&) override {
        m_events.push_back("swap chain");
        return result;
    }
    bool ApplySettings(const DisplaySettings& settings) override {
        m_events.push_back(settings.ForceSwapChainRecreate ? "apply forced" : "apply");
        return true;
    }
    bool result = true;

private:
    StartUpEvents& m_events;
};

class StartUpRenderer : public ash::testing::NullRenderer {
public:
    explicit StartUpRenderer(StartUpEvents& events) : m_events(events) {}
    int32_t GetCloseState() override { return closeState; }
    void OnCloseRequested(uint64_t, uint64_t, uint64_t) override { m_events.push_back("close requested"); }
    void Initialize(void* const* device) override {
        m_events.push_back(*device != nullptr ? "initialize with device" : "initialize");
    }
    void GetFirstRunDisplaySettings(DisplaySettings& out) override {
        m_events.push_back("first run settings");
        out.UserWindowWidth = 1111;
    }
    void OnShutdown() override { m_events.push_back("shutdown"); }
    int32_t closeState = 0;

private:
    StartUpEvents& m_events;
};

// Texts the game knows: only "launcher_olddriverdesc" when it is set.
class StartUpTexts : public Localization::GameInterface {
public:
    bool GetTextByKey(String& out, int, const char* key) override {
        if (oldDriverText && std::string(key) == "launcher_olddriverdesc") {
            out = "Please update your driver.";
            return true;
        }
        return false;
    }
    bool GetTextByNumber(String&, int, int) override { return false; }
    bool oldDriverText = true;
};

class YvAppImplStartUpTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_table.log = &m_log;
        m_table.settings = &m_settings;
        m_table.launcher = &m_launcher;
        m_table.steam = &m_steam;
        m_table.dxgi = &m_dxgi;
        m_table.d3d = &m_d3d;
        m_table.swapChain = &m_swapChain;
        m_table.monitor = &m_monitor;
        m_table.localization = &m_localization;
        m_localization.RegisterGameInterface(&m_texts);
        detail::g_componentTable = &m_table;
        m_dialogs.Script({ScriptedDialogPresenter::Command(os::MessageBoxOk)});
        os::SetDialogPresenter(&m_dialogs);
        m_settings.stored.UserWindowWidth = 1280;
    }
    void TearDown() override {
        os::SetDialogPresenter(nullptr);
        SetRenderRuntimeLoader(nullptr);
        detail::g_componentTable = nullptr;
    }

    // A system whose one display adapter is an NVIDIA device with that driver version.
    void UseNvidiaDriver(YvAppImpl& app, const std::string& version) {
        const std::string device = m_root.Path() + "/sys/bus/pci/devices/0000:01:00.0";
        for (const std::string dir :
             {"/sys", "/sys/bus", "/sys/bus/pci", "/sys/bus/pci/devices", "/sys/bus/pci/devices/0000:01:00.0",
              "/sys/bus/pci/drivers", "/sys/bus/pci/drivers/nvidia", "/sys/module", "/sys/module/nvidia"}) {
            ::mkdir((m_root.Path() + dir).c_str(), 0755);
        }
        ash::testing::WriteFile(device + "/class", "0x030000\n");
        ash::testing::WriteFile(device + "/vendor", "0x10de\n");
        ash::testing::WriteFile(device + "/device", "0x2484\n");
        ASSERT_EQ(::symlink("../../../bus/pci/drivers/nvidia", (device + "/driver").c_str()), 0);
        ash::testing::WriteFile(m_root.Path() + "/sys/module/nvidia/version", version + "\n");
        app.SetSystemRoot(m_root.Path().c_str());
        m_dxgi.vendor = GpuVendor::Nvidia;
    }
    bool Logged(const std::string& tag, const std::string& text) const {
        for (const std::string& line : m_log.Texts(tag)) {
            if (line == text) {
                return true;
            }
        }
        return false;
    }

    ash::testing::PlatformHome m_home;
    ash::testing::TempDir m_root;
    StartUpEvents m_events;
    detail::ComponentTable m_table = {};
    ash::testing::RecordingLog m_log;
    ScriptedDialogPresenter m_dialogs;
    StartUpSettings m_settings{m_events};
    StartUpLauncher m_launcher{m_events};
    StartUpSteam m_steam;
    StartUpDXGI m_dxgi;
    StartUpD3D m_d3d{m_events};
    StartUpSwapChain m_swapChain{m_events};
    YvMonitorImpl m_monitor;
    YvLocalizationImpl m_localization;
    StartUpTexts m_texts;
    StartUpRenderer m_renderer{m_events};
};

TEST(YvAppImplDriverCheckTest, VersionsBelowTheOldestSupportedDriverAreTooOld) {
    struct Case {
        const char* version;
        bool amdOld;
        bool nvidiaOld;
    };
    const Case cases[] = {
        {"18.8", true, true},    {"18.8.2", false, true},  {"18.8.1", true, true},  {"18.10.0", false, true},
        {"19", false, true},     {"17.12.3", true, true},  {"", true, true},        {"471.96", false, false},
        {"471.68", false, true}, {"472.12", false, false}, {"470.99", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        EXPECT_EQ(YvAppImpl::IsAmdDriverTooOld(c.version), c.amdOld);
        EXPECT_EQ(YvAppImpl::IsNvidiaDriverTooOld(c.version), c.nvidiaOld);
    }
}

TEST_F(YvAppImplStartUpTest, AFirstRunSavesTheGamesSettingsBeforeTheLauncherAndLaterRunsReadTheStoredOnes) {
    {
        YvAppImpl app;
        ASSERT_TRUE(app.StartUp(&m_renderer));
        EXPECT_EQ(m_events, (StartUpEvents{"first run settings", "write settings 1111", "launcher 1111",
                                           "driver 2", "create device"}));
        ASSERT_TRUE(app.CreateWindowAndRenderer(nullptr, 0));
        EXPECT_TRUE(app.IsStarted());
        EXPECT_FALSE(m_settings.bools.at("FirstRun"));
        app.Shutdown();
    }
    m_events.clear();
    YvAppImpl app;
    ASSERT_TRUE(app.StartUp(&m_renderer));
    EXPECT_EQ(m_events, (StartUpEvents{"read settings", "launcher 1280", "driver 2", "create device"}));
    EXPECT_EQ(app.GetDisplaySettings().UserWindowWidth, 1280u);
    EXPECT_EQ(app.GetPendingDisplaySettings().UserWindowWidth, 1280u);
}

TEST_F(YvAppImplStartUpTest, BigPictureStartsFullscreenWithoutTheLauncherAndQuittingTheLauncherEndsStartUp) {
    m_settings.bools["FirstRun"] = false;
    m_settings.stored.Fullscreen = false;
    m_steam.bigPicture = true;
    {
        YvAppImpl app;
        ASSERT_TRUE(app.StartUp(&m_renderer));
        EXPECT_EQ(m_events, (StartUpEvents{"read settings", "driver 2", "create device"}));
        EXPECT_TRUE(app.GetDisplaySettings().Fullscreen);
        app.Shutdown();
    }

    m_steam.bigPicture = false;
    m_launcher.answer = Launcher::ResultQuit;
    m_events.clear();
    YvAppImpl app;
    EXPECT_FALSE(app.StartUp(&m_renderer));
    EXPECT_EQ(m_events, (StartUpEvents{"read settings", "launcher 1280"}));
    EXPECT_FALSE(app.IsInternalRenderThreadRunning());
}

TEST_F(YvAppImplStartUpTest, AStoreThatFailedToStartEndsStartUpBeforeAnythingElse) {
    m_steam.succeeded = false;
    YvAppImpl app;
    EXPECT_FALSE(app.StartUp(&m_renderer));
    EXPECT_TRUE(m_events.empty());
}

TEST_F(YvAppImplStartUpTest, AnOldNvidiaDriverIsLoggedAndShownUnlessSwitchedOffOrItsTextIsMissing) {
    struct Case {
        const char* name;
        const char* version;
        const char* commandLine;
        bool text;
        bool logged;
        bool shown;
    };
    const Case cases[] = {
        {"old", "471.68", "", true, true, true},
        {"supported", "471.96", "", true, false, false},
        {"switched off", "471.68", "-nodriverwarning", true, false, false},
        {"missing text", "471.68", "", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_log.Clear();
        ash::testing::ScriptedDialogPresenter dialogs;
        dialogs.Script({ScriptedDialogPresenter::Command(os::MessageBoxOk)});
        os::SetDialogPresenter(&dialogs);
        m_texts.oldDriverText = c.text;
        YvAppImpl app;
        app.ParseCommandLine(c.commandLine);
        UseNvidiaDriver(app, c.version);
        ASSERT_TRUE(app.StartUp(&m_renderer)); // start-up goes on either way
        EXPECT_EQ(Logged("YvD3D", std::string("Old Driver detected. Driver version: ") + c.version),
                  c.logged);
        EXPECT_EQ(dialogs.Runs(), c.shown ? 1 : 0);
        if (c.shown) {
            EXPECT_EQ(dialogs.LastState()->FindControl(os::MessageBoxTextId)->text,
                      "Please update your driver.");
        }
        app.Shutdown();
        os::SetDialogPresenter(&m_dialogs);
        ::unlink((m_root.Path() + "/sys/bus/pci/devices/0000:01:00.0/driver").c_str());
    }
}

TEST_F(YvAppImplStartUpTest, AMissingDirect3D11RuntimeIsReportedAtConstructionAndStartUpFails) {
    SetRenderRuntimeLoader([] { return RenderRuntime{}; });
    {
        YvAppImpl app;
        EXPECT_TRUE(Logged("Render", "Failed to load d3d11.dll"));
        ASSERT_EQ(m_dialogs.Runs(), 1);
        // No localization text is loaded by then: the keys show as missing texts.
        EXPECT_EQ(m_dialogs.LastState()->Caption(), "?Launcher_D3D11NotInstalled_Caption");
        EXPECT_FALSE(app.StartUp(&m_renderer));
        EXPECT_TRUE(m_events.empty());
    }
    SetRenderRuntimeLoader([] {
        RenderRuntime runtime;
        runtime.d3d11Loaded = true;
        return runtime;
    });
    YvAppImpl app;
    EXPECT_TRUE(Logged("SwapChain", "Failed to obtain D3D11CreateDevice address"));
    EXPECT_EQ(m_dialogs.Runs(), 1); // no second box
    EXPECT_FALSE(app.StartUp(&m_renderer));
    EXPECT_TRUE(m_events.empty()); // the probe device is the first step that needs the runtime
}

TEST_F(YvAppImplStartUpTest, ASwapChainFailureEndsTheMessageThreadAndTheWindowStepFails) {
    YvAppImpl app;
    ASSERT_TRUE(app.StartUp(&m_renderer));
    m_swapChain.result = false;
    EXPECT_FALSE(app.CreateWindowAndRenderer(nullptr, 0));
    EXPECT_FALSE(app.IsMessageThreadRunning());
    EXPECT_FALSE(app.IsStarted());
    EXPECT_EQ(m_events.back(), "swap chain");
}

TEST_F(YvAppImplStartUpTest, CloseRequestsAskTheGameUntilItAnswersAndShutdownRunsOnce) {
    YvAppImpl app;
    EXPECT_TRUE(app.UpdateFrame(0.1f)); // before start-up nothing happens
    ASSERT_TRUE(app.StartUp(&m_renderer));
    ASSERT_TRUE(app.CreateWindowAndRenderer(nullptr, 0));
    m_events.clear();

    app.RequestClose(1, 2, 3);
    app.RequestClose(1, 2, 3); // still pending: the game is not asked twice
    EXPECT_TRUE(app.UpdateFrame(0.1f));
    EXPECT_TRUE(app.IsCloseRequested());
    m_renderer.closeState = 2; // the player kept playing
    EXPECT_TRUE(app.UpdateFrame(0.1f));
    EXPECT_FALSE(app.IsCloseRequested());
    app.RequestClose(0, 0, 0);
    m_renderer.closeState = 1;
    EXPECT_FALSE(app.UpdateFrame(0.1f));
    EXPECT_EQ(m_events, (StartUpEvents{"close requested", "close requested"}));

    app.Shutdown();
    app.Shutdown();
    EXPECT_FALSE(app.IsInternalRenderThreadRunning());
    EXPECT_EQ(m_events, (StartUpEvents{"close requested", "close requested", "shutdown"}));
}

// A new display adapter: the frame update enforces what is pending, makes the factory again and, when the
// swap chain's output no longer shows the desktop mode, has the swap chain made again on the next
// enforcement.
TEST_F(YvAppImplStartUpTest, AStaleDisplayFactoryIsRemadeAndTheSwapChainForcedWhenItsOutputChanged) {
    YvAppImpl app;
    ASSERT_TRUE(app.StartUp(&m_renderer));
    ASSERT_TRUE(app.CreateWindowAndRenderer(nullptr, 0));
    m_events.clear();
    m_dxgi.stale = true;
    m_dxgi.outputMatches = false;
    // The render side polls, as a render device's flush thread may.
    std::atomic<bool> stop{false};
    std::thread renderSide([&app, &stop] {
        while (!stop.load()) {
            app.EnforceOnRenderThread(false);
            std::this_thread::yield();
        }
    });
    EXPECT_TRUE(app.UpdateFrame(0.1f));
    stop = true;
    renderSide.join();
    EXPECT_EQ(m_dxgi.recreated, std::vector<uint32_t>{2});
    EXPECT_TRUE(Logged("YvAppImpl", "DXGI isn't the current one, recreating!"));
    EXPECT_TRUE(Logged("YvAppImpl", "Force swap chain recreate"));
    // The first enforcement applies the record as it was; the second one forces the new swap chain. Each
    // one saves what it applied.
    EXPECT_EQ(m_events,
              (StartUpEvents{"apply", "write settings 1111", "apply forced", "write settings 1111"}));
    EXPECT_FALSE(app.IsDisplayChangePending());
}

TEST_F(YvAppImplStartUpTest, FrameLatencyIsTheSettingOrTheGpuCountPlusOne) {
    YvAppImpl app;
    ASSERT_TRUE(app.StartUp(&m_renderer));
    m_d3d.withDevice = true;
    ASSERT_TRUE(app.CreateWindowAndRenderer(nullptr, 0));
    EXPECT_EQ(m_d3d.latency, 2u); // one GPU
    EXPECT_NE(std::find(m_events.begin(), m_events.end(), "initialize with device"), m_events.end());
    m_settings.uints["MaxFrameLatency"] = 3;
    app.ApplyMaxFrameLatency();
    EXPECT_EQ(m_d3d.latency, 3u);
}

} // namespace
} // namespace yv
