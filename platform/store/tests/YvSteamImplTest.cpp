#include "platform/store/YvSteamImpl.h"

#include "platform/app/YvComponents.h"
#include "platform/os/StoreLocalSteam.h"
#include "platform/store/tests/StoreTestSupport.h"
#include "testing/ChildProcess.h"
#include "testing/PlatformHome.h"
#include "testing/ScopedEnv.h"
#include "testing/TempDir.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace yv {
namespace {

using ash::testing::ReadFile;
using ash::testing::ScopedEnv;
using ash::testing::TempDir;
using os::StoreLocalSteam;
using storetest::ScopedStoreTable;

constexpr uint32_t TestAppId = 480;
constexpr int WaitMs = 10000;

class ScopedSteamApi {
public:
    explicit ScopedSteamApi(os::StoreSteamApi& api) { os::SetStoreSteamApi(&api); }
    ~ScopedSteamApi() { os::SetStoreSteamApi(nullptr); }
};

class SteamGame : public Steam::GameInterface {
public:
    bool CheckStartupStatus(SteamStartupStatus status) override {
        seenStatus = status;
        return accept;
    }
    void DisplayMessage(const wchar_t* text) override { messages.emplace_back(text); }

    bool accept = true;
    std::optional<SteamStartupStatus> seenStatus;
    std::vector<std::wstring> messages;
};

class GameTexts : public Localization::GameInterface {
public:
    bool GetTextByKey(String& out, int category, const char* key) override {
        if (category == 2 && std::string(key) == "menu_steamoverlaydisabled") {
            out = "Overlay is off";
            return true;
        }
        return false;
    }
    bool GetTextByNumber(String&, int, int) override { return false; }
};

// A local client in a temporary folder, installed as the process's Steam API, with a service over it.
class YvSteamImplTest : public ::testing::Test {
protected:
    YvSteamImplTest() : m_client(m_dir / "steam"), m_installed(m_client) {}

    std::unique_ptr<YvSteamImpl> StartSteam(const char* commandLine = "") {
        auto steam = std::make_unique<YvSteamImpl>();
        steam->ParseCommandLine(commandLine);
        steam->Initialize(TestAppId);
        return steam;
    }

    // One frame: wake the Steam thread, wait until it has pumped, deliver what it queued, and wait for the
    // pump that delivery woke, so no pump is in flight afterwards.
    void Frame(YvSteamImpl& steam) {
        const int done = m_client.GetRunCallbacksCount();
        steam.DispatchCallbacks();
        ASSERT_TRUE(m_client.WaitForRunCallbacks(done + 1, WaitMs));
        steam.DispatchCallbacks();
        ASSERT_TRUE(m_client.WaitForRunCallbacks(done + 2, WaitMs));
    }

