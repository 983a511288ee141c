#include "game/shell/GameStateMenuing.h"

#include "engine/input/InputStateSlots.h"
#include "game/net/GameStateController.h"
#include "game/net/NetManager.h"
#include "game/net/NetPlayerInfo.h"
#include "game/net/NetPlayerInfoManager.h"
#include "game/shell/GameFrameState.h"
#include "game/shell/GameStateObjectViewer.h"
#include "game/shell/GameStates.h"
#include "game/shell/PCGameShell.h"
#include "game/ui/UiMenuStateManager.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace {

// What the states asked of the hooked services, in order; level loads record the next-level buffer.
std::vector<std::string>& GsmJournal() {
    static std::vector<std::string> journal;
    return journal;
}

GameStateHooks GsmRecordingHooks() {
    GameStateHooks hooks;
    hooks.pushPlatformState = [](const char* name) { GsmJournal().push_back(std::string("push ") + name); };
    hooks.popPlatformState = [](const char* name, bool) {
        GsmJournal().push_back(std::string("pop ") + name);
    };
    hooks.resetAutosaveState = [] { GsmJournal().push_back("resetAutosave"); };
    hooks.resetMacroPermutations = [] { GsmJournal().push_back("resetMacros"); };
    hooks.resetLevelManagers = [] { GsmJournal().push_back("resetLevelManagers"); };
    hooks.setLevelChangeKind = [](int32_t kind) { GsmJournal().push_back("kind " + std::to_string(kind)); };
    hooks.exitLevel = [] { GsmJournal().push_back("exitLevel"); };
    hooks.setNetStreamEnabled = [](bool on) {
        GsmJournal().push_back(on ? "netStream on" : "netStream off");
    };
    hooks.clearPauseRequests = [] { GsmJournal().push_back("clearPause"); };
    hooks.openFrontEndUi = [] { GsmJournal().push_back("openFrontEndUi"); };
    hooks.resetMap = [] { GsmJournal().push_back("resetMap"); };
    hooks.createFrontEndWidgets = [](bool returned) {
        GsmJournal().push_back(returned ? "widgets returned" : "widgets");
    };
    hooks.destroyFrontEndWidgets = [] { GsmJournal().push_back("destroyWidgets"); };
    hooks.clearFrontEndInstances = [] { GsmJournal().push_back("clearInstances"); };
    hooks.loadFrontEndCollection = [] { GsmJournal().push_back("loadFrontEnd"); };
    hooks.clearLevelRunnable = [] { GsmJournal().push_back("clearRunnable"); };
    hooks.setLevelRunnableFrontEnd = [] { GsmJournal().push_back("runnableFrontEnd"); };
    hooks.loadLevel = [] { GsmJournal().push_back(std::string("load ") + GetGameFrameState().nextUnitName); };
    hooks.endLoadScreen = [] { GsmJournal().push_back("endLoadScreen"); };
    hooks.clearMenuCache = [] { GsmJournal().push_back("clearMenuCache"); };
    hooks.onGameStateProcess = [](GameStateID id) { GsmJournal().push_back("notify " + std::to_string(id)); };
    hooks.updateWorld = [] { GsmJournal().push_back("updateWorld"); };
    return hooks;
}

class GameStateMenuingTest : public ::testing::Test {
protected:
    void SetUp() override {
        GsmJournal().clear();
        SetGameStateHooks(GsmRecordingHooks());
        UiMenuStateManager::Get().Reset();
        qel::ResetInputStateSlots();
        m_shell.SetStartUnitName("gsm_default_level");
        NetManager::Create(&CreateGameState);
        SetFrontEndStart(true);
    }
    void TearDown() override {
        NetManager::Destroy();
        SetGameStateHooks({});
        SetFrontEndStart(false);
        NetPlayerInfoManager::Clear();
        NetManager::SetLocalUserID(0);
        qel::ResetInputStateSlots();
        UiMenuStateManager::Get().Reset();
    }

    static GameStateMenuing& Menuing() {
        return *static_cast<GameStateMenuing*>(NetManager::GetGameState(GameStateID_Menuing));
    }
    // One frame of the network manager.
    static void Frame() { NetManager::Update(false); }
    static void Request(GameStateID id) {
        NetManager::RequestGameState(id, false, false);
        ASSERT_EQ(NetManager::GetNextGameStateID(), id);
    }

