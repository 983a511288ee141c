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

TEST(YvAppImplTest, VersionTextAndWrappedNumber) {
    const VersionInfo version = {"Ashgrove", 1, 0, 1, 2};
    EXPECT_EQ(YvAppImpl::FormatVersionText(version), "v1.0 build 1.2_64");
    // 1 * 10000000000 wraps to 1410065408 in 32 bits; then + 1 * 10000 + 2 * 100 + 64.
    EXPECT_EQ(YvAppImpl::ComputeVersionNumber(version), 1410065408u + 10000u + 200u + 64u);
    const VersionInfo zero = {"Ashgrove", 0, 0, 0, 0};
    EXPECT_EQ(YvAppImpl::ComputeVersionNumber(zero), 64u);
}

TEST(YvAppImplTest, CommandLineSwitchesAreCaseSensitiveSubstrings) {
    struct Case {
        const char* line;
        bool porvik, benchmark, launcher, driverWarning;
    };
    const Case cases[] = {
        {"", false, false, true, true},
        {"-porvik -nolauncher", true, false, false, true},
        {"-benchmarkini \"a b.ini\"", false, true, true, true}, // contains "-benchmark"
        {"-NoLauncher -NODRIVERWARNING", false, false, true, true},
        {"x-nodriverwarningx", false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        YvAppImpl app;
        app.ParseCommandLine(c.line);
        EXPECT_EQ(app.IsPorvikMode(), c.porvik);
        EXPECT_EQ(app.IsBenchmarkMode(), c.benchmark);
        EXPECT_EQ(app.IsLauncherEnabled(), c.launcher);
        EXPECT_EQ(app.IsDriverWarningEnabled(), c.driverWarning);
    }
}

} // namespace
} // namespace yv

namespace yv {
namespace {

// Monitors, capabilities and a log for validating display settings against them.
class YvAppImplValidationTest : public ::testing::Test {
protected:
    void SetUp() override {
        using ash::testing::Mode;
        os::SetPrimaryScreenSizeForTesting(&m_screen);
        Vector<MonitorDesc> monitors(3);
        MonitorDesc& main = monitors[0];
        ash::testing::DescribeFullHdMainMonitor(main);
        main.displayModes = {Mode(1280, 720, 60),  Mode(1920, 1080, 60), Mode(1920, 1080, 144),
                             Mode(1920, 1080, 60), Mode(2560, 1440, 60), Mode(1920, 1080, 60),
                             Mode(1920, 1080, 60)};
        main.displayModes[3].stereoKind = 3;
        main.displayModes[4].exclusivityKind = 2;
        main.displayModes[5].hdr = true;
        main.displayModes[6].dlss = true;

        MonitorDesc& side = monitors[1];
        side.name = "2 (Main(1))";
        side.monitorRect = {1920, 0, 3840, 1080};
        side.workArea = side.monitorRect;
        side.stereoSupported = true;
        side.hdrSupported = true;
        side.hdr.maxLuminance = 1000.0f;
        side.displayModes = {Mode(1920, 1080, 60), Mode(1920, 1080, 60), Mode(5760, 1080, 60)};
        side.displayModes[1].hdr = true;
        side.displayModes[2].spannedMode.kind = 1;
        side.displayModes[2].spannedMode.bezelCorrected = true;
        side.displayModes[2].spannedMode.primaryWidth = 1920;
        side.displayModes[2].spannedMode.primaryHeight = 1080;
        side.displayModes[2].spannedMode.totalWidth = 5760;
        side.displayModes[2].spannedMode.totalHeight = 1080;

        MonitorDesc& empty = monitors[2];
        empty.name = "3 (Main(1))";
        empty.workArea = {0, 0, 1920, 1080};
        m_monitor.ReplaceMonitors(monitors);

        m_table.log = &m_log;
        m_table.monitor = &m_monitor;
        m_table.d3d = &m_d3d;
        m_table.dxgi = &m_dxgi;
        m_table.dlss = &m_dlss;
        detail::g_componentTable = &m_table;

        // The defaults that validation falls back to; the valid record fits the first monitor.
        MakeDefaultDisplaySettings(m_defaults);
        m_valid = ash::testing::FullHdRecord();
    }
    void TearDown() override {
        detail::g_componentTable = nullptr;
        os::SetPrimaryScreenSizeForTesting(nullptr);
    }