    ScopedStoreTable m_table;
    TempDir m_dir;
    StoreLocalSteam m_client;
    ScopedSteamApi m_installed;
};

struct PersonaRecorder {
    void OnPersona(os::PersonaStateChange_t* message) {
        ids.push_back(message->m_ulSteamID);
        threads.push_back(std::this_thread::get_id());
    }
    std::vector<uint64_t> ids;
    std::vector<std::thread::id> threads;
};

TEST_F(YvSteamImplTest, CallbacksRunOnTheSteamThreadAndReachHandlersInOrderOnTheNextDispatch) {
    auto steam = StartSteam();
    ASSERT_TRUE(steam->IsInitialized());
    PersonaRecorder recorder;
    Steam::Callback<PersonaRecorder, os::PersonaStateChange_t> callback(*steam, &recorder,
                                                                        &PersonaRecorder::OnPersona);

    const os::PersonaStateChange_t first = {1001, 1};
    const os::PersonaStateChange_t second = {1002, 1};
    m_client.PostCallback(os::PersonaStateChange_t::k_iCallback, &first, sizeof(first));
    m_client.ShowOverlay(true);
    m_client.PostCallback(os::PersonaStateChange_t::k_iCallback, &second, sizeof(second));

    // The first dispatch only wakes the Steam thread; its pump queues the messages.
    steam->DispatchCallbacks();
    ASSERT_TRUE(m_client.WaitForRunCallbacks(1, WaitMs));
    EXPECT_NE(m_client.GetLastRunCallbacksThread(), std::this_thread::get_id());
    EXPECT_TRUE(recorder.ids.empty());
    EXPECT_FALSE(steam->IsOverlayActive());

    steam->DispatchCallbacks();
    ASSERT_TRUE(m_client.WaitForRunCallbacks(2, WaitMs));
    EXPECT_EQ(recorder.ids, (std::vector<uint64_t>{1001, 1002}));
    EXPECT_EQ(recorder.threads, (std::vector<std::thread::id>(2, std::this_thread::get_id())));
    // The overlay handler saw it shown and asked for an input reset of keys, mouse and pads.
    EXPECT_TRUE(steam->IsOverlayActive());
    EXPECT_EQ(m_table.Input().GetPendingReset(), 0x7Bu);

    m_client.ShowOverlay(false);
    Frame(*steam);
    EXPECT_FALSE(steam->IsOverlayActive());
}

// Records what reaches it, and can destroy another callback object from its handler.
class RecordingCallback : public Steam::CallbackBase {
public:
    RecordingCallback(IYvSteam& steam, std::vector<std::string>& log, std::string name)
        : m_log(log), m_name(std::move(name)) {
        RegisterWith(steam, 9999); // a message id the client never sends
    }
    int GetCallbackSizeBytes() override { return sizeof(int); }
    void DeliverCallResult(void* payload, bool ioFailure, uint64_t apiCall) override {
        m_log.push_back(m_name + ":" + std::to_string(*static_cast<int*>(payload)) + ":" +
                        (ioFailure ? "io" : "ok") + ":" + std::to_string(apiCall));
        victim.reset();
    }
    void Deliver(void* payload) override {
        m_log.push_back(m_name + ":" + std::to_string(*static_cast<int*>(payload)));
        victim.reset();
    }
    std::unique_ptr<RecordingCallback> victim;

private:
    std::vector<std::string>& m_log;
    std::string m_name;
};

TEST_F(YvSteamImplTest, RemovedAndDestroyedCallbackObjectsAreSkippedAndOthersKeepTheirOrder) {
    auto steam = StartSteam();
    std::vector<std::string> log;
    RecordingCallback a(*steam, log, "a");
    RecordingCallback b(*steam, log, "b");
    a.victim = std::make_unique<RecordingCallback>(*steam, log, "c");
    RecordingCallback* c = a.victim.get();

    int values[] = {1, 2, 3, 4, 5};
    steam->QueueCallback(&b, &values[0]);
    steam->QueueCallback(c, &values[1]);
    steam->QueueCallResult(&a, &values[2], true, 77); // destroys c when delivered
    steam->QueueCallback(c, &values[3]);
    steam->QueueCallback(&b, &values[4]);
    steam->RemoveCallbacks(&b);
    values[1] = 20; // the queue holds copies
    steam->DispatchCallbacks();
    EXPECT_EQ(log, (std::vector<std::string>{"c:2", "a:3:io:77"}));

    // Nothing is left over for the next frame.
    log.clear();
    steam->DispatchCallbacks();
    EXPECT_TRUE(log.empty());
}

TEST_F(YvSteamImplTest, PersonaNamesOfFriendsComeAtOnceAndOfOthersWhenTheyArrive) {
    m_client.AddFriend(11, "Friendly");
    m_client.AddKnownUser(22, "Stranger");
    auto steam = StartSteam();
    std::vector<std::string> answers;
    auto answer = [&answers](const char* tag) {
        return [&answers, tag = std::string(tag)](const char* name) { answers.push_back(tag + "=" + name); };
    };

    steam->RequestPersonaName(11, answer("friend"));
    EXPECT_EQ(answers, (std::vector<std::string>{"friend=Friendly"}));

    steam->RequestPersonaName(22, answer("early"));
    steam->RequestPersonaName(22, answer("late"));
    steam->RequestPersonaName(33, answer("unknown")); // nothing to fetch: answered at once
    EXPECT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1], "unknown=[unknown]");

    Frame(*steam);
    EXPECT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers.back(), "late=Stranger");
}

