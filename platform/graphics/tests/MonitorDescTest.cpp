#include "platform/graphics/MonitorDesc.h"

#include <gtest/gtest.h>

namespace yv {
namespace {

// Distinct addresses stand in for the borrowed DXGI objects; they are never dereferenced.
IDXGIOutput* const FakeOutput = reinterpret_cast<IDXGIOutput*>(0x1000);
IDXGIAdapter* const FakeAdapter = reinterpret_cast<IDXGIAdapter*>(0x2000);

MonitorDescPtr MakeMonitorWithThreeModes() {
    MonitorDescPtr handle;
    NewMonitorDesc(handle);
    MonitorDesc& desc = *handle;
    desc.output = FakeOutput;
    desc.monitor = reinterpret_cast<MonitorHandle>(0x3000);
    desc.name = FormatMonitorName(0, "Test Adapter", 0);
    desc.displayModes.push_back({1920, 1080, 60, {}, 0, 0, false, false});
    desc.displayModes.push_back({2560, 1440, 144, {}, 3, 1, true, true});
    DisplayMode spanned = {5760, 1080, 60, {}, 0, 2, false, false};
    spanned.spannedMode = {1, true, 1920, 0, 1920, 1080, 5760, 1080, 1920.0f / 1080.0f};
    desc.displayModes.push_back(spanned);
    desc.monitorRect = {0, 0, 1920, 1080};
    desc.workArea = {0, 0, 1920, 1040};
    desc.pixelAspectRatio = 1.0f;
    desc.aspectRatio = 16.0f / 9.0f;
    desc.adapter = FakeAdapter;
    desc.displayDeviceNumber = 2;
    desc.stereoSupported = true;
    desc.hdrSupported = true;
    desc.hdr.redPrimary[0] = 0.64f;
    desc.hdr.maxLuminance = 600.0f;
    desc.hdr.colorSpace = 12;
    return handle;
}

TEST(MonitorDescTest, NewRecordIsAllZero) {
    MonitorDescPtr handle;
    NewMonitorDesc(handle);
    ASSERT_TRUE(handle);
    EXPECT_EQ(handle->output, nullptr);
    EXPECT_EQ(handle->monitor, nullptr);
    EXPECT_EQ(handle->adapter, nullptr);
    EXPECT_TRUE(handle->name.empty());
    EXPECT_TRUE(handle->displayModes.empty());
    EXPECT_EQ(handle->workArea.right, 0);
    EXPECT_EQ(handle->aspectRatio, 0.0f);
    EXPECT_EQ(handle->displayDeviceNumber, 0u);
    EXPECT_FALSE(handle->hdrSupported);
    EXPECT_EQ(handle->hdr.maxLuminance, 0.0f);
    EXPECT_EQ(handle->hdr.colorSpace, 0u);
}

TEST(MonitorDescTest, CloneOwnsNameAndModesAndSurvivesTheSource) {
    MonitorDescPtr source = MakeMonitorWithThreeModes();
    MonitorDescPtr clone;
    CloneMonitorDesc(clone, source);
    ASSERT_TRUE(clone);
    EXPECT_NE(clone.Get(), source.Get());
    EXPECT_NE(clone->displayModes.data(), source->displayModes.data());

    source.Reset();
    EXPECT_FALSE(source);

    EXPECT_EQ(clone->name, "1 (Test Adapter(1))");
    ASSERT_EQ(clone->displayModes.size(), 3u);
    EXPECT_EQ(clone->displayModes[1].refreshRate, 144u);
    EXPECT_EQ(clone->displayModes[1].stereoKind, 3u);
    EXPECT_TRUE(clone->displayModes[1].dlss);
    const SpannedModeInfo& spanned = clone->displayModes[2].spannedMode;
    EXPECT_EQ(spanned.kind, 1u);
    EXPECT_TRUE(spanned.bezelCorrected);
    EXPECT_EQ(spanned.primaryLeft, 1920);
    EXPECT_EQ(spanned.DisplaysAcross(), 3u);
    EXPECT_EQ(spanned.DisplaysDown(), 1u);
    // Borrowed pointers are copied as they are; the other values too.
    EXPECT_EQ(clone->output, FakeOutput);
    EXPECT_EQ(clone->adapter, FakeAdapter);
    EXPECT_EQ(clone->monitor, reinterpret_cast<MonitorHandle>(0x3000));
    EXPECT_EQ(clone->workArea.bottom, 1040);
    EXPECT_EQ(clone->displayDeviceNumber, 2u);
    EXPECT_TRUE(clone->stereoSupported);
    EXPECT_EQ(clone->hdr.redPrimary[0], 0.64f);
    EXPECT_EQ(clone->hdr.maxLuminance, 600.0f);
    EXPECT_EQ(clone->hdr.colorSpace, 12u);
}

TEST(MonitorDescTest, SubstituteAndEmptyRecordsClone) {
    MonitorDescPtr substitute;
    NewMonitorDesc(substitute);
    substitute->name = "Monitor";

    // A copied handle clones the record, here one without output, handle, adapter or modes.
    MonitorDescPtr copy(substitute);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.Get(), substitute.Get());
    EXPECT_EQ(copy->name, "Monitor");
    EXPECT_EQ(copy->output, nullptr);
    EXPECT_EQ(copy->monitor, nullptr);
    EXPECT_EQ(copy->adapter, nullptr);
    EXPECT_TRUE(copy->displayModes.empty());

    // Cloning an empty handle empties the destination (its record is released).
    MonitorDescPtr empty;
    CloneMonitorDesc(copy, empty);
    EXPECT_FALSE(copy);
}

TEST(MonitorDescTest, ResetReleasesOnceAndMoveHandsTheRecordOver) {
    MonitorDescPtr handle = MakeMonitorWithThreeModes();
    MonitorDesc* record = handle.Get();
    MonitorDescPtr moved(std::move(handle));
    EXPECT_EQ(moved.Get(), record);
    EXPECT_FALSE(handle);

    moved.Reset();
    EXPECT_FALSE(moved);
    moved.Reset(); // releasing twice frees once (the sanitizer build catches a double release)
    EXPECT_FALSE(moved);
    MonitorDescPtr never;
    never.Reset();
    EXPECT_FALSE(never);
}

TEST(MonitorDescTest, SpannedModeGrid) {
    SpannedModeInfo info = {2, true, 0, 0, 1920, 1080, 5860, 2200, 1.7f};
    EXPECT_EQ(info.DisplaysAcross(), 3u); // bezel compensation rounds to the nearest count
    EXPECT_EQ(info.DisplaysDown(), 2u);
    info.Clear();
    EXPECT_EQ(info.kind, 0u);
    EXPECT_FALSE(info.bezelCorrected);
    EXPECT_EQ(info.totalWidth, 0u);
    EXPECT_EQ(info.primaryAspect, 0.0f);
    EXPECT_EQ(info.DisplaysAcross(), 1u);
    EXPECT_EQ(info.DisplaysDown(), 1u);
    // A spanned kind without a primary size does not divide by zero.
    info.kind = 1;
    info.totalWidth = 5760;
    EXPECT_EQ(info.DisplaysAcross(), 1u);
}

TEST(MonitorDescTest, MonitorNames) {
    EXPECT_EQ(FormatMonitorName(0, "Adapter A", 0), "1 (Adapter A(1))");
    EXPECT_EQ(FormatMonitorName(1, "Adapter B", 2), "2 (Adapter B(3))");
    EXPECT_EQ(FormatMonitorName(0, nullptr, 0), "1 ((1))");
}

} // namespace
} // namespace yv