    DisplaySettings Validate(const DisplaySettings& in) {
        m_log.Clear();
        DisplaySettings out;
        EXPECT_EQ(&m_app.ValidateDisplaySettings(out, in), &out);
        return out;
    }
    std::vector<std::string> Messages() const { return m_log.Texts("Validate Settings"); }
    bool Logged(const std::string& text) const {
        for (const auto& line : m_log.Lines()) {
            if (line.text == text) {
                return true;
            }
        }
        return false;
    }

    const os::ScreenSize m_screen = {1920, 1080};
    ash::testing::RecordingLog m_log;
    YvMonitorImpl m_monitor;
    ash::testing::FlagD3D m_d3d;
    ash::testing::VendorDXGI m_dxgi;
    ash::testing::FlagDLSS m_dlss;
    detail::ComponentTable m_table{};
    YvAppImpl m_app;
    DisplaySettings m_defaults;
    DisplaySettings m_valid;
};

TEST_F(YvAppImplValidationTest, ValidRecordPassesUnchangedAndRecordsTheDesktopMode) {
    const DisplaySettings out = Validate(m_valid);
    EXPECT_TRUE(out == m_valid);
    EXPECT_TRUE(out.UseDX12);
    EXPECT_EQ(Messages(),
              (std::vector<std::string>{"Monitor #0", "Desktop settings (Resolution: 1920 x 1080, "
                                                      "Refresh rate: 60hz, Multi-monitor: off, Bezel "
                                                      "correction: off)"}));
    EXPECT_FALSE(m_app.IsDesktopSpanned());
}

TEST_F(YvAppImplValidationTest, RecordsAreCorrectedAgainstMonitorsModesAndCapabilities) {
    struct Case {
        const char* name;
        std::function<void(DisplaySettings&)> change;
        std::function<void(const DisplaySettings&)> check;
        std::vector<const char*> messages; // each must be logged
    };
    const Case cases[] = {
        {"invisible window",
         [](DisplaySettings& s) { s.Monitor = 1, s.WindowLeft = 5000, s.WindowTop = 5000; },
         [&](const DisplaySettings& s) {
             EXPECT_EQ(s.Monitor, 0u);
             EXPECT_EQ(s.WindowLeft, m_defaults.WindowLeft);
             EXPECT_EQ(s.WindowTop, m_defaults.WindowTop);
         },
         {"The window rect has been changed to its default because it was deemed invisible."}},
        {"monitor out of range",
         [](DisplaySettings& s) { s.Monitor = 7; },
         [](const DisplaySettings& s) { EXPECT_EQ(s.Monitor, 0u); },
         {"Selected monitor was invalid, using default monitor."}},
        {"window too narrow",
         [](DisplaySettings& s) { s.WindowWidth = 100, s.UserWindowHeight = 20000; },
         [&](const DisplaySettings& s) {
             EXPECT_EQ(s.WindowWidth, m_defaults.WindowWidth);
             EXPECT_EQ(s.UserWindowHeight, m_defaults.WindowHeight);
         },
         {"The window width has been changed because it was outside of its valid range.",
          "The user window height has been changed because it was outside of its valid range."}},
        {"stereo windowed on DX12 stays",
         [](DisplaySettings& s) {
             s.Stereoscopic3DMode = 2, s.Fullscreen = false, s.AmbientOcclusionQuality = 2;
         },
         [](const DisplaySettings& s) {
             EXPECT_EQ(s.Stereoscopic3DMode, 2u);
             EXPECT_TRUE(s.VSync);
             EXPECT_EQ(s.AmbientOcclusionQuality, 1u);
         },
         {"Double buffering has been enabled for Stereoscopic 3D.",
          "HBAO+ has been disabled because of compatability issues with Stereoscopic 3D"}},
        {"stereo exclusive on DX12",
         [](DisplaySettings& s) { s.Stereoscopic3DMode = 2, s.ExclusiveFullscreen = true; },
         [](const DisplaySettings& s) { EXPECT_EQ(s.Stereoscopic3DMode, 0u); },
         {"Stereoscopic 3D has been disabled because exclusive fullscreen was enabled (DX12)."}},
        {"stereo on DX11 without a stereo monitor",
         [](DisplaySettings& s) {
             s.Stereoscopic3DMode = 2, s.ExclusiveFullscreen = true, s.EnableDX12 = false;
         },
         [](const DisplaySettings& s) { EXPECT_EQ(s.Stereoscopic3DMode, 0u); },
         {"Stereoscopic 3D has been disabled because no monitor that supports stereoscopic 3D could be "
          "found."}},
        {"invalid stereo mode",
         [](DisplaySettings& s) { s.Stereoscopic3DMode = 3; },
         [](const DisplaySettings& s) {
             EXPECT_EQ(s.Stereoscopic3DMode, 0u);
             EXPECT_FALSE(s.VSync);
         },
         {}},
        {"side by side windowed",
         [](DisplaySettings& s) { s.Stereoscopic3DMode = 1, s.Fullscreen = false; },
         [](const DisplaySettings& s) { EXPECT_EQ(s.Stereoscopic3DMode, 0u); },
         {"Disabling side-by-side stereoscopic 3d mode, we're running in windowed mode."}},
        {"HDR without HDR monitor",
         [](DisplaySettings& s) { s.HDR = true; },
         [](const DisplaySettings& s) { EXPECT_FALSE(s.HDR); },
         {"HDR output has been disabled because the current monitor does not support HDR."}},
        {"HDR on DX11",
         [](DisplaySettings& s) { s.Monitor = 1, s.HDR = true, s.EnableDX12 = false; },
         [](const DisplaySettings& s) { EXPECT_FALSE(s.HDR); },
         {"HDR output has been disabled because the game is running in DX11"}},
        {"HDR scale from the peak luminance",
         [](DisplaySettings& s) { s.Monitor = 1, s.HDR = true; },
         [](const DisplaySettings& s) {
             EXPECT_TRUE(s.HDR);
             EXPECT_NEAR(s.HDRScale, 400.0f * 0.00055555557f + 0.5f, 1e-6f);
             EXPECT_TRUE(s.DefaultMaxNitsSet);
         },
         {}},
        {"DLSS on another vendor",
         [](DisplaySettings& s) { s.DLSS = 2; },
         [](const DisplaySettings& s) { EXPECT_EQ(s.DLSS, 0u); },
         {"Disabling DLSS as it is not supported on non Nvidia cards", "Changed DLSS quality."}},
        {"mode that does not exist",
         [](DisplaySettings& s) { s.FullscreenWidth = 1600, s.FullscreenHeight = 900, s.RefreshRate = 75; },
         [](const DisplaySettings& s) {
             EXPECT_EQ(s.FullscreenWidth, 1280u);
             EXPECT_EQ(s.FullscreenHeight, 720u);
             EXPECT_EQ(s.RefreshRate, 60u);
         },
         {"The requested display mode (ResX:1600 ResY:900 Hz:75 3D:0 Exclusive: false, HDR: false, DLSS: "
          "false) "
          "was not available, finding the best alternative... ",
          "Attempting to find a display mode with a different refresh rate or not exclusive...",
          "Attempting to find a display mode with a different resolution...",
          "Changed display mode. (ResX:1280 ResY:720 Hz:60 3D:0 HDR:false DLSS:false)"}},
        {"refresh rate that does not exist",
         [](DisplaySettings& s) { s.RefreshRate = 75; },
         [](const DisplaySettings& s) {
             EXPECT_EQ(s.FullscreenWidth, 1920u);
             EXPECT_EQ(s.RefreshRate, 144u);
         },
         {"Changed display mode. (ResX:1920 ResY:1080 Hz:144 3D:0 HDR:false DLSS:false)"}},
        {"exclusive mode taken only elsewhere",
         [](DisplaySettings& s) {
             s.ExclusiveFullscreen = true, s.FullscreenWidth = 2560, s.FullscreenHeight = 1440;
         },
         [](const DisplaySettings& s) {
             EXPECT_EQ(s.FullscreenWidth, 1920u);
             EXPECT_TRUE(s.ExclusiveFullscreen);
         },
         {"Attempting to find a display mode with a different resolution..."}},
        {"spanned mode",
         [](DisplaySettings& s) { s.Monitor = 1, s.FullscreenWidth = 5760, s.ResolutionModifier = 500; },
         [](const DisplaySettings& s) {
             EXPECT_TRUE(s.MultiMonitorEnabled);
             EXPECT_TRUE(s.IsBezelCorrected);
             EXPECT_EQ(s.ResolutionModifier, 1000u);
         },
         {"Changed resolution modifier."}},
        {"resolution modifier too small",
         [](DisplaySettings& s) { s.ResolutionModifier = 50; },
         [](const DisplaySettings& s) { EXPECT_EQ(s.ResolutionModifier, 200u); },
         {"Changed resolution modifier."}},
        {"ray tracing forces shadows",
         [&](DisplaySettings& s) { s.RayTracing = 1, s.ShadowQuality = 1, m_d3d.rayTracing = true; },
         [](const DisplaySettings& s) {
             EXPECT_EQ(s.RayTracing, 1u);
             EXPECT_EQ(s.ShadowQuality, 4u);
         },
         {}},
        {"ray tracing on DX11",
         [](DisplaySettings& s) { s.RayTracing = 1, s.EnableDX12 = false; },
         [](const DisplaySettings& s) { EXPECT_EQ(s.RayTracing, 0u); },
         {"Ray tracing disabled as it is not supported on DX11"}},
        {"DX12 unsupported",
         [&](DisplaySettings& s) { s.RTDenoiseMethod = 5, m_d3d.dx12 = false; },
         [](const DisplaySettings& s) {
             EXPECT_TRUE(s.EnableDX12);
             EXPECT_FALSE(s.UseDX12);
             EXPECT_EQ(s.RTDenoiseMethod, 0u);
         },
         {"DirectX12 has been disabled, it is not supported.",
          "Invalid ray tracing denoise method value. Falling back to auto mode."}},
        {"clamps",
         [](DisplaySettings& s) {
             s.FOVCorrection = 2.0f, s.AspectRatio = -1.5f, s.TextureFiltering = 9, s.StereoPopOut = 20.0f;
             s.TressFX = 3, s.TranslucencyQuality = 7;
         },
         [](const DisplaySettings& s) {
             EXPECT_EQ(s.FOVCorrection, 1.25f);
             EXPECT_EQ(s.AspectRatio, 1.5f);
             EXPECT_EQ(s.TextureFiltering, 4u);
             EXPECT_EQ(s.StereoPopOut, 16.0f);
             EXPECT_EQ(s.TressFX, 1u);
             EXPECT_EQ(s.TranslucencyQuality, 2u);
         },
         {"Changed FOV.", "Changed aspect ratio.", "Changed texture filtering.", "Changed stereo popout.",
          "Changed TressFX quality.", "Changed translucency quality"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_d3d.dx12 = true;
        m_d3d.rayTracing = false;
        DisplaySettings in = m_valid;
        c.change(in);
        const DisplaySettings out = Validate(in);
        c.check(out);
        for (const char* message : c.messages) {
            EXPECT_TRUE(Logged(message)) << message;
        }
    }
}

TEST_F(YvAppImplValidationTest, UpscalingOnNvidia) {
    m_dxgi.vendor = GpuVendor::Nvidia;
    m_dlss.supported = true;
    DisplaySettings in = m_valid;
    in.DLSS = 3;
    in.CAS = true;
    in.AA = 2;
    DisplaySettings out = Validate(in);
    EXPECT_EQ(out.DLSS, 3u);
    EXPECT_FALSE(out.CAS);
    EXPECT_EQ(out.AA, 0u);
    EXPECT_EQ(out.AAPrevious, 2u);
    EXPECT_TRUE(Logged("Disabling CAS as it cannot run alongside DLSS"));
    EXPECT_EQ(m_log.Texts("Validate settings"),
              (std::vector<std::string>{"AA disabled because DLSS is enabled"}));

    // No upscaling mode at 144 Hz: the mode is taken without it.
    in.RefreshRate = 144;
    out = Validate(in);
    EXPECT_EQ(out.DLSS, 0u);
    EXPECT_EQ(out.RefreshRate, 144u);
    EXPECT_TRUE(
        Logged("The requested display mode (ResX:1920 ResY:1080 Hz:144 3D:0 Exclusive: false) with DLSS "
               "was not available. Trying without DLSS."));
    EXPECT_TRUE(Logged("Found requested display mode without DLSS. Disabling DLSS."));

    m_dlss.supported = false;
    out = Validate(in);
    EXPECT_EQ(out.DLSS, 0u);
    EXPECT_TRUE(Logged("Disabling DLSS as it is not supported on this Nvidia gpu"));
}

TEST_F(YvAppImplValidationTest, NoModeAtAllEndsBeforeTheClamps) {
    DisplaySettings in = m_valid;
    in.Monitor = 2;
    in.FOVCorrection = 2.0f;
    const DisplaySettings out = Validate(in);
    EXPECT_EQ(out.FOVCorrection, 2.0f);
    EXPECT_EQ(out.Monitor, 2u);
    EXPECT_EQ(Messages().back(), "Could not find any display mode...");
}

TEST_F(YvAppImplValidationTest, ExactLimitsAreNotReported) {
    DisplaySettings in = m_valid;
    in.FOVCorrection = 1.25f;
    in.ShadowQuality = 4;
    const DisplaySettings out = Validate(in);
    EXPECT_EQ(out.FOVCorrection, 1.25f);
    EXPECT_FALSE(Logged("Changed FOV."));
    EXPECT_FALSE(Logged("Changed shadow resolution."));
}

TEST_F(YvAppImplValidationTest, DisplayGridAndStereoMonitor) {
    uint32_t across = 0;
    uint32_t down = 0;
    m_app.GetDisplayGrid(across, down);
    EXPECT_EQ(across, 1u);
    EXPECT_EQ(down, 1u);
    DisplaySettings spanned = m_valid;
    spanned.Monitor = 1;
    spanned.FullscreenWidth = 5760;
    m_app.SetDisplaySettings(spanned);
    m_app.GetDisplayGrid(across, down);
    EXPECT_EQ(across, 3u);
    EXPECT_EQ(down, 1u);

    // The first answer is kept when the monitors change.
    EXPECT_TRUE(m_app.HasStereoMonitor());
    m_monitor.ReplaceMonitors(Vector<MonitorDesc>(1));
    EXPECT_TRUE(m_app.HasStereoMonitor());
    YvAppImpl later;
    EXPECT_FALSE(later.HasStereoMonitor());
}

TEST_F(YvAppImplValidationTest, SettingsLogListsTheRecord) {
    DisplaySettings s = m_valid;
    s.RTDenoiseMethod = 7;
    s.DLSS = 4;
    s.ExclusiveFullscreen = true;
    m_app.DumpDisplaySettings(s);
    const std::vector<std::string> lines = m_log.Texts("Settings");
    ASSERT_EQ(lines.size(), 34u);
    EXPECT_EQ(lines[0], "DirectX Version: 11");
    EXPECT_EQ(lines[1], "Window mode:");
    EXPECT_EQ(lines[3], "\tExcl.Fullscreen: 1");
    EXPECT_EQ(lines[5], "\t\tMonitor Rect: x: 0 y: 0 w: 1920 h: 1080");
    EXPECT_EQ(lines[6], "\t\tWorkspace Rect: x: 0 y: 0 w: 1920 h: 1040");
    EXPECT_EQ(lines[9], "\tDisplay mode: 1920x1080@60");
    EXPECT_EQ(lines[16], "\tWindow rect: x: 240 y: 135 w: 1440 h: 810");
    EXPECT_EQ(lines[22], "\tRTDenoiseMethod: ???");
    EXPECT_EQ(lines[27], "\tFOVCorrection :1.000000");
    EXPECT_EQ(lines[33], "\tDLSS: Ultra Performance");
}

} // namespace
} // namespace yv

namespace yv {
namespace {

// Pre-initialisation over services that record what they were asked and can be told to fail.
class YvAppImplPreInitTest : public ::testing::Test {
protected:
    using Calls = std::vector<std::string>;