TEST_F(YvSteamImplTest, StartUpStatusesAndTheirLogLines) {
    struct Case {
        StoreLocalSteam::ClientState state;
        bool withApps;
        SteamStartupStatus status;
        std::vector<std::string> lines;
    };
    const std::string advice = "Steam: Failed to initialize Steam. Make sure your Steam client is running "
                               "before launching the game.";
    const Case cases[] = {
        {StoreLocalSteam::ClientState::Running,
         true,
         SteamStartupStatus::Ok,
         {"Steam: Initializing.", "Steam: Successfully initialized."}},
        {StoreLocalSteam::ClientState::NotRunning,
         true,
         SteamStartupStatus::NotRunning,
         {"Steam: Initializing.", "Steam: Not running.", advice}},
        {StoreLocalSteam::ClientState::InitFails,
         true,
         SteamStartupStatus::InitFailed,
         {"Steam: Initializing.", "Steam: Failed to initialize.", advice}},
        {StoreLocalSteam::ClientState::Running,
         false,
         SteamStartupStatus::InitFailed,
         {"Steam: Initializing.", "Steam: Failed to initialize.", advice}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.status));
        m_table.Log().Clear();
        m_client.SetClientState(c.state);
        m_client.SetInterfaceAvailable(StoreLocalSteam::Interface::Apps, c.withApps);
        auto steam = StartSteam();
        EXPECT_EQ(steam->GetStartupStatus(), c.status);
        EXPECT_EQ(steam->IsInitialized(), c.status == SteamStartupStatus::Ok);
        EXPECT_EQ(steam->GetAppId(), c.status == SteamStartupStatus::Ok ? TestAppId : 0u);
        EXPECT_EQ(steam->StartupSucceeded(), c.status == SteamStartupStatus::Ok);
        EXPECT_EQ(m_table.Log().TaggedLines(), c.lines);
    }

    // The game's hook sees the status and can stop a start-up that went well.
    m_client.SetClientState(StoreLocalSteam::ClientState::Running);
    m_client.SetInterfaceAvailable(StoreLocalSteam::Interface::Apps, true);
    auto steam = StartSteam();
    SteamGame game;
    game.accept = false;
    steam->SetGameInterface(&game);
    EXPECT_FALSE(steam->StartupSucceeded());
    EXPECT_EQ(game.seenStatus, SteamStartupStatus::Ok);
}

TEST_F(YvSteamImplTest, WithoutASteamClientEveryOperationFallsBack) {
    os::StoreAbsentSteam absent;
    ScopedSteamApi installed(absent);
    auto steam = StartSteam();
    EXPECT_EQ(steam->GetStartupStatus(), SteamStartupStatus::NotRunning);
    EXPECT_FALSE(steam->StartupSucceeded());
    EXPECT_EQ(steam->GetSteamId(), 0u);
    const std::string user = os::GetOsUserName();
    EXPECT_EQ(std::string(steam->GetPersonaName().c_str()), user.empty() ? "?" : user);
    EXPECT_TRUE(steam->GetFriends(4).empty());
    std::string name;
    steam->RequestPersonaName(76561197960265729ull, [&name](const char* text) { name = text; });
    EXPECT_EQ(name, "76561197960265729");
    EXPECT_FALSE(steam->OpenOverlayWebPage("https://example.invalid/", true));
    EXPECT_FALSE(steam->UpdateStatInt("kills", [](int32_t v) { return v + 1; }));
    EXPECT_FALSE(steam->WriteCloudFile("save", "x", 1));
    steam->TriggerScreenshot();
    steam->DispatchCallbacks(); // still pumps harmlessly
}

