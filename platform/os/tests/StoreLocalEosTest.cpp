#include "platform/os/StoreLocalEos.h"

#include "platform/os/Folders.h"
#include "testing/ChildProcess.h"
#include "testing/ScopedEnv.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>
#include <string>

namespace yv::os {
namespace {

using ash::testing::RunInChild;
using ash::testing::ScopedEnv;
using ash::testing::TempDir;
using ash::testing::WriteFile;

EOS_InitializeOptions LocalEosInitializeOptions() {
    EOS_InitializeOptions options{};
    options.ApiVersion = 4;
    options.ProductName = "Ashgrove";
    options.ProductVersion = "1.0";
    return options;
}

EOS_Platform_Options LocalEosPlatformOptions(const char* productId) {
    EOS_Platform_Options options{};
    options.ApiVersion = 11;
    options.ProductId = productId;
    options.SandboxId = "sandbox";
    options.DeploymentId = "deployment";
    return options;
}

TEST(StoreLocalEosTest, TheProcessBackEndIsTheLocalSdkUnlessAbsentIsAsked) {
    // The choice is made once per process, so each case runs in a child.
    struct Case {
        const char* choice;
        bool present;
    };
    for (const Case& c : {Case{nullptr, true}, Case{"absent", false}}) {
        TempDir home;
        ScopedEnv data("XDG_DATA_HOME", home.Path());
        ScopedEnv choice("ASHGROVE_STORE_EPIC", c.choice);
        EXPECT_EQ(RunInChild([&] {
                      StoreEosSdk& sdk = GetStoreEosSdk();
                      const EOS_InitializeOptions init = LocalEosInitializeOptions();
                      if ((sdk.Initialize(&init) == EOS_EResult::EOS_Success) != c.present) {
                          return 1;
                      }
                      const EOS_Platform_Options platform = LocalEosPlatformOptions("product");
                      return (sdk.Platform_Create(&platform) != nullptr) == c.present ? 0 : 2;
                  }),
                  0)
            << (c.choice != nullptr ? c.choice : "(unset)");
    }
}

TEST(StoreLocalEosTest, DamagedDataLinesAreSkippedAndTheOthersKept) {
    TempDir dir;
    StoreLocalEos sdk(dir.Path());
    const EOS_InitializeOptions init = LocalEosInitializeOptions();
    ASSERT_EQ(sdk.Initialize(&init), EOS_EResult::EOS_Success);
    // A product id that is not a plain name keeps its data in "default".
    const EOS_Platform_Options options = LocalEosPlatformOptions("../elsewhere");
    EOS_HPlatform platform = sdk.Platform_Create(&options);
    ASSERT_NE(platform, nullptr);
    EOS_ProductUserId user = sdk.GetLocalProductUserId();
    const std::string folder = sdk.GetUserFolder(platform, user);
    ASSERT_EQ(folder.rfind(dir / "default/", 0), 0u);
    ASSERT_TRUE(CreateDirectories(folder));
    ASSERT_TRUE(WriteFile(folder + "/achievements.txt", "GOOD 1 1700000000\nHALF 0.5 0\nBAD 7 0\nbroken\n"));
    ASSERT_TRUE(WriteFile(folder + "/stats.txt", "kills 12\nhuge 99999999999\nwords not-a-number\n"));

    auto unlocked = [&](const char* id) {
        const EOS_Achievements_CopyPlayerAchievementByAchievementIdOptions copy = {2, user, id, user};
        EOS_Achievements_PlayerAchievement* achievement = nullptr;
        if (sdk.Achievements_CopyPlayerAchievementByAchievementId(
                sdk.Platform_GetAchievementsInterface(platform), &copy, &achievement) !=
            EOS_EResult::EOS_Success) {
            return -1.0;
        }
        const double progress = achievement->Progress;
        sdk.Achievements_PlayerAchievement_Release(achievement);
        return progress;
    };
    EXPECT_EQ(unlocked("GOOD"), 1.0);
    EXPECT_EQ(unlocked("HALF"), 0.5);
    EXPECT_EQ(unlocked("BAD"), -1.0);
    EXPECT_EQ(unlocked("broken"), -1.0);

    EOS_Stats_Stat* stat = nullptr;
    const EOS_Stats_CopyStatByNameOptions kills = {1, user, "kills"};
    ASSERT_EQ(sdk.Stats_CopyStatByName(sdk.Platform_GetStatsInterface(platform), &kills, &stat),
              EOS_EResult::EOS_Success);
    EXPECT_EQ(stat->Value, 12);
    EXPECT_EQ(std::string(stat->Name), "kills");
    sdk.Stats_Stat_Release(stat);
    const EOS_Stats_CopyStatByNameOptions huge = {1, user, "huge"};
    EXPECT_EQ(sdk.Stats_CopyStatByName(sdk.Platform_GetStatsInterface(platform), &huge, &stat),
              EOS_EResult::EOS_NotFound);
    sdk.Platform_Release(platform);
    EXPECT_EQ(sdk.Shutdown(), EOS_EResult::EOS_Success);
}

} // namespace
} // namespace yv::os
