#include "game/shell/GameStateResetIntros.h"

#include "engine/object/NamedValue.h"
#include "engine/stream/PauseManager.h"
#include "game/net/NetManager.h"
#include "game/net/NetPlayerInfo.h"
#include "game/net/NetPlayerInfoManager.h"
#include "game/net/NetSessionBase.h"
#include "game/shell/GameStates.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::vector<std::string>& GsrJournal() {
    static std::vector<std::string> journal;
    return journal;
}

GameStateHooks GsrRecordingHooks() {
    GameStateHooks hooks;
    hooks.collectInventoryZones = [](int32_t* zones, uint32_t max) {
        GsrJournal().push_back("collect " + std::to_string(max));
        zones[0] = 11;
        zones[1] = 12;
        return 2u;
    };
    hooks.requestZone = [](int32_t zone) { GsrJournal().push_back("request " + std::to_string(zone)); };
    hooks.releaseZone = [](int32_t zone) { GsrJournal().push_back("release " + std::to_string(zone)); };
    hooks.prepareLevelReload = [] { GsrJournal().push_back("prepare"); };
    hooks.runLevelReload = [](bool atStart) { GsrJournal().push_back(atStart ? "reload start" : "reload"); };
    hooks.showHiddenRootWidgets = [] { GsrJournal().push_back("showHidden"); };
    hooks.resetAllInputDevices = [] { GsrJournal().push_back("resetDevices"); };
    return hooks;
}

constexpr uint64_t GsrLocalUser = 3;

class GameStateResetIntrosTest : public ::testing::Test {
protected:
    void SetUp() override {
        GsrJournal().clear();
        NetManager::SetLocalUserID(GsrLocalUser);
        NetManager::Create(&CreateGameState);
        // Playing first, without hooks; the reset is entered from it.
        NetManager::RequestGameState(GameStateID_Playing, false, true);
        NetManager::Update(false);
        SetGameStateHooks(GsrRecordingHooks());
    }
    void TearDown() override {
        NetManager::Destroy();
        qel::GetPauseManager()->Reset();
        SetGameStateHooks({});
        NetPlayerInfoManager::Clear();
        NetManager::SetLocalUserID(0);
    }
    static GameStateResetIntros& ResetIntros() {
        return *static_cast<GameStateResetIntros*>(NetManager::GetGameState(GameStateID_ResetIntros));
    }
};

TEST_F(GameStateResetIntrosTest, WithoutASessionTheReloadRunsOnceAndPlayingIsRequested) {
    GameStateResetIntros::RequestResetToStart();
    EXPECT_EQ(GsrJournal(), (std::vector<std::string>{"resetDevices", "showHidden"}));
    EXPECT_EQ(NetManager::GetNextGameStateID(), GameStateID_ResetIntros);
    EXPECT_TRUE(ResetIntros().IsRespawnAtStart());
    GsrJournal().clear();
    // The reset forgets the global named values.
    qel::NamedValueMap::CreateGlobal();
    const qel::Symbol value = qel::Symbol::FromName("skipfasttravel");
    qel::NamedValueMap::GetGlobal()->FindOrAdd(value)->SetBool(true);
    NetManager::Update(false);
    ASSERT_NE(qel::NamedValueMap::GetGlobal(), nullptr);
    EXPECT_EQ(qel::NamedValueMap::GetGlobal()->Find(value), nullptr);
    qel::NamedValueMap::DestroyGlobal();
    EXPECT_EQ(GsrJournal(),
              (std::vector<std::string>{"collect 256", "request 11", "request 12", "prepare", "reload start",
                                        "showHidden", "release 11", "release 12"}));
    EXPECT_TRUE(ResetIntros().IsDone());
    EXPECT_FALSE(ResetIntros().IsRespawnAtStart());
    EXPECT_TRUE(ResetIntros().GetHeldZones().empty());
    EXPECT_EQ(NetManager::GetNextGameStateID(), GameStateID_Playing);

    NetManager::Update(false);
    EXPECT_EQ(NetManager::GetCurrentGameStateID(), GameStateID_Playing);
    EXPECT_EQ(GsrJournal().size(), 8u) << "the reload ran once";
}

TEST_F(GameStateResetIntrosTest, InASessionTheHostWaitsForItsSessionFlow) {
    NetPlayerInfo* local = NetPlayerInfoManager::AddPlayerInfo(GsrLocalUser);
    NetPlayerInfo* remote = NetPlayerInfoManager::AddPlayerInfo(GsrLocalUser + 1);
    NetSessionBase* session = NetManager::StartSession(GsrLocalUser);
    NetManager::RequestGameState(GameStateID_ResetIntros, false, false);
    for (int i = 0; i < 3; ++i) {
        NetManager::Update(false);
    }
    EXPECT_EQ(NetManager::GetCurrentGameStateID(), GameStateID_ResetIntros);
    EXPECT_EQ(NetManager::GetNextGameStateID(), GameStateID_ResetIntros);
    EXPECT_EQ(std::count(GsrJournal().begin(), GsrJournal().end(), "reload"), 1);
    EXPECT_EQ(local->playerFlags, NetPlayerInfo::PlayerFlagDone);
    EXPECT_EQ(remote->playerFlags, 0u) << "only this machine's players";
    ASSERT_EQ(session->GetPendingQueue().entries.size(), 1u);
    EXPECT_EQ(session->GetPendingQueue().entries[0].requestedState, GameStateID_ResetIntros);
}

TEST_F(GameStateResetIntrosTest, ResetRequestDependsOnTheSessionRole) {
    struct Case {
        const char* what;
        bool session;
        bool host;
        GameStateID nextState;
        size_t pendingEntries;
    };
    const Case cases[] = {
        {"no session", false, false, GameStateID_ResetIntros, 0},
        {"host: a session-flow entry", true, true, GameStateID_Playing, 1},
        {"client: nothing", true, false, GameStateID_Playing, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NetManager::Create(&CreateGameState);
        NetManager::RequestGameState(GameStateID_Playing, false, true);
        NetManager::Update(false);
        NetSessionBase* session =
            c.session ? NetManager::StartSession(c.host ? GsrLocalUser : GsrLocalUser + 1) : nullptr;
        NetManager::RequestReset();
        EXPECT_EQ(NetManager::GetNextGameStateID(), c.nextState);
        if (session != nullptr) {
            ASSERT_EQ(session->GetPendingQueue().entries.size(), c.pendingEntries);
            if (c.pendingEntries != 0) {
                EXPECT_EQ(session->GetPendingQueue().entries[0].requestedState, GameStateID_ResetIntros);
            }
        }
    }
}

} // namespace