    class RecordingExceptions : public YvExceptionsImpl {
    public:
        explicit RecordingExceptions(Calls& calls) : m_calls(calls) {}
        void Install() override { m_calls.push_back("exceptions.Install"); }
        void ParseCommandLine(const char* text) override {
            m_calls.push_back(std::string("exceptions.") + text);
        }
        bool SetAnnotation(const char* key, const char* value) override {
            m_calls.push_back(std::string("annotation ") + key + "=" + value);
            return std::string(value) != "same";
        }

    private:
        Calls& m_calls;
    };
    class RecordingCallstack : public YvCallstackImpl {
    public:
        explicit RecordingCallstack(Calls& calls) : m_calls(calls) {}
        void Initialize() override { m_calls.push_back("callstack.Initialize"); }

    private:
        Calls& m_calls;
    };
    class RecordingLogService : public ash::testing::RecordingLog {
    public:
        explicit RecordingLogService(Calls& calls) : m_calls(calls) {}
        bool Initialize() override {
            m_calls.push_back("log.Initialize");
            return succeed;
        }
        bool succeed = true;

    private:
        Calls& m_calls;
    };
    class RecordingSettings : public YvSettingsImpl {
    public:
        explicit RecordingSettings(Calls& calls) : m_calls(calls) {}
        bool Initialize() override {
            m_calls.push_back("settings.Initialize");
            return succeed;
        }
        bool succeed = true;

