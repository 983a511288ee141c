#include "platform/os/Folders.h"

#include "testing/ScopedEnv.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>

namespace yv::os {
namespace {

using ash::testing::ScopedEnv;
using ash::testing::TempDir;

TEST(FoldersTest, UserDataFolderFollowsXdgThenHome) {
    {
        ScopedEnv data("XDG_DATA_HOME", "/srv/data");
        ScopedEnv home("HOME", "/home/tester");
        EXPECT_EQ(GetUserDataFolder(), "/srv/data");
    }
    {
        ScopedEnv data("XDG_DATA_HOME", "relative/ignored"); // XDG paths must be absolute
        ScopedEnv home("HOME", "/home/tester");
        EXPECT_EQ(GetUserDataFolder(), "/home/tester/.local/share");
    }
    {
        ScopedEnv data("XDG_DATA_HOME", nullptr);
        ScopedEnv home("HOME", nullptr);
        EXPECT_EQ(GetUserDataFolder(), "");
    }
}

TEST(FoldersTest, CreateDirectoriesMakesMissingParentsAndFailsThroughAFile) {
    TempDir dir;
    EXPECT_TRUE(CreateDirectories(dir / "a/b/c"));
    EXPECT_TRUE(CreateDirectories(dir / "a/b/c")); // exists already
    ASSERT_TRUE(ash::testing::WriteFile(dir / "file", "x"));
    EXPECT_FALSE(CreateDirectories(dir / "file/sub"));
    EXPECT_FALSE(CreateDirectories(""));
}

} // namespace
} // namespace yv::os