    qel::PCGameShell m_shell;
};

TEST_F(GameStateMenuingTest, BootingGoesToMenuingWhichLoadsTheMainMenuAndOpensNoMenuTheFirstTime) {
    EXPECT_STREQ(NetManager::GetGameState(GameStateID_Booting)->GetName(), "GAME_STATE_BOOTING");
    Frame(); // Booting's Process does nothing
    EXPECT_TRUE(GsmJournal().empty());

    RequestFirstGameState();
    Frame();
    EXPECT_EQ(NetManager::GetCurrentGameStateID(), GameStateID_Menuing);
    EXPECT_EQ(GsmJournal(),
              (std::vector<std::string>{"push Menu", "resetAutosave", "resetMacros", "resetLevelManagers",
                                        "kind 8", "exitLevel", "netStream off", "openFrontEndUi", "resetMap",
                                        "clearPause", "widgets", "clearRunnable", "load zyx_main_menu",
                                        "runnableFrontEnd", "notify 2", "updateWorld"}));
    EXPECT_STREQ(GetGameFrameState().nextUnitName, "zyx_main_menu");
    EXPECT_EQ(UiMenuStateManager::Get().GetStackDepth(), 0u);
    EXPECT_EQ(UiMenuStateManager::Get().GetCurrentMenuState(), UiMenuStateManager::NoMenu);
    EXPECT_TRUE(UiMenuStateManager::Get().statusScreenEnabled);
    EXPECT_TRUE(UiMenuStateManager::Get().pauseMenuEnabled);
    EXPECT_TRUE(Menuing().IsMainMenuStarted());

    // The start runs once per Enter.
    GsmJournal().clear();
    Frame();
    EXPECT_EQ(GsmJournal(), (std::vector<std::string>{"notify 2", "updateWorld"}));
}

TEST_F(GameStateMenuingTest, LaterMenuingOpensTheEntryMenusAndCopiesTheDefaultLevel) {
    struct Row {
        int32_t entryMenu;
        std::vector<int32_t> pushed;
    };
    const Row rows[] = {
        {0, {2}}, {1, {6}}, {2, {0}}, {3, {6, 100}}, {4, {}}, {-1, {}},
    };
    Request(GameStateID_Menuing);
    Frame();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.entryMenu);
        // Through a level and back: a failed load returns to Menuing too.
        Request(GameStateID_Loading);
        Frame();
        EXPECT_FALSE(IsFrontEndStart()); // cleared by Menuing's Exit
        Menuing().SetEntryMenu(row.entryMenu);
        GsmJournal().clear();
        Request(GameStateID_Menuing);
        Frame();

        EXPECT_EQ(NetManager::GetPreviousGameStateID(), GameStateID_Loading);
        EXPECT_TRUE(Menuing().IsMainMenuStarted());
        EXPECT_EQ(Menuing().GetEntryMenu(), GameStateMenuing::EntryMenu_MainMenu);
        EXPECT_STREQ(GetGameFrameState().nextUnitName, "gsm_default_level");
        const std::vector<std::string> tail = {"load zyx_main_menu", "runnableFrontEnd", "endLoadScreen",
                                               "notify 2", "updateWorld"};
        ASSERT_GE(GsmJournal().size(), tail.size());
        EXPECT_EQ(std::vector<std::string>(GsmJournal().end() - long(tail.size()), GsmJournal().end()), tail);

        UiMenuStateManager& menus = UiMenuStateManager::Get();
        ASSERT_EQ(menus.GetStackDepth(), row.pushed.size());
        for (size_t i = 0; i < row.pushed.size(); ++i) {
            EXPECT_EQ(menus.GetStackEntry(uint32_t(i)), row.pushed[i]);
        }
        EXPECT_EQ(menus.GetCurrentMenuState(),
                  row.pushed.empty() ? UiMenuStateManager::NoMenu : row.pushed.back());
        if (!row.pushed.empty()) {
            EXPECT_FLOAT_EQ(menus.GetTransitionTime(), -1.0f);
        }
    }
}