TEST_F(YvSteamImplTest, OverlaySwitchesAndBigPicture) {
    struct Case {
        const char* commandLine;
        const char* tenfoot;
        bool overlayAllowed;
        bool bigPicture;
    };
    const Case cases[] = {
        {"", nullptr, true, false},
        {"-enablesteamoverlay", "0", true, false},
        {"-disablesteamoverlay -enablesteamoverlay", "1", false, true},
        {"-enablesteamoverlay -disablesteamoverlay", "yes", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commandLine);
        ScopedEnv disable("SteamOverlayDisableDX12", nullptr);
        ScopedEnv tenfoot("SteamTenfoot", c.tenfoot);
        m_table.Log().Clear();
        auto steam = StartSteam(c.commandLine);
        EXPECT_EQ(steam->IsOverlayAllowed(), c.overlayAllowed);
        const char* dx12 = std::getenv("SteamOverlayDisableDX12");
        EXPECT_EQ(dx12 != nullptr && std::string(dx12) == "1", !c.overlayAllowed);
        EXPECT_EQ(steam->IsBigPictureMode(), c.bigPicture);
        EXPECT_EQ(m_table.Log().All().find("Big Picture mode active.") != std::string::npos, c.bigPicture);
    }
}

TEST_F(YvSteamImplTest, OverlayOpenersReachTheClientOrTellThePlayerItIsDisabled) {
    m_client.AddFriend(11, "Friendly");
    auto steam = StartSteam();
    SteamGame game;
    GameTexts texts;
    steam->SetGameInterface(&game);
    m_table.Localization().RegisterGameInterface(&texts);

    EXPECT_TRUE(steam->OpenOverlayToUser(SteamOverlayPage::Achievements, 11, true));
    EXPECT_EQ(m_client.GetLastOverlayRequest(), "user achievements 11");
    EXPECT_TRUE(steam->OpenOverlayToUser(SteamOverlayPage::FriendRequestIgnore, 11, true));
    EXPECT_EQ(m_client.GetLastOverlayRequest(), "user friendrequestignore 11");
    EXPECT_FALSE(steam->OpenOverlayToUser(static_cast<SteamOverlayPage>(9), 11, true));
    EXPECT_FALSE(steam->OpenOverlayToUser(static_cast<SteamOverlayPage>(-1), 11, true));
    EXPECT_TRUE(steam->OpenOverlayInviteDialog(5, false));
    EXPECT_EQ(m_client.GetLastOverlayRequest(), "invite 5");
    EXPECT_TRUE(steam->OpenOverlayWebPage("https://example.invalid/a", false));
    EXPECT_EQ(m_client.GetLastOverlayRequest(), "web https://example.invalid/a");
    EXPECT_TRUE(steam->OpenOverlayStore(1234, 2, false));
    EXPECT_EQ(m_client.GetLastOverlayRequest(), "store 1234 2");
    EXPECT_TRUE(game.messages.empty());

    m_client.SetOverlayEnabled(false);
    EXPECT_FALSE(steam->OpenOverlayStore(1234, 0, false));
    EXPECT_TRUE(game.messages.empty());
    EXPECT_FALSE(steam->OpenOverlayWebPage("https://example.invalid/b", true));
    EXPECT_EQ(game.messages, (std::vector<std::wstring>{L"Overlay is off"}));
    EXPECT_EQ(m_client.GetLastOverlayRequest(), "store 1234 2");

    // Without a localized text the player sees the key.
    m_table.Localization().RegisterGameInterface(nullptr);
    EXPECT_FALSE(steam->OpenOverlayInviteDialog(5, true));
    EXPECT_EQ(game.messages.back(), L"?menu_steamoverlaydisabled");
}

TEST_F(YvSteamImplTest, UserAndFriendsComeFromTheClient) {
    m_client.SetUser(76561197960265740ull, "Local Hero");
    m_client.AddFriend(12, "B");
    m_client.AddFriend(11, "A");
    m_client.AddKnownUser(13, "not a friend");
    auto steam = StartSteam();
    EXPECT_EQ(steam->GetSteamId(), 76561197960265740ull);
    EXPECT_EQ(std::string(steam->GetPersonaName().c_str()), "Local Hero");
    const Vector<uint64_t> friends = steam->GetFriends(4);
    EXPECT_EQ(std::vector<uint64_t>(friends.begin(), friends.end()), (std::vector<uint64_t>{11, 12}));
    steam->TriggerScreenshot();
    EXPECT_EQ(m_client.GetScreenshotCount(), 1);
}

