#include "platform/store/YvEpicImpl.h"

#include "platform/app/YvComponents.h"
#include "platform/os/StoreLocalEos.h"
#include "platform/store/tests/StoreTestSupport.h"
#include "testing/ChildProcess.h"
#include "testing/PlatformHome.h"
#include "testing/ScopedEnv.h"
#include "testing/TempDir.h"

#include <climits>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace yv {
namespace {

using ash::testing::ReadFile;
using ash::testing::TempDir;
using os::EOS_EResult;
using os::StoreLocalEos;
using storetest::ScopedStoreTable;

constexpr const char* TestClientSecret = "Q2xpZW50U2VjcmV0Rm9yVGVzdHNPbmx5MTIzNDU2Nzg";
constexpr const char* TestEncryptionKey = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

class ScopedEosSdk {
public:
    explicit ScopedEosSdk(os::StoreEosSdk& sdk) { os::SetStoreEosSdk(&sdk); }
    ~ScopedEosSdk() { os::SetStoreEosSdk(nullptr); }
};

EpicPlatformOptions TestOptions() {
    EpicPlatformOptions options;
    options.ProductId = "ashgroveproduct";
    options.SandboxId = "sandbox";
    options.DeploymentId = "deployment";
    options.ClientId = "client";
    options.ClientSecret = TestClientSecret;
    options.ProductName = "Ashgrove";
    options.ProductVersion = "1.0";
    options.EncryptionKey = TestEncryptionKey;
    options.UsePlatformMemoryFunctions = true;
    return options;
}

class RefusingGame : public Epic::GameInterface {
public:
    bool CheckStartupStatus(EpicStartupStatus) override { return false; }
};

class YvEpicImplTest : public ::testing::Test {
protected:
    YvEpicImplTest() : m_sdk(m_dir / "epic"), m_installed(m_sdk) {}

    std::unique_ptr<YvEpicImpl> StartEpic(const char* commandLine = "") {
        auto epic = std::make_unique<YvEpicImpl>();
        epic->SetLoginCredentialType(EpicLoginExternalAuth);
        epic->ParseCommandLine(commandLine);
        epic->Initialize(TestOptions());
        return epic;
    }