TEST_F(GameStateMenuingTest, InputStateWordsAreClearedWhileInMenusAndRestoredOnLeaving) {
    for (uint32_t i = 0; i < qel::InputStateSlotCount; ++i) {
        qel::SetInputStateSlot(i, int32_t(100 + i));
    }
    qel::InputStateSlots before;
    for (uint32_t i = 0; i < qel::InputStateSlotCount; ++i) {
        before[i] = qel::GetInputStateSlot(i);
    }
    EXPECT_EQ(before[1], 0);

    Request(GameStateID_Menuing);
    Frame();
    for (uint32_t i = 0; i < qel::InputStateSlotCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(qel::GetInputStateSlot(i), i == 17 ? -1 : 0); // word 1 cannot hold -1
    }

    Request(GameStateID_ObjectViewer);
    Frame();
    for (uint32_t i = 0; i < qel::InputStateSlotCount; ++i) {
        EXPECT_EQ(qel::GetInputStateSlot(i), before[i]);
    }
}

void GsmRecordTypeEvent(void* context, uint32_t event, NetPlayerInfo* info) {
    static_cast<std::vector<std::pair<uint32_t, NetPlayerInfo*>>*>(context)->push_back({event, info});
}

TEST_F(GameStateMenuingTest, EnteringMenuingResetsTheLocalPlayersAndSettlesThePlayerOrder) {
    enum class Role { None, Host, Client };
    for (Role role : {Role::None, Role::Host, Role::Client}) {
        SCOPED_TRACE(int(role));
        NetManager::Create(&CreateGameState);
        NetPlayerInfoManager::Clear();
        NetManager::SetLocalUserID(5);
        // This client's list has the partner's info first; the host published its own (id 500) first.
        NetPlayerInfo* remote = NetPlayerInfoManager::AddPlayerInfo(6);
        NetPlayerInfo* local = NetPlayerInfoManager::AddPlayerInfo(5);
        remote->netObjectID = 600;
        local->netObjectID = 400;
        local->migratedID = 500;
        NetPlayerInfoManager::GetPlayerOrder().ids[0] = 500;
        if (role != Role::None) {
            NetManager::StartSession(role == Role::Host ? 5 : 6);
        }
        std::vector<std::pair<uint32_t, NetPlayerInfo*>> events;
        NetPlayerInfoManager::AddListener(&GsmRecordTypeEvent, &events);
        int player = 0;
        for (NetPlayerInfo* info : {local, remote}) {
            info->BindPlayer(reinterpret_cast<Player*>(&player), nullptr);
            info->levelChangeMark = true;
            info->spawnPosition.valid = true;
        }
        local->SetPlayerType(3, false);
        remote->identity.playerType = 4;

        Request(GameStateID_Menuing);
        Frame();

        EXPECT_EQ(local->GetPlayer(), nullptr);
        EXPECT_FALSE(local->spawnPosition.valid);
        EXPECT_EQ(local->GetPlayerType(), NetPlayerInfo::NoPlayerType);
        EXPECT_EQ(local->identity.playerType, NetPlayerInfo::NoPlayerType);
        EXPECT_EQ(events, (std::vector<std::pair<uint32_t, NetPlayerInfo*>>{{2u, local}}));
        EXPECT_NE(remote->GetPlayer(), nullptr);
        EXPECT_TRUE(remote->spawnPosition.valid);
        EXPECT_EQ(remote->identity.playerType, 4);

        const NetPlayerInfoManager::PlayerOrder_DS& order = NetPlayerInfoManager::GetPlayerOrder();
        if (role == Role::Client) {
            EXPECT_EQ(NetPlayerInfoManager::GetPlayerInfo(0), local); // swapped into the host's order
            EXPECT_TRUE(remote->levelChangeMark);
            EXPECT_FALSE(order.changed);
        } else {
            EXPECT_EQ(NetPlayerInfoManager::GetPlayerInfo(0), remote);
            EXPECT_EQ(order.ids[0], 600u);
            EXPECT_EQ(order.ids[1], 500u);
            EXPECT_TRUE(order.changed);
            EXPECT_FALSE(remote->levelChangeMark);
            EXPECT_FALSE(local->levelChangeMark);
        }
    }
}

