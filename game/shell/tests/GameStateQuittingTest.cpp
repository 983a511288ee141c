#include "game/shell/GameStateQuitting.h"

#include "engine/stream/PauseManager.h"
#include "game/net/NetManager.h"
#include "game/net/NetPlayerInfoManager.h"
#include "game/net/NetSessionBase.h"
#include "game/net/NetState.h"
#include "game/shell/GameStateMenuing.h"
#include "game/shell/GameStates.h"
#include "game/ui/UiMenuStateManager.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::vector<std::string>& GsqJournal() {
    static std::vector<std::string> journal;
    return journal;
}

bool& GsqNotificationShowing() {
    static bool showing = false;
    return showing;
}

bool& GsqUserNotificationShowing() {
    static bool showing = false;
    return showing;
}

GameStateHooks GsqRecordingHooks() {
    GameStateHooks hooks;
    hooks.showConnectionLost = [] {
        GsqJournal().push_back("hostLost");
        return int32_t(40);
    };
    hooks.isNotificationShowing = [](int32_t id) { return GsqNotificationShowing() && id == 40; };
    hooks.isUserNotificationShowing = [] { return GsqUserNotificationShowing(); };
    hooks.clearLevelForQuit = [] { GsqJournal().push_back("clearLevel"); };
    hooks.destroyFreeNetObjects = [] { GsqJournal().push_back("destroyNetObjects"); };
    hooks.resetNetStreamUnits = [] { GsqJournal().push_back("resetUnits"); };
    hooks.exitChallengeMode = [] { GsqJournal().push_back("exitChallenge"); };
    return hooks;
}

constexpr uint64_t GsqLocalUser = 8;
constexpr uint64_t GsqOtherUser = 9;

class GameStateQuittingTest : public ::testing::Test {
protected:
    void SetUp() override {
        GsqJournal().clear();
        GsqNotificationShowing() = false;
        GsqUserNotificationShowing() = false;
        UiMenuStateManager::Get().Reset();
        NetManager::SetLocalUserID(GsqLocalUser);
        CreateGameStates();
    }
    void TearDown() override {
        NetManager::Destroy();
        qel::GetPauseManager()->Reset();
        SetGameStateHooks({});
        NetPlayerInfoManager::Clear();
        NetManager::SetLocalUserID(0);
        UiMenuStateManager::Get().Reset();
    }
    // Playing (without hooks), then the quit; the hooks record from the quit on.
    static void Quit(bool force) {
        NetManager::RequestGameState(GameStateID_Playing, false, true);
        NetManager::Update(false);
        ASSERT_EQ(NetManager::GetCurrentGameStateID(), GameStateID_Playing);
        SetGameStateHooks(GsqRecordingHooks());
        NetManager::RequestGameState(GameStateID_Quitting, false, force);
        ASSERT_EQ(NetManager::GetNextGameStateID(), GameStateID_Quitting);
        NetManager::Update(false);
        ASSERT_EQ(NetManager::GetCurrentGameStateID(), GameStateID_Quitting);
    }
};

