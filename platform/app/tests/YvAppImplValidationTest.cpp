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
