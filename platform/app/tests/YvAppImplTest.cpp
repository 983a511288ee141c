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

} // namespace
} // namespace yv