TEST_F(GameStateQuittingTest, QuittingEndsInMenuing) {
    struct Case {
        const char* what;
        bool session;
        bool host;
        bool leavingInGame;
        bool force;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"no session", false, false, false, false, {"clearLevel", "destroyNetObjects", "resetUnits"}},
        {"host, leaving in game", true, true, true, false, {"clearLevel", "destroyNetObjects", "resetUnits"}},
        {"host, forced", true, true, false, true, {"clearLevel", "destroyNetObjects", "resetUnits"}},
        {"client, forced by the network",
         true,
         false,
         true,
         true,
         {"hostLost", "clearLevel", "destroyNetObjects", "resetUnits"}},
        {"client", true, false, true, false, {"clearLevel", "destroyNetObjects", "resetUnits"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CreateGameStates();
        GsqJournal().clear();
        SetGameStateHooks({});
        if (c.session) {
            NetManager::StartSession(c.host ? GsqLocalUser : GsqOtherUser)->leavingInGame = c.leavingInGame;
        }
        Quit(c.force);
        EXPECT_EQ(GsqJournal(), c.expected);
        EXPECT_EQ(NetManager::GetNextGameStateID(), GameStateID_Menuing);
        if (c.leavingInGame) {
            EXPECT_EQ(NetManager::GetSession(), nullptr) << "the session was ended";
        }
        NetManager::Update(false);
        EXPECT_EQ(NetManager::GetCurrentGameStateID(), GameStateID_Menuing);
        NetManager::EndSession();
    }
}

TEST_F(GameStateQuittingTest, TitleReturnOpensThePressStartMenu) {
    NetManager::SetTitleReturn(true);
    Quit(false);
    EXPECT_EQ(GsqJournal().back(), "exitChallenge");
    EXPECT_FALSE(NetManager::GetTitleReturn());
    EXPECT_EQ(NetManager::GetNextGameStateID(), GameStateID_Menuing);
    auto* menuing = static_cast<GameStateMenuing*>(NetManager::GetGameState(GameStateID_Menuing));
    EXPECT_EQ(menuing->GetEntryMenu(), GameStateMenuing::EntryMenu_PressStart);

    // Already in Menuing, the press-start menu is pushed at once.
    NetManager::Update(false);
    ASSERT_EQ(NetManager::GetCurrentGameStateID(), GameStateID_Menuing);
    NetManager::Update(false);
    UiMenuStateManager::Get().PushMenuState(UiMenuStateManager::MenuStateMainMenu, -1.0f);
    UiMenuStateManager::Get().Update();
    GameStateQuitting::ReturnToMenuAfterSessionEnd();
    UiMenuStateManager::Get().Update();
    EXPECT_EQ(UiMenuStateManager::Get().GetCurrentMenuState(), UiMenuStateManager::MenuStatePressStart);
    EXPECT_EQ(UiMenuStateManager::Get().GetStackDepth(), 1u);
}

// The network state that leaves a session (registered here so that the leave request is accepted).
class GsqLeavingState : public NetState {
public:
    NetStateID GetID() const override { return NetStateID_LeavingPC; }
};

TEST_F(GameStateQuittingTest, WhileTheSessionIsBeingLeftTheSessionLeftEventFinishesTheQuit) {
    NetManager::Get()->GetNetStateController().AddState(new GsqLeavingState, NetStateID_LeavingPC, false);
    NetManager::StartSession(GsqLocalUser);
    Quit(false);
    EXPECT_EQ(NetManager::GetNextNetStateID(), NetStateID_LeavingPC);
    EXPECT_EQ(GsqJournal(), (std::vector<std::string>{"clearLevel", "destroyNetObjects"}));
    EXPECT_EQ(NetManager::GetNextGameStateID(), GameStateID_Quitting);

    auto& quitting = *static_cast<GameStateQuitting*>(NetManager::GetGameState(GameStateID_Quitting));
    GsqJournal().clear();
    quitting.OnNetworkEvent(0x20000);
    EXPECT_TRUE(GsqJournal().empty()) << "only event 0x40000 is handled";
    NetManager::NotifyListeners(NetManager::EventSessionLeft);
    EXPECT_EQ(GsqJournal(), (std::vector<std::string>{"resetUnits"}));
    EXPECT_EQ(NetManager::GetNextGameStateID(), GameStateID_Menuing);
    NetManager::Update(false);
    ASSERT_EQ(NetManager::GetCurrentGameStateID(), GameStateID_Menuing);
    GsqJournal().clear();
    NetManager::NotifyListeners(NetManager::EventSessionLeft);
    EXPECT_TRUE(GsqJournal().empty());
}

TEST_F(GameStateQuittingTest, HostLossPausesAPlayingLevelAndIsNotShownTwice) {
    NetManager::StartSession(GsqOtherUser);
    NetManager::RequestGameState(GameStateID_Playing, false, true);
    NetManager::Update(false);
    SetGameStateHooks(GsqRecordingHooks());
    NetManager::ReportHostLost();
    EXPECT_TRUE(qel::GetPauseManager()->IsPaused());
    EXPECT_EQ(GsqJournal(), (std::vector<std::string>{"hostLost"}));

    // While that notification is on screen nothing more happens.
    qel::GetPauseManager()->ReleasePause(nullptr, GameStateQuitting::HostLostPauseGroup,
                                         GameStateQuitting::HostLostPauseReason);
    GsqNotificationShowing() = true;
    NetManager::ReportHostLost();
    EXPECT_FALSE(qel::GetPauseManager()->HasPauseRequests());
    EXPECT_EQ(GsqJournal().size(), 1u);

    // Gone from the screen, but the user manager's own notification is up: the pause only.
    GsqNotificationShowing() = false;
    GsqUserNotificationShowing() = true;
    NetManager::ReportHostLost();
    EXPECT_TRUE(qel::GetPauseManager()->HasPauseRequests());
    EXPECT_EQ(GsqJournal().size(), 1u);
}

TEST_F(GameStateQuittingTest, QuitToMenuQuitsALevelAndReturnsFromTheFrontEnd) {
    NetManager::RequestGameState(GameStateID_Playing, false, true);
    NetManager::Update(false);
    NetManager::QuitToMenu();
    EXPECT_EQ(NetManager::GetNextGameStateID(), GameStateID_Quitting);
    NetManager::QuitToMenu(); // already requested: nothing more
    NetManager::Update(false);
    NetManager::Update(false);
    ASSERT_EQ(NetManager::GetCurrentGameStateID(), GameStateID_Menuing);

    SetGameStateHooks(GsqRecordingHooks());
    NetManager::QuitToMenu();
    EXPECT_TRUE(GsqJournal().empty()) << "without the title-return flag the front end stays as it is";
    NetManager::SetTitleReturn(true);
    NetManager::QuitToMenu();
    EXPECT_EQ(GsqJournal(), (std::vector<std::string>{"exitChallenge"}));
    EXPECT_FALSE(NetManager::GetTitleReturn());
    UiMenuStateManager::Get().Update();
    EXPECT_EQ(UiMenuStateManager::Get().GetCurrentMenuState(), UiMenuStateManager::MenuStatePressStart);
}

} // namespace