    ScopedStoreTable m_table;
    TempDir m_dir;
    StoreLocalEos m_sdk;
    ScopedEosSdk m_installed;
};

TEST_F(YvEpicImplTest, StartUpLogsEachStepRoutesTheSdkLogAndTakesEveryInterface) {
    auto epic = StartEpic();
    EXPECT_EQ(m_table.Log().TaggedLines(),
              (std::vector<std::string>{"Epic: Initializing Epic SDK.",
                                        "Epic: Initialized. Setting Logging Callback ...",
                                        "Epic: Logging Callback Set", "Epic: Creating platform.",
                                        "Epic: LogEOS: Local platform created.", "Epic: Platform created."}));
    EXPECT_TRUE(epic->IsInitialized());
    EXPECT_TRUE(epic->IsAvailable());
    EXPECT_TRUE(epic->StartupSucceeded());
    EXPECT_EQ(m_sdk.GetLogLevel(), os::EOS_ELogLevel::EOS_LOG_Verbose);
    EXPECT_NE(epic->GetPlatform(), nullptr);
    EXPECT_NE(epic->GetAuthInterface(), nullptr);
    EXPECT_NE(epic->GetConnectInterface(), nullptr);
    EXPECT_NE(epic->GetLeaderboardsInterface(), nullptr);
    EXPECT_NE(epic->GetFriendsInterface(), nullptr);
    EXPECT_NE(epic->GetUserInfoInterface(), nullptr);
    EXPECT_NE(epic->GetLobbyInterface(), nullptr);
    EXPECT_EQ(std::string(epic->GetPlatformOptions().ProductId.c_str()), "ashgroveproduct");
    EXPECT_EQ(epic->GetLoginCredentialType(), EpicLoginExternalAuth);

    RefusingGame game;
    epic->SetGameInterface(&game);
    EXPECT_FALSE(epic->StartupSucceeded());
}

TEST_F(YvEpicImplTest, EveryStartUpFailureLeavesTheServiceUnavailable) {
    const char* interfaces[] = {"Auth",         "Connect", "Achievements", "Stats",
                                "Leaderboards", "Friends", "UserInfo",     "Lobby"};
    for (int missing = 0; missing < 8; ++missing) {
        SCOPED_TRACE(interfaces[missing]);
        m_table.Log().Clear();
        m_sdk.SetMissingInterface(missing);
        auto epic = StartEpic();
        EXPECT_EQ(m_table.Log().TaggedLines().back(),
                  std::string("Epic: Failed to get a handle to the ") + interfaces[missing] + " Interface!");
        EXPECT_FALSE(epic->IsAvailable());
        EXPECT_FALSE(epic->StartupSucceeded());
    }
    m_sdk.SetMissingInterface(-1);

    m_table.Log().Clear();
    m_sdk.SetFailPlatformCreate(true);
    {
        auto epic = StartEpic();
        EXPECT_EQ(m_table.Log().TaggedLines().back(), "Epic: Failed to create platform!");
        EXPECT_EQ(epic->GetStartupStatus(), EpicStartupStatus::Failed);
        EXPECT_FALSE(epic->IsAvailable());
        EXPECT_EQ(epic->GetPlatform(), nullptr);
    }
    m_sdk.SetFailPlatformCreate(false);

    // No SDK on the machine.
    os::StoreAbsentEos absent;
    ScopedEosSdk installed(absent);
    m_table.Log().Clear();
    auto epic = StartEpic();
    EXPECT_EQ(m_table.Log().TaggedLines(),
              (std::vector<std::string>{"Epic: Initializing Epic SDK.", "Epic: Initialization Failed!"}));
    EXPECT_FALSE(epic->IsAvailable());
    EXPECT_FALSE(epic->StartupSucceeded());
    int32_t value = 0;
    EXPECT_FALSE(epic->GetStat(nullptr, "kills", value));
    EXPECT_FALSE(epic->IsAchievementUnlocked(nullptr, "first"));
    epic->UnlockAchievement(nullptr, "first");
    epic->Tick();
}

TEST_F(YvEpicImplTest, NoEpicDisablesTheIntegrationWhateverElseIsGiven) {
    auto epic = StartEpic("-epicapp=Game -noepic -AUTH_TYPE=exchangecode");
    EXPECT_EQ(m_table.Log().TaggedLines(), (std::vector<std::string>{"Epic: Disabling integration."}));
    EXPECT_FALSE(epic->IsEnabled());
    EXPECT_FALSE(epic->IsAvailable());
    EXPECT_TRUE(epic->StartupSucceeded());
    EXPECT_EQ(std::string(epic->GetEpicApp()), "Game");

    bool called = false;
    const os::EOS_Stats_QueryStatsOptions options = {3, m_sdk.GetLocalProductUserId(), 0, 0, nullptr,
                                                     0, m_sdk.GetLocalProductUserId()};
    EXPECT_EQ(epic->QueryStats(options, nullptr, [&](int32_t, const auto*) { called = true; }), -1);
    epic->Tick();
    EXPECT_FALSE(called);
}

TEST_F(YvEpicImplTest, CommandLineSwitches) {
    YvEpicImpl epic;
    epic.ParseCommandLine("game.exe  -AUTH_LOGIN=unused -AUTH_PASSWORD=hunter2 -epicusername=Hero "
                          "-EPICUSERID=0123abc -epiclocale=en-GB -epicapp=Ashgrove -epicenv=Prod "
                          "-EpicPortal -DevCredentials=Cred -epicapp");
    EXPECT_EQ(std::string(epic.GetAuthPassword()), "hunter2");
    EXPECT_EQ(std::string(epic.GetEpicUserName()), "Hero");
    EXPECT_EQ(std::string(epic.GetEpicUserId()), "0123abc");
    EXPECT_EQ(std::string(epic.GetEpicLocale()), "en-GB");
    EXPECT_EQ(std::string(epic.GetEpicEnv()), "Prod");
    EXPECT_EQ(std::string(epic.GetDevCredentials()), "Cred");
    EXPECT_EQ(std::string(epic.GetEpicApp()), ""); // the later bare switch stores an empty text
    EXPECT_EQ(epic.GetLoginCredentialType(), EpicLoginAccountPortal);
    EXPECT_TRUE(epic.IsEnabled());

    struct Case {
        const char* line;
        int32_t type;
        const char* devPort;
    };
    const Case cases[] = {
        {"-AUTH_TYPE=ExchangeCode", EpicLoginExchangeCode, ""},
        {"-auth_type=EXCHANGECODE", EpicLoginExchangeCode, ""},
        {"-AUTH_TYPE=password", EpicLoginAccountPortal, ""},
        {"-DevPort=localhost:6300", EpicLoginDeveloper, "localhost:6300"},
        {"-DevPort=localhost:6300 -AUTH_TYPE=exchangecode", EpicLoginExchangeCode, "localhost:6300"},
        {"-AUTH_TYPE=exchangecode -DevPort=localhost:6300", EpicLoginDeveloper, "localhost:6300"},
    };
    for (const Case& c : cases) {
        YvEpicImpl parsed;
        parsed.ParseCommandLine(c.line);
        EXPECT_EQ(parsed.GetLoginCredentialType(), c.type) << c.line;
        EXPECT_EQ(std::string(parsed.GetDevPort()), c.devPort) << c.line;
    }
}

TEST_F(YvEpicImplTest, AchievementsAndStatsSurviveARestart) {
    os::EOS_ProductUserId user = m_sdk.GetLocalProductUserId();
    {
        auto epic = StartEpic();
        epic->UnlockAchievement(user, "ACH_FIRST_STEPS");
        epic->IngestStat(user, "kills", 3);
        epic->IngestStat(user, "kills", 4);
        EXPECT_FALSE(epic->IsAchievementUnlocked(user, "ACH_FIRST_STEPS")); // completes on the next tick
        epic->Tick();
        EXPECT_TRUE(epic->IsAchievementUnlocked(user, "ACH_FIRST_STEPS"));
        EXPECT_FALSE(epic->IsAchievementUnlocked(user, "ACH_OTHER"));
        int32_t kills = 0;
        EXPECT_TRUE(epic->GetStat(user, "kills", kills));
        EXPECT_EQ(kills, 7);
        int32_t untouched = 42;
        EXPECT_FALSE(epic->GetStat(user, "deaths", untouched));
        EXPECT_EQ(untouched, 42);
        // The copies were allocated through the platform allocator the options asked for.
        EXPECT_EQ(m_sdk.GetCallerAllocationCount(), 2);
    }
    // A new SDK over the same folder, as after a restart of the game.
    StoreLocalEos restarted(m_dir / "epic");
    ScopedEosSdk installed(restarted);
    auto epic = StartEpic();
    user = restarted.GetLocalProductUserId();
    epic->QueryPlayerAchievements(user);
    epic->Tick();
    EXPECT_TRUE(epic->IsAchievementUnlocked(user, "ACH_FIRST_STEPS"));
    int32_t kills = 0;
    EXPECT_TRUE(epic->GetStat(user, "kills", kills));
    EXPECT_EQ(kills, 7);
}

TEST_F(YvEpicImplTest, SdkErrorsAreOnlyLogged) {
    auto epic = StartEpic();
    m_table.Log().Clear();
    epic->UnlockAchievement(m_sdk.GetLocalProductUserId(), "two words");
    epic->IngestStat(nullptr, "kills", 1);
    epic->QueryPlayerAchievements(nullptr);
    EXPECT_TRUE(m_table.Log().TaggedLines().empty());
    epic->Tick();
    EXPECT_EQ(m_table.Log().TaggedLines(),
              (std::vector<std::string>{
                  "Epic: [EOS SDK] Achievements - Unlock Achievements Error: EOS_InvalidParameters",
                  "Epic: Stats - Ingest Stats Error: EOS_InvalidUser",
                  "Epic: [EOS SDK] Achievements - Query Achievements Error: EOS_InvalidUser"}));
}

TEST_F(YvEpicImplTest, RequestsCompleteOnTickWithTheCallersDataAndCancelledOnesStaySilent) {
    auto epic = StartEpic();
    os::EOS_ProductUserId user = m_sdk.GetLocalProductUserId();
    const os::EOS_Stats_QueryStatsOptions stats = {3, user, 0, 0, nullptr, 0, user};
    int userData = 0;
    std::vector<std::string> seen;
    auto record = [&seen](const char* what) {
        return [&seen, what](int32_t id, const auto* info) {
            seen.push_back(std::string(what) + " " + std::to_string(id) + " " +
                           os::EOS_EResult_ToString(info->ResultCode));
        };
    };

    const int32_t first = epic->QueryStats(stats, &userData, [&](int32_t id, const auto* info) {
        EXPECT_EQ(info->ClientData, &userData);
        EXPECT_EQ(info->LocalUserId, user);
        seen.push_back("stats " + std::to_string(id));
        // A request made from a callback completes on the following tick.
        const os::EOS_Friends_QueryFriendsOptions friends = {1, m_sdk.GetLocalEpicAccountId()};
        epic->QueryFriends(friends, nullptr, record("friends"));
    });
    const os::EOS_Leaderboards_QueryLeaderboardRanksOptions ranks = {2, "weekly", user};
    const int32_t cancelled = epic->QueryLeaderboardRanks(ranks, nullptr, record("ranks"));
    const os::EOS_UserInfo_QueryUserInfoByExternalAccountOptions external = {1, m_sdk.GetLocalEpicAccountId(),
                                                                             "76561197960265729", 0};
    const int32_t third = epic->QueryUserInfoByExternalAccount(external, nullptr, record("external"));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(third, 2);
    epic->CancelRequest(cancelled);
    EXPECT_TRUE(seen.empty());

    epic->Tick();
    EXPECT_EQ(seen, (std::vector<std::string>{"stats 0", "external 2 EOS_NotFound"}));
    epic->Tick();
    EXPECT_EQ(seen.back(), "friends 3 EOS_Success");

    // A request still pending when the service goes is released with it.
    epic->QueryStats(stats, nullptr, record("never"));
    epic.reset();
    EXPECT_EQ(seen.size(), 3u);
}

TEST(YvEpicImplTableTest, TheComponentTableStartsEpicOverTheSelectedSdk) {
    // The SDK is chosen once per process, so each case runs in a child.
    for (const char* choice : {"absent", "local"}) {
        ash::testing::PlatformHome home;
        ash::testing::ScopedEnv selected("ASHGROVE_STORE_EPIC", choice);
        const bool present = std::string(choice) == "local";
        EXPECT_EQ(ash::testing::RunInChild([present] {
                      if (!CreateComponents(nullptr)) {
                          return 1;
                      }
                      IYvEpic& epic = *GetEpic();
                      epic.Initialize(TestOptions());
                      const bool ok = epic.IsAvailable() == present && epic.StartupSucceeded() == present;
                      epic.Tick();
                      DestroyComponents();
                      return ok ? 0 : 2;
                  }),
                  0)
            << choice;
    }
}

TEST(YvEpicRequestIdTest, IdsSkipMinusOne) {
    const std::pair<int32_t, int32_t> cases[] = {
        {0, 1}, {41, 42}, {INT32_MAX, INT32_MIN}, {INT32_MIN, INT32_MIN + 1}, {-3, -2}, {-2, 0}};
    for (const auto& [current, next] : cases) {
        EXPECT_EQ(YvEpicImpl::NextRequestId(current), next) << current;
    }
}

TEST_F(YvEpicImplTest, SdkLogLevelsChooseTheLineForm) {
    auto epic = StartEpic();
    m_table.Log().Clear();
    using Level = os::EOS_ELogLevel;
    m_sdk.EmitLog("LogCat", "off", Level::EOS_LOG_Off);
    m_sdk.EmitLog("LogCat", "fatal", Level::EOS_LOG_Fatal);
    m_sdk.EmitLog("LogCat", "error", Level::EOS_LOG_Error);
    m_sdk.EmitLog("LogCat", "warning", Level::EOS_LOG_Warning);
    m_sdk.EmitLog("LogCat", "info", Level::EOS_LOG_Info);
    m_sdk.EmitLog("LogCat", "verbose", Level::EOS_LOG_Verbose);
    m_sdk.EmitLog("LogCat", "very verbose", Level::EOS_LOG_VeryVerbose); // above the level the service sets
    EXPECT_EQ(m_table.Log().TaggedLines(),
              (std::vector<std::string>{"Epic: ERROR: LogCat: fatal", "Epic: ERROR: LogCat: error",
                                        "Epic: WARNING: LogCat: warning", "Epic: LogCat: info",
                                        "Epic: LogCat: verbose"}));
}

TEST_F(YvEpicImplTest, SecretsReachNeitherTheLogNorAFile) {
    auto epic = StartEpic("-AUTH_PASSWORD=Pa55w0rdSecret -AUTH_TYPE=exchangecode");
    os::EOS_ProductUserId user = m_sdk.GetLocalProductUserId();
    epic->UnlockAchievement(user, "ACH_SECRET_TEST");
    epic->IngestStat(user, "kills", 1);
    epic->Tick();
    EXPECT_EQ(std::string(epic->GetAuthPassword()), "Pa55w0rdSecret");

    std::vector<std::string> contents = {m_table.Log().All()};
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_dir.Path())) {
        if (entry.is_regular_file()) {
            ++files;
            contents.push_back(ReadFile(entry.path().string()));
        }
    }
    EXPECT_EQ(files, 2); // the achievements and the stats
    for (const std::string& content : contents) {
        for (const char* secret : {"Pa55w0rdSecret", TestClientSecret, TestEncryptionKey}) {
            EXPECT_EQ(content.find(secret), std::string::npos) << secret;
        }
    }
}

