#include "platform/os/StoreLocalSteam.h"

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

TEST(StoreLocalSteamTest, TheProcessBackEndIsTheLocalClientUnlessAbsentIsAsked) {
    // The choice is made once per process, so each case runs in a child.
    struct Case {
        const char* choice;
        bool running;
    };
    for (const Case& c : {Case{nullptr, true}, Case{"local", true}, Case{"absent", false}}) {
        TempDir home;
        ScopedEnv data("XDG_DATA_HOME", home.Path());
        ScopedEnv choice("ASHGROVE_STORE_STEAM", c.choice);
        EXPECT_EQ(RunInChild([&] {
                      StoreSteamApi& api = GetStoreSteamApi();
                      if (api.IsSteamRunning() != c.running || api.Init(480) != c.running) {
                          return 1;
                      }
                      return (api.SteamUser() != nullptr) == c.running ? 0 : 2;
                  }),
                  0)
            << (c.choice != nullptr ? c.choice : "(unset)");
    }
}

TEST(StoreLocalSteamTest, DamagedStatLinesAreSkippedAndTheOthersKept) {
    TempDir dir;
    StoreLocalSteam client(dir.Path());
    ASSERT_TRUE(client.Init(7));
    const std::string folder = client.GetAppFolder();
    client.Shutdown();
    ASSERT_EQ(folder, dir / "7");
    ASSERT_TRUE(CreateDirectories(folder));
    ASSERT_TRUE(WriteFile(folder + "/stats.txt", "i good 5\n"
                                                 "i toolarge 99999999999\n"
                                                 "f ratio 0.25\n"
                                                 "x unknown 1\n"
                                                 "i missing\n"
                                                 "i notanumber 12abc\n"
                                                 "\n"
                                                 "f bad nan-ish\n"));
    ASSERT_TRUE(client.Init(7));
    ISteamUserStats& stats = *client.SteamUserStats();
    int32_t value = -1;
    EXPECT_TRUE(stats.GetStat("good", &value));
    EXPECT_EQ(value, 5);
    float ratio = 0.0f;
    EXPECT_TRUE(stats.GetStat("ratio", &ratio));
    EXPECT_EQ(ratio, 0.25f);
    for (const char* dropped : {"toolarge", "notanumber"}) {
        EXPECT_TRUE(stats.GetStat(dropped, &value));
        EXPECT_EQ(value, 0) << dropped; // unknown again, so it reads as 0
    }
    EXPECT_FALSE(stats.GetStat("good", &ratio)); // an int stat is not read as a float
}

// Unregisters another callback object from inside its own run.
class UnregisteringCallback : public SteamCallbackBase {
public:
    void Run(void*, bool, SteamApiCall) override {}
    void Run(void*) override {
        ++runs;
        if (other != nullptr) {
            api->UnregisterCallback(other);
        }
    }
    int GetCallbackSizeBytes() override { return 1; }

    StoreSteamApi* api = nullptr;
    SteamCallbackBase* other = nullptr;
    int runs = 0;
};

TEST(StoreLocalSteamTest, CallbacksUnregisteredDuringAPumpAreNotRun) {
    TempDir dir;
    StoreLocalSteam client(dir.Path());
    UnregisteringCallback first;
    UnregisteringCallback second;
    first.api = &client;
    first.other = &second;
    client.RegisterCallback(&first, GameOverlayActivated_t::k_iCallback);
    client.RegisterCallback(&second, GameOverlayActivated_t::k_iCallback);
    client.ShowOverlay(true);
    client.RunCallbacks(); // not initialised: nothing is delivered, the message waits
    EXPECT_EQ(first.runs, 0);
    ASSERT_TRUE(client.Init(1));
    client.RunCallbacks();
    EXPECT_EQ(first.runs, 1);
    EXPECT_EQ(second.runs, 0);
    client.UnregisterCallback(&first);
}

} // namespace
} // namespace yv::os