TEST_F(YvSteamImplTest, StatsSurviveARestartAndCloudWritesLandInTheRemoteFolder) {
    {
        auto steam = StartSteam();
        EXPECT_TRUE(steam->UpdateStatInt("kills", [](int32_t v) { return v + 5; }));
        EXPECT_TRUE(steam->UpdateStatInt("kills", [](int32_t v) { return v * 2; }));
        EXPECT_TRUE(steam->UpdateStatFloat("distance", [](float v) { return v + 2.5f; }));
        // A stat keeps its type; names must fit the store.
        EXPECT_FALSE(steam->UpdateStatFloat("kills", [](float v) { return v; }));
        EXPECT_FALSE(steam->UpdateStatInt("two words", [](int32_t v) { return v; }));

        const std::string save(300, '\x01');
        EXPECT_TRUE(steam->WriteCloudFile("profile.sav", save.data(), static_cast<int32_t>(save.size())));
        EXPECT_EQ(ReadFile(m_client.GetAppFolder() + "/remote/profile.sav"), save);
        EXPECT_TRUE(steam->WriteCloudFile("profile.sav", "new", 3));
        EXPECT_EQ(ReadFile(m_client.GetAppFolder() + "/remote/profile.sav"), "new");
        for (const char* name : {"../escape", "a/b", "..", ""}) {
            EXPECT_FALSE(steam->WriteCloudFile(name, "x", 1)) << name;
        }
        EXPECT_FALSE(steam->WriteCloudFile("negative", "x", -1));
    }
    // A new client over the same folder, as after a restart of the game.
    StoreLocalSteam restarted(m_dir / "steam");
    ScopedSteamApi installed(restarted);
    auto steam = StartSteam();
    int32_t kills = -1;
    EXPECT_TRUE(steam->UpdateStatInt("kills", [&kills](int32_t v) { return kills = v; }));
    EXPECT_EQ(kills, 10);
    float distance = -1.0f;
    EXPECT_TRUE(steam->UpdateStatFloat("distance", [&distance](float v) { return distance = v; }));
    EXPECT_EQ(distance, 2.5f);

    restarted.SetInterfaceAvailable(StoreLocalSteam::Interface::UserStats, false);
    EXPECT_FALSE(steam->UpdateStatInt("kills", [](int32_t v) { return v; }));
}

TEST(YvSteamImplTableTest, TheComponentTableStartsSteamOverTheSelectedClient) {
    // The client is chosen once per process, so each case runs in a child.
    for (const char* choice : {"absent", "local"}) {
        ash::testing::PlatformHome home;
        ScopedEnv selected("ASHGROVE_STORE_STEAM", choice);
        const bool present = std::string(choice) == "local";
        EXPECT_EQ(ash::testing::RunInChild([present] {
                      if (!CreateComponents(nullptr)) {
                          return 1;
                      }
                      IYvSteam& steam = *GetSteam();
                      steam.Initialize(TestAppId);
                      const SteamStartupStatus expected =
                          present ? SteamStartupStatus::Ok : SteamStartupStatus::NotRunning;
                      const bool ok = steam.GetStartupStatus() == expected &&
                                      steam.StartupSucceeded() == present &&
                                      (steam.GetSteamId() != 0) == present;
                      steam.DispatchCallbacks();
                      DestroyComponents();
                      return ok ? 0 : 2;
                  }),
                  0)
            << choice;
    }
}

TEST(SteamIdTest, DecimalTextBothWays) {
    struct Case {
        const char* text;
        uint64_t id;
    };
    const Case cases[] = {{"76561197960265729", 76561197960265729ull},
                          {"18446744073709551615", UINT64_MAX},
                          {"0", 0},
                          {"18446744073709551616", 0},
                          {"-1", 0},
                          {"12x", 0},
                          {"", 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(SteamIdFromString(c.text), c.id) << c.text;
    }
    EXPECT_EQ(SteamIdFromString(nullptr), 0u);
    EXPECT_EQ(std::string(SteamIdToString(UINT64_MAX).c_str()), "18446744073709551615");
    EXPECT_EQ(std::string(SteamIdToString(76561197960265729ull).c_str()), "76561197960265729");
}

} // namespace
} // namespace yv