// Cannot write ids: the service reports the SDK error.
class IdWritingFails : public StoreLocalEos {
public:
    using StoreLocalEos::StoreLocalEos;
    EOS_EResult ProductUserId_ToString(os::EOS_ProductUserId, char*, int32_t*) override {
        return EOS_EResult::EOS_LimitExceeded;
    }
};

TEST_F(YvEpicImplTest, IdTexts) {
    os::EOS_ProductUserId user = m_sdk.GetLocalProductUserId();
    const String userText = ProductUserIdToString(user);
    EXPECT_EQ(userText.size(), 32u);
    EXPECT_EQ(ProductUserIdFromString(userText.c_str()), user);
    EXPECT_EQ(ProductUserIdFromString("not an id"), nullptr);
    EXPECT_EQ(std::string(ProductUserIdToString(nullptr).c_str()), "<invalid>");
    EXPECT_EQ(EpicAccountIdToString(m_sdk.GetLocalEpicAccountId()).size(), 32u);
    EXPECT_EQ(std::string(EpicAccountIdToString(nullptr).c_str()), "<invalid>");

    IdWritingFails failing(m_dir / "failing");
    ScopedEosSdk installed(failing);
    EXPECT_EQ(std::string(ProductUserIdToString(failing.GetLocalProductUserId()).c_str()), "<error>");
    EXPECT_EQ(m_table.Log().TaggedLines().back(), "Epic: Product Id To String Error: 22(EOS_LimitExceeded)");

    EXPECT_EQ(std::string(UInt64ToString(UINT64_MAX).c_str()), "18446744073709551615");
    struct Case {
        const char* text;
        bool parsed;
        uint64_t value;
    };
    const Case cases[] = {{"123", true, 123},
                          {"18446744073709551615", true, UINT64_MAX},
                          {"18446744073709551616", false, 7},
                          {"-5", false, 7},
                          {"12abc", false, 7},
                          {"", false, 7}};
    for (const Case& c : cases) {
        uint64_t target = 7;
        EXPECT_EQ(StringToUInt64(c.text, target), c.parsed) << c.text;
        EXPECT_EQ(target, c.value) << c.text;
    }
}

} // namespace
} // namespace yv
