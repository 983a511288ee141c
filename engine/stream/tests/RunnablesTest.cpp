#include "engine/stream/Runnables.h"

#include "engine/files/resolve/SectionDescriptor.h"
#include "engine/stream/tests/StreamTestSupport.h"

#include <cstddef>
#include <gtest/gtest.h>

namespace qel {
namespace {

TEST(RunnablesTest, ARunnableWithoutItsFileLoadsWithoutDataAndTheLevelStillLoads) {
    streamtest::SampleStreamWorld world;
    Runnables& runnable = GetRunnables();
    runnable.SetName("first");
    runnable.SetName("intro_runnable");
    EXPECT_STREQ(runnable.GetPreviousName(), "first");
    char path[300];
    Runnables::BuildPath(path, sizeof(path), runnable.GetName());
    EXPECT_STREQ(path, "data\\Design\\Runnables\\intro_runnable.drm");
    // The level load loads the runnable first; without its file the level still loads.
    ASSERT_NE(STREAM_LevelLoadAndInit("zyx_main_menu", 0), nullptr);
    EXPECT_EQ(runnable.GetData(), nullptr);
    EXPECT_FALSE(IsLevelDataMissing());
    runnable.Clear();
    EXPECT_STREQ(runnable.GetName(), "");
    EXPECT_STREQ(runnable.GetPreviousName(), "");
}

TEST(RunnablesTest, ANamedRunnableLoadsItsRecordAndReleasesItWithTheNextLoad) {
    // The runnable's file comes with a patch set over the sample set.
    streamtest::SampleStreamWorld world([](const std::string& folder) {
        ashdata::DrmResource runnable;
        runnable.path = "data\\Design\\Runnables\\intro_runnable.drm";
        runnable.builder.AddSection(SectionType_RIRData, 2000,
                                    ashdata::SectionPayloadBuilder("intro record"));
        runnable.builder.SetPrimarySection(0);
        ashdata::ArchiveBuilder patch;
        patch.SetNumbers(0, 1);
        std::string error;
        ASSERT_TRUE(ashdata::WriteResourceArchive(patch, "data", {runnable}, folder + "/PATCH1.000", &error))
            << error;
    });
    Runnables& runnable = GetRunnables();
    runnable.SetName("intro_runnable");
    runnable.Load();
    ASSERT_NE(runnable.GetData(), nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(runnable.GetData()), 12), "intro record");
    EXPECT_EQ(GetResolveEntryCount(), 1u);
    runnable.SetName("");
    runnable.Load();
    EXPECT_EQ(runnable.GetData(), nullptr);
    EXPECT_EQ(GetResolveEntryCount(), 0u);
    EXPECT_STREQ(runnable.GetPreviousName(), "intro_runnable");
}

// A whole runnable record is laid over the main unit when it arrives: its start value (meant for this unit),
// its settings and its no-signals flag; its display name is the load screen's. A record too short to be
// whole overrides nothing.
TEST(RunnablesTest, AWholeRecordOverridesTheMainUnitsStartDataAndAShortOneNothing) {
    streamtest::SampleStreamWorld world([](const std::string& folder) {
        RunnableRecord record{};
        record.unitId = 2;
        record.startValue = 7;
        record.flagB = 1;
        record.valueB = 33;
        record.noSignals = 1;
        std::string bytes(reinterpret_cast<const char*>(&record), sizeof(record));
        const auto nameAt = uint32_t(bytes.size());
        bytes += std::string("Lantern night") + '\0';
        ashdata::SectionPayloadBuilder whole(bytes);
        whole.AddLocalPointer(offsetof(RunnableRecord, displayName), nameAt);
        ashdata::DrmResource night;
        night.path = "data\\Design\\Runnables\\night_runnable.drm";
        night.builder.AddSection(SectionType_RIRData, 2001, whole);
        night.builder.SetPrimarySection(0);
        ashdata::DrmResource shortOne;
        shortOne.path = "data\\Design\\Runnables\\short_runnable.drm";
        shortOne.builder.AddSection(SectionType_RIRData, 2002,
                                    ashdata::SectionPayloadBuilder(std::string(40, '\x7f')));
        shortOne.builder.SetPrimarySection(0);
        ashdata::ArchiveBuilder patch;
        patch.SetNumbers(0, 1);
        std::string error;
        ASSERT_TRUE(
            ashdata::WriteResourceArchive(patch, "data", {night, shortOne}, folder + "/PATCH1.000", &error))
            << error;
    });
    Runnables& runnables = GetRunnables();
    SetStringKeepPrevious(runnables, "night_runnable");
    StreamUnit* level = STREAM_LevelLoadAndInit("dd_lantern_festival_010_benchmark", 0);
    ASSERT_NE(level, nullptr);
    ASSERT_NE(runnables.GetRecord(), nullptr);
    EXPECT_STREQ(runnables.GetDisplayName(), "Lantern night");
    const UnitLevelData* data = level->GetLevelData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->startRecord.startValue, 7);
    EXPECT_EQ(data->startRecord.flagB, 1);
    EXPECT_EQ(data->startRecord.valueB, 33);
    EXPECT_EQ(data->startRecord.flagA, 0) << "a setting whose flag is clear stays the level's";
    EXPECT_EQ(data->signalCount, 0u);

    // The menus' unit with a short record: the data are there, the record is not, nothing changes.
    SetStringKeepPrevious(runnables, "short_runnable");
    EXPECT_STREQ(runnables.GetPreviousName(), "night_runnable");
    StreamUnit* menu = STREAM_LevelLoadAndInit("zyx_main_menu", 0);
    ASSERT_NE(menu, nullptr);
    EXPECT_NE(runnables.GetData(), nullptr);
    EXPECT_EQ(runnables.GetRecord(), nullptr);
    EXPECT_STREQ(runnables.GetDisplayName(), "");
    ASSERT_NE(menu->GetLevelData(), nullptr);
    EXPECT_EQ(menu->GetLevelData()->startRecord.startValue, 0);
}

} // namespace
} // namespace qel