    private:
        Calls& m_calls;
    };
    class RecordingSteam : public YvSteamImpl {
    public:
        explicit RecordingSteam(Calls& calls) : m_calls(calls) {}
        void ParseCommandLine(const char* text) override { m_calls.push_back(std::string("steam.") + text); }
        void Initialize(uint32_t appId) override {
            m_calls.push_back("steam.Initialize " + std::to_string(appId));
        }

    private:
        Calls& m_calls;
    };
    class RecordingEpic : public YvEpicImpl {
    public:
        explicit RecordingEpic(Calls& calls) : m_calls(calls) {}
        void ParseCommandLine(const char* text) override { m_calls.push_back(std::string("epic.") + text); }
        void Initialize(EpicPlatformOptions options) override {
            m_calls.push_back(std::string("epic.Initialize ") + options.ProductId.c_str());
        }

    private:
        Calls& m_calls;
    };
    class RecordingSwapChain : public YvSwapChainImpl {
    public:
        explicit RecordingSwapChain(Calls& calls) : m_calls(calls) {}
        bool Init(uint32_t factoryVersion, uint32_t flags) override {
            m_calls.push_back("swapchain.Init " + std::to_string(factoryVersion) + " " +
                              std::to_string(flags));
            return succeed;
        }
        bool succeed = true;