TEST_F(GameStateMenuingTest, ObjectViewerLoadsTheDefaultLevelOnceAndRunsTheWorld) {
    NetManager::SetLocalUserID(0);
    UiMenuStateManager::Get().PushMenuState(UiMenuStateManager::MenuStateMainMenu, 0.0f);
    UiMenuStateManager::Get().Update();
    Request(GameStateID_ObjectViewer);
    Frame();
    EXPECT_EQ(GsmJournal(), (std::vector<std::string>{"clearMenuCache", "resetLevelManagers", "exitLevel",
                                                      "loadFrontEnd", "load gsm_default_level",
                                                      "endLoadScreen", "notify 8", "updateWorld"}));
    EXPECT_EQ(UiMenuStateManager::Get().GetCurrentMenuState(), UiMenuStateManager::NoMenu);
    EXPECT_EQ(UiMenuStateManager::Get().GetStackDepth(), 0u);
    auto& viewer = *static_cast<GameStateObjectViewer*>(NetManager::GetGameState(GameStateID_ObjectViewer));
    EXPECT_TRUE(viewer.IsLevelLoaded());

    GsmJournal().clear();
    Frame();
    EXPECT_EQ(GsmJournal(), (std::vector<std::string>{"notify 8", "updateWorld"}));

    // Leaving clears the front-end start flag; entering again loads again.
    Request(GameStateID_Menuing);
    Frame();
    EXPECT_FALSE(IsFrontEndStart());
    Request(GameStateID_ObjectViewer);
    GsmJournal().clear();
    Frame();
    EXPECT_EQ(std::count(GsmJournal().begin(), GsmJournal().end(), "pop Menu"), 1);
    EXPECT_EQ(std::count(GsmJournal().begin(), GsmJournal().end(), "load gsm_default_level"), 1);
}

TEST_F(GameStateMenuingTest, LeavingMenuingTearsTheFrontEndDownAndComingBackFromPlayingIsMarked) {
    Request(GameStateID_Menuing);
    Frame();
    UiMenuStateManager::Get().PushMenuState(UiMenuStateManager::MenuStateMainMenu, 0.0f);
    GsmJournal().clear();
    Request(GameStateID_Playing);
    Frame();
    // Menuing's Exit, before Playing's Enter.
    const std::vector<std::string> menuingExit = {"pop Menu", "destroyWidgets", "clearInstances",
                                                  "netStream on"};
    ASSERT_GE(GsmJournal().size(), menuingExit.size());
    EXPECT_EQ(std::vector<std::string>(GsmJournal().begin(), GsmJournal().begin() + menuingExit.size()),
              menuingExit);
    EXPECT_FALSE(IsFrontEndStart());
    EXPECT_EQ(UiMenuStateManager::Get().GetStackDepth(), 0u);
    EXPECT_EQ(UiMenuStateManager::Get().GetRequestedMenuState(), UiMenuStateManager::NoMenu);

    GsmJournal().clear();
    Request(GameStateID_Menuing);
    Frame();
    EXPECT_NE(std::find(GsmJournal().begin(), GsmJournal().end(), "widgets returned"), GsmJournal().end());
}

// The return-to-main-menu delegate drops the level change in progress and quits the game in play.
TEST_F(GameStateMenuingTest, TheReturnToMainMenuDelegateQuitsTheGameInPlay) {
    Request(GameStateID_Playing);
    Frame();
    GetGameFrameState().levelChangeInProgress = true;
    Menuing().GetReturnToMainMenuCallback()->Invoke(0, 0);
    EXPECT_FALSE(GetGameFrameState().levelChangeInProgress);
    EXPECT_EQ(NetManager::GetNextGameStateID(), GameStateID_Quitting);
}

TEST_F(GameStateMenuingTest, WithoutTheFrontEndStartTheFirstRequestLoadsTheStartLevel) {
    SetFrontEndStart(false);
    CreateGameStates();
    RequestFirstGameState();
    EXPECT_EQ(NetManager::GetNextGameStateID(), GameStateID_Loading);

    // Asked to host: the network states decide, so the game state stays in Booting.
    CreateGameStates();
    m_shell.systemLinkHost = true;
    RequestFirstGameState();
    m_shell.systemLinkHost = false;
    EXPECT_EQ(NetManager::GetNextGameStateID(), GameStateID_Booting);
    EXPECT_FALSE(NetManager::Get()->GetGameStateController().IsTransitionPending());
}

TEST_F(GameStateMenuingTest, WithoutHooksTheStatesStillRun) {
    SetGameStateHooks({});
    Request(GameStateID_Menuing);
    Frame();
    Request(GameStateID_ObjectViewer);
    Frame();
    EXPECT_EQ(NetManager::GetCurrentGameStateID(), GameStateID_ObjectViewer);
    EXPECT_STREQ(GetGameFrameState().nextUnitName, "gsm_default_level");
}

} // namespace
