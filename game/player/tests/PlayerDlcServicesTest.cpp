#include "game/player/PlayerDlcServices.h"

#include "engine/files/FileSystemChain.h"
#include "engine/files/SpecMasks.h"
#include "engine/files/dlc/DLCSystemW32.h"
#include "engine/instance/Instance.h"
#include "game/net/NetManager.h"
#include "game/net/NetPlayerInfo.h"
#include "game/net/NetPlayerInfoManager.h"
#include "game/player/Player.h"
#include "game/save/LocalPlayerProfileData.h"
#include "testing/TempDir.h"
#include "tools/ashdata/ArchiveBuilder.h"
#include "tools/ashdata/DlcPackageBuilder.h"

#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

std::vector<Instance*> g_playerRewardedInstances;

void PlayerTestGrantRewards(Instance* instance) {
    g_playerRewardedInstances.push_back(instance);
}

// A data folder with the base archive, the base game's descriptor and one package licensing "capes".
struct PlayerDlcFixture {
    ash::testing::TempDir dir;
    PlayerDlcServices* services = InstallPlayerDlcServices();

    PlayerDlcFixture() {
        std::string error;
        ashdata::ArchiveBuilder base;
        base.SetRootName("data");
        EXPECT_TRUE(base.AddFile("data\\a.txt", "a", ~0ull, &error)) << error;
        EXPECT_TRUE(base.Write(dir / "bigfile.000", &error)) << error;
        ashdata::DlcPackageBuilder baseDescriptor;
        baseDescriptor.GetDescriptor().hasArchive = false;
        baseDescriptor.GetDescriptor().kind = 2;
        EXPECT_TRUE(baseDescriptor.Write(dir / "bigfile.000", &error)) << error;
        ashdata::DlcPackageBuilder package;
        package.GetDescriptor().packageId = 1;
        package.GetDescriptor().dlcIndex = 1;
        package.GetDescriptor().hasArchive = false;
        package.GetDescriptor().licenses = {"capes"};
        EXPECT_TRUE(package.Write(dir / "bigfile.capes.000", &error)) << error;
        services->SetGrantRewards(&PlayerTestGrantRewards);
        g_playerRewardedInstances.clear();
        NetManager::SetLocalUserID(5);
    }
    ~PlayerDlcFixture() {
        qel::DestroyDLCSystem();
        UninstallPlayerDlcServices();
        services->SetGrantRewards(nullptr);
        NetPlayerInfoManager::Clear();
        NetManager::SetLocalUserID(0);
        SetActiveLocalPlayerProfile(nullptr);
        ShutdownFileSystems();
        qel::FreeSpecMasks();
    }
    void Start() {
        SetUpFileSystems(dir.Path().c_str());
        ASSERT_TRUE(MountMainArchives());
        qel::CreateDLCSystem();
    }
};

TEST(PlayerDlcServicesTest, FeatureChangesGrantAndWithdrawTheLocalPlayersContent) {
    PlayerDlcFixture f;
    Instance instance;
    Player player(&instance);
    PlayerProgressData& progress = *Player::GetProgressData(&player);
    const uint32_t capes = qel::GetDlcFeatureId("capes");
    const uint32_t boots = qel::GetDlcFeatureId("boots");
    progress.SetFeatureContent(PlayerProgressData::FeatureContent_Item, {{100, capes}, {101, boots}});
    progress.SetFeatureContent(PlayerProgressData::FeatureContent_Trait, {{200, capes}});
    progress.SetFeatureContent(PlayerProgressData::FeatureContent_Collectible, {{300, boots}});
    progress.Grant(PlayerProgressData::FeatureContent_Item, 101); // its feature is gone
    progress.Grant(PlayerProgressData::FeatureContent_Item, 7);   // depends on no feature
    NetPlayerInfoManager::AddPlayerInfo(9)->BindPlayer(nullptr, nullptr);
    NetPlayerInfoManager::AddPlayerInfo(5)->BindPlayer(&player, &instance);

    f.Start();
    EXPECT_TRUE(progress.HasItem(100));
    EXPECT_TRUE(progress.HasTrait(200));
    EXPECT_FALSE(progress.HasItem(101));
    EXPECT_FALSE(progress.HasCollectible(300));
    EXPECT_TRUE(progress.HasItem(7));
    EXPECT_EQ(g_playerRewardedInstances, std::vector<Instance*>{&instance});

    // The package goes: its feature with it.
    ASSERT_EQ(remove((f.dir / "bigfile.capes.000.nfo").c_str()), 0);
    qel::DLCSystemW32& manager = *qel::GetDlcPackageManager();
    manager.RequestUnmount(1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!manager.IsUnmountIdle() && std::chrono::steady_clock::now() < deadline) {
        manager.Update();
        std::this_thread::yield();
    }
    ASSERT_TRUE(manager.IsUnmountIdle());
    EXPECT_FALSE(progress.HasItem(100));
    EXPECT_FALSE(progress.HasTrait(200));
    EXPECT_TRUE(progress.HasItem(7));
    EXPECT_EQ(g_playerRewardedInstances.size(), 2u);
}

TEST(PlayerDlcServicesTest, WithoutALocalPlayerInstanceNothingIsRefreshedOrRewarded) {
    PlayerDlcFixture f;
    Instance instance;
    Player player(&instance);
    PlayerProgressData& progress = *Player::GetProgressData(&player);
    progress.SetFeatureContent(PlayerProgressData::FeatureContent_Item,
                               {{100, qel::GetDlcFeatureId("capes")}});
    NetPlayerInfoManager::AddPlayerInfo(5); // no player bound yet
    NetPlayerInfoManager::AddPlayerInfo(6)->BindPlayer(&player, &instance);
    f.Start();
    EXPECT_TRUE(qel::GetDlcPackageManager()->IsFeaturePresent(qel::GetDlcFeatureId("capes")));
    EXPECT_FALSE(progress.HasItem(100));
    EXPECT_TRUE(g_playerRewardedInstances.empty());
}

TEST(PlayerDlcServicesTest, SlotsAboveTheFreeOnesFollowTheActiveProfile) {
    PlayerDlcFixture f;
    EXPECT_FALSE(qel::IsDlcSlotReleased(10));
    LocalPlayerProfileData profile;
    profile.SetReleasedContentCount(11);
    SetActiveLocalPlayerProfile(&profile);
    EXPECT_TRUE(qel::IsDlcSlotReleased(11));
    EXPECT_FALSE(qel::IsDlcSlotReleased(12));
}

} // namespace