    private:
        Calls& m_calls;
    };

    static void PreEnforce(const DisplaySettings&, const DisplaySettingsChange&) {}
    static void PostEnforce(const DisplaySettings&, const DisplaySettingsChange&) {}

    void SetUp() override {
        m_table.app = &m_app;
        m_table.exceptions = &m_exceptions;
        m_table.callstack = &m_callstack;
        m_table.log = &m_log;
        m_table.settings = &m_settings;
        m_table.steam = &m_steam;
        m_table.epic = &m_epic;
        m_table.swapChain = &m_swapChain;
        detail::g_componentTable = &m_table;

        m_config.instance = &ash::testing::TestModule();
        m_config.commandLine = "-nolauncher";
        m_config.storeAppId = 480;
        m_config.epicOptions.ProductId = "ashgrove-product";
        m_config.appDataSubFolder = L"Korrin Halden\\Ashgrove";
        m_config.preEnforceCallback = &PreEnforce;
        m_config.postEnforceCallback = &PostEnforce;
    }
    void TearDown() override { detail::g_componentTable = nullptr; }

    ash::testing::PlatformHome m_home;
    Calls m_calls;
    RecordingExceptions m_exceptions{m_calls};
    RecordingCallstack m_callstack{m_calls};
    RecordingLogService m_log{m_calls};
    RecordingSettings m_settings{m_calls};
    RecordingSteam m_steam{m_calls};
    RecordingEpic m_epic{m_calls};
    RecordingSwapChain m_swapChain{m_calls};
    detail::ComponentTable m_table{};
    YvAppImpl m_app;
    AppConfig m_config;
};

TEST_F(YvAppImplPreInitTest, StepsRunInOrderAndTheConfigurationIsKept) {
    ASSERT_TRUE(m_app.PreInit(m_config));
    EXPECT_EQ(m_calls,
              (Calls{"exceptions.-nolauncher", "steam.-nolauncher", "epic.-nolauncher", "exceptions.Install",
                     "callstack.Initialize", "log.Initialize", "settings.Initialize", "steam.Initialize 480",
                     "epic.Initialize ashgrove-product", "swapchain.Init 2 0"}));
    EXPECT_EQ(m_log.Texts("YvApp"), (std::vector<std::string>{"PreInit", "PreInit successful."}));
    EXPECT_TRUE(m_app.IsShutdownNeeded());
    EXPECT_FALSE(m_app.IsLauncherEnabled());
    EXPECT_EQ(m_app.GetConfig().storeAppId, 480u);
    EXPECT_EQ(m_app.GetPreEnforceCallback(), &PreEnforce);
    EXPECT_EQ(m_app.GetPostEnforceCallback(), &PostEnforce);
    EXPECT_EQ(m_app.GetRenderThreadEnforceCallback(), nullptr);
    EXPECT_STREQ(m_app.GetProductName(), "Ashgrove");
    EXPECT_EQ(WideToUtf8(m_app.GetDocumentsFolder()).c_str(), m_home.DocumentsFolder());
    EXPECT_EQ(WideToUtf8(m_app.GetAppDataFolder()).c_str(), m_home.Dir() / "data/Korrin Halden/Ashgrove/");
    EXPECT_TRUE(ash::testing::FileExists(m_home.Dir() / "data/Korrin Halden/Ashgrove"));
}

TEST_F(YvAppImplPreInitTest, FirstFailingStepEndsPreInit) {
    struct Case {
        const char* name;
        std::function<void()> breakIt;
        const char* lastCall;
        std::vector<std::string> logLines;
    };
    const Case cases[] = {
        {"no version information", [&] { m_config.instance = nullptr; }, "epic.-nolauncher", {}},
        {"log", [&] { m_log.succeed = false; }, "log.Initialize", {}},
        {"settings",
         [&] { m_settings.succeed = false; },
         "settings.Initialize",
         {"PreInit", "Failed to initialize settings."}},
        {"swap chain",
         [&] { m_swapChain.succeed = false; },
         "swapchain.Init 2 0",
         {"PreInit", "Failed to initialize swapchain."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        m_calls.clear();
        m_log.Clear();
        m_log.succeed = true;
        m_settings.succeed = true;
        m_swapChain.succeed = true;
        YvAppImpl app;
        m_table.app = &app;
        c.breakIt();
        EXPECT_FALSE(app.PreInit(m_config));
        EXPECT_FALSE(app.IsShutdownNeeded());
        ASSERT_FALSE(m_calls.empty());
        EXPECT_EQ(m_calls.back(), c.lastCall);
        EXPECT_EQ(m_log.Texts("YvApp"), c.logLines);
    }
}

TEST_F(YvAppImplPreInitTest, EmptyCommandLineIsNotForwardedAndAnnotationsMarkTheDescription) {
    m_config.commandLine = "";
    m_config.appDataSubFolder = L"";
    ASSERT_TRUE(m_app.PreInit(m_config));
    EXPECT_EQ(m_calls.front(), "exceptions.Install");
    EXPECT_STREQ(m_app.GetAppDataFolder(), L"");

    m_app.SetCrashAnnotation("Level", "Cave");
    EXPECT_EQ(m_calls.back(), "annotation Level=Cave");
    EXPECT_TRUE(m_app.IsDescriptionChanged());
}

TEST(YvAppImplQueryTest, ShadowScaleAnisotropyAndAspectFit) {
    YvAppImpl app;
    DisplaySettings settings = app.GetDisplaySettings();
    const struct {
        uint32_t quality;
        int32_t scaled; // of 100
    } shadows[] = {{0, 25}, {1, 50}, {2, 100}, {3, 130}, {4, 100}, {9, 100}};
    for (const auto& c : shadows) {
        settings.ShadowQuality = c.quality;
        app.SetDisplaySettings(settings);
        EXPECT_EQ(app.ScaleByShadowQuality(100.0f), c.scaled) << c.quality;
    }
    EXPECT_EQ(app.ScaleByShadowQuality(3.0f), 3); // 3 × 1.0 + 0.5 truncates to 3
    const struct {
        uint32_t filtering;
        uint32_t anisotropy;
    } filters[] = {{0, 1}, {1, 7}, {2, 4}, {3, 8}, {4, 16}, {5, 7}};
    for (const auto& c : filters) {
        settings.TextureFiltering = c.filtering;
        app.SetDisplaySettings(settings);
        EXPECT_EQ(app.GetAnisotropy(7), c.anisotropy) << c.filtering;
    }

    // The aspect field holds the display's aspect ratio (here square pixels): a 2560×1080 viewport loses
    // 320 pixels on each side, a 1280×1024 one keeps a centred 720-pixel band.
    AspectViewport wide{10, 20, 2560, 1080, 2560.0f / 1080.0f, 0.0f};
    AspectViewport out;
    app.FitAspectRect(out, wide);
    EXPECT_EQ(out.x, 330u);
    EXPECT_EQ(out.width, 1920u);
    EXPECT_EQ(out.y, 20u);
    EXPECT_EQ(out.height, 1080u);
    EXPECT_NEAR(out.aspect, 2560.0f / 1080.0f, 1e-5f);
    AspectViewport square{0, 0, 1280, 1024, 1280.0f / 1024.0f, 0.0f};
    app.FitAspectRect(out, square);
    EXPECT_EQ(out.x, 0u);
    EXPECT_EQ(out.width, 1280u);
    EXPECT_EQ(out.y, 152u);
    EXPECT_EQ(out.height, 720u);
}

// Render-command fakes: record what ran on which thread; Present can be held until the test lets it go.
class ThreadsTestD3D : public YvD3DImpl {
public:
    bool CreateDevice(const DisplaySettings& settings) override {
        Record("device", settings);
        return m_deviceResult;
    }
    bool CreateProbeDevice(IDXGIAdapter*) override {
        probes.fetch_add(1);
        return false;
    }
    void Record(const char* what, const DisplaySettings& settings) {
        std::lock_guard<std::mutex> lock(m_mutex);
        calls.push_back(what);
        threads.push_back(os::GetCurrentThreadId());
        widths.push_back(settings.WindowWidth);
    }
    std::vector<std::string> Calls() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return calls;
    }

    bool m_deviceResult = true;
    std::atomic<int> probes{0};
    std::mutex m_mutex;
    std::vector<std::string> calls;
    std::vector<uint32_t> threads;
    std::vector<uint32_t> widths;
};

class ThreadsTestSwapChain : public YvSwapChainImpl {
public:
    explicit ThreadsTestSwapChain(ThreadsTestD3D& recorder) : m_recorder(recorder) {}
    bool Create(const DisplaySettings& settings) override {
        m_recorder.Record("create", settings);
        return false;
    }
    bool ApplySettings(const DisplaySettings& settings) override {
        m_recorder.Record("apply", settings);
        return true;
    }
    bool Present() override {
        presenting.Set();
        release.Wait(5000);
        m_recorder.Record("present", DisplaySettings());
        return true;
    }

    ThreadsTestD3D& m_recorder;
    os::Event presenting{true};
    os::Event release{true, true}; // Present returns at once unless a test clears this
};

// A game window for tests of the application object: no window, every operation a test does not watch
// does nothing.
class QuietTestWindow : public IYvGameWindow {
public:
    void* GetHandle() const override { return nullptr; }
    void* GetParentWindow() const override { return nullptr; }
    bool IsQuitRequested() const override { return false; }
    void SetQuitRequested(bool) override {}
    void CreateGameWindow(const GameWindowStart&) override {}
    bool ProcessMessages(float) override { return true; }
    bool HasPendingWork() override { return false; }
    void SetCreationFlags(uint64_t) override {}
    bool ApplySettingsChange(const DisplaySettings&, const DisplaySettings&) override { return true; }
    void UpdateState(const DisplaySettings&, bool) override {}
    bool HasFocus() const override { return false; }
    bool IsVisible() const override { return true; }
    void SetTitle(const char*) override {}
    void InvalidateRects() override {}
    void PostFocusUpdate() override {}
    uint32_t GetMonitorIndex() const override { return 0; }
    void Minimize() override {}
    void BringToFront() override {}
};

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
    EXPECT_EQ(d3d.Calls(), (std::vector<std::string>{"apply", "apply"}));
    m_app.StopInternalRenderThread();
}

} // namespace
} // namespace yv
