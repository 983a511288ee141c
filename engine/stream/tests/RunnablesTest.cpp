#include "engine/stream/Runnables.h"

#include "engine/files/resolve/SectionDescriptor.h"
#include "engine/stream/tests/StreamTestSupport.h"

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

} // namespace
} // namespace qel
