#include "platform/graphics/YvMonitorImpl.h"

#include "platform/os/Screen.h"

#include <gtest/gtest.h>

namespace yv {
namespace {

DisplayMode MonitorTestMode(uint32_t width, uint32_t height, uint32_t refresh, uint32_t exclusivity = 0,
                            uint32_t stereo = 0) {
    DisplayMode mode;
    mode.width = width;
    mode.height = height;
    mode.refreshRate = refresh;
    mode.exclusivityKind = exclusivity;
    mode.stereoKind = stereo;
    return mode;
}

TEST(YvMonitorImplTest, SubstituteMonitorAndIndexClamping) {
    const os::ScreenSize screen = {1600, 900};
    os::SetPrimaryScreenSizeForTesting(&screen);
    YvMonitorImpl monitors;
    ASSERT_EQ(monitors.GetCount(), 1u);
    EXPECT_EQ(monitors.GetMonitor(0)->name, "Monitor");
    EXPECT_EQ(monitors.GetMonitor(0)->workArea.right, 1600);
    ASSERT_EQ(monitors.GetMonitor(0)->displayModes.size(), 1u);
    EXPECT_EQ(monitors.GetMonitor(0)->displayModes[0].height, 900u);

    Vector<MonitorDesc> two(2);
    two[0].name = "first";
    two[1].name = "second";
    monitors.ReplaceMonitors(two);
    EXPECT_EQ(monitors.GetCount(), 2u);
    EXPECT_EQ(monitors.GetMonitor(1)->name, "second");
    EXPECT_EQ(monitors.GetMonitor(9)->name, "second"); // past the end: the last one
    monitors.ReplaceMonitors({});
    EXPECT_EQ(monitors.GetMonitor(0)->name, "Monitor");
    os::SetPrimaryScreenSizeForTesting(nullptr);
}

TEST(YvMonitorImplTest, NearestModePrefersSameWidthThenSameHeightThenPixelCount) {
    YvMonitorImpl monitors;
    const Vector<DisplayMode> modes = {MonitorTestMode(1280, 720, 60), MonitorTestMode(1280, 1024, 60),
                                       MonitorTestMode(1600, 900, 60), MonitorTestMode(1920, 1080, 60),
                                       MonitorTestMode(1920, 1200, 60)};
    const struct {
        uint32_t width, height;
        int32_t index;
    } cases[] = {
        {1280, 800, 0},  // same width, closest height
        {1280, 872, 1},  // equally close: the last
        {1440, 900, 2},  // same height
        {1920, 1140, 4}, // equally close again
        {1366, 768, 0},  // no shared dimension: closest pixel count
        {4000, 3000, 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(monitors.NearestMode(modes, c.width, c.height), c.index) << c.width << "x" << c.height;
    }
    EXPECT_EQ(monitors.NearestMode({}, 1920, 1080), -1);
}

TEST(YvMonitorImplTest, ModeListsFilterByAttributes) {
    YvMonitorImpl monitors;
    MonitorDesc monitor;
    monitor.displayModes = {MonitorTestMode(1920, 1080, 144),       MonitorTestMode(1280, 720, 60),
                            MonitorTestMode(1920, 1080, 60, 1),     MonitorTestMode(2560, 1440, 60, 2),
                            MonitorTestMode(1920, 1080, 120, 0, 3), MonitorTestMode(5760, 1080, 60)};
    monitor.displayModes[5].spannedMode.kind = 2;
    monitor.displayModes.push_back(MonitorTestMode(1920, 1080, 60));
    monitor.displayModes.back().hdr = true;

    DisplayMode found;
    EXPECT_TRUE(monitors.FindDisplayMode(monitor, 1920, 1080, 60, false, true, false, false, found));
    EXPECT_EQ(found.exclusivityKind, 1u);
    EXPECT_FALSE(monitors.FindDisplayMode(monitor, 1920, 1080, 60, false, false, false, false, found));
    EXPECT_TRUE(monitors.FindDisplayMode(monitor, 1920, 1080, 60, false, false, true, false, found));
    EXPECT_FALSE(monitors.FindDisplayMode(monitor, 2560, 1440, 60, false, true, false, false, found));
    EXPECT_TRUE(monitors.FindDisplayMode(monitor, 1920, 1080, 120, true, false, false, false, found));

    const Vector<DisplayMode> ofSize =
        monitors.ListModesOfSize(monitor, 1920, 1080, true, false, true, false, false);
    ASSERT_EQ(ofSize.size(), 2u);
    EXPECT_EQ(ofSize[0].refreshRate, 60u);
    EXPECT_EQ(ofSize[1].refreshRate, 144u);
    EXPECT_EQ(monitors.ListModesOfSize(monitor, 1920, 1080, false, false, true, false, false).size(), 3u);

    // One mode per resolution, the highest refresh rate, sorted; spanned only when asked for.
    const Vector<DisplayMode> windowed = monitors.ListModes(monitor, true, false, false, false);
    ASSERT_EQ(windowed.size(), 3u);
    EXPECT_EQ(windowed[0].width, 1280u);
    EXPECT_EQ(windowed[1].refreshRate, 144u);
    EXPECT_EQ(windowed[2].width, 2560u);
    const Vector<DisplayMode> exclusive = monitors.ListModes(monitor, true, false, true, true);
    ASSERT_EQ(exclusive.size(), 3u);
    EXPECT_EQ(exclusive[2].width, 5760u);
    EXPECT_EQ(monitors.ListModes(monitor, true, true, true, false).size(), 1u);
}

} // namespace
} // namespace yv
