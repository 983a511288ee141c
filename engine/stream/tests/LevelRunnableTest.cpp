#include "engine/stream/LevelRunnable.h"

#include "engine/stream/tests/StreamTestSupport.h"

#include <gtest/gtest.h>

namespace qel {
namespace {

TEST(LevelRunnableTest, ARunnableWithoutItsFileLoadsWithoutDataAndTheLevelStillLoads) {
    streamtest::SampleStreamWorld world;
    LevelRunnable& runnable = GetLevelRunnable();
    runnable.SetName("first");
    runnable.SetName("intro_runnable");
    EXPECT_STREQ(runnable.GetPreviousName(), "first");
    char path[300];
    LevelRunnable::BuildPath(path, sizeof(path), runnable.GetName());
    EXPECT_STREQ(path, "data\\Design\\Runnables\\intro_runnable.drm");
    // The level load loads the runnable first; without its file the level still loads.
    ASSERT_NE(STREAM_LevelLoadAndInit("zyx_main_menu", 0), nullptr);
    EXPECT_EQ(runnable.GetData(), nullptr);
    EXPECT_FALSE(IsLevelDataMissing());
    runnable.Clear();
    EXPECT_STREQ(runnable.GetName(), "");
    EXPECT_STREQ(runnable.GetPreviousName(), "");
}

} // namespace
} // namespace qel
