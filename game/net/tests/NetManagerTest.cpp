#include "game/net/NetManager.h"

#include "game/net/GameStateController.h"

#include <gtest/gtest.h>

namespace {

class NmOwnMenuingState : public GameState {
public:
    GameStateID GetID() const override { return GameStateID_Menuing; }
    const char* GetName() const override { return "own"; }
};

GameState* NmFactory(GameStateID id) {
    return id == GameStateID_Menuing ? new NmOwnMenuingState : nullptr;
}

TEST(NetManagerTest, WithoutAManagerRequestsDoNothingAndQueriesAnswerDefaults) {
    NetManager::Destroy();
    NetManager::RequestGameState(GameStateID_Menuing, true, true);
    NetManager::Update(false);
    NetManager::Init({true, false, false});
    EXPECT_EQ(NetManager::GetCurrentGameStateID(), GameStateID_Default);
    EXPECT_EQ(NetManager::GetGameState(GameStateID_Menuing), nullptr);
    EXPECT_EQ(NetManager::StartSession(1), nullptr);
    EXPECT_FALSE(NetManager::IsHost());
}

TEST(NetManagerTest, StartsInBootingWithEveryStateRegisteredAndTheGamesOwnWhereGiven) {
    NetManager::Create(&NmFactory);
    EXPECT_EQ(NetManager::GetCurrentGameStateID(), GameStateID_Booting);
    EXPECT_EQ(NetManager::GetPreviousGameStateID(), GameStateID_Booting);
    EXPECT_EQ(NetManager::GetNextGameStateID(), GameStateID_Booting);
    EXPECT_EQ(NetManager::GetCurrentNetStateID(), NetStateID_Idle);
    for (int32_t id = 0; id < int32_t(GameStateCount); ++id) {
        GameState* state = NetManager::GetGameState(id);
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->GetID(), id);
        EXPECT_STREQ(state->GetName(), id == GameStateID_Menuing ? "own" : GameStateNames[id]);
    }
    EXPECT_STREQ(GameStateNames[GameStateID_ResetIntros], "GAME_STATE_RESET_INTROS");
    EXPECT_STREQ(GameStateNames[GameStateID_ObjectViewer], "GAME_STATE_OBJECTVIEWER");
    NetManager::Destroy();
}

TEST(NetManagerTest, InitRequestsTheFirstRealState) {
    struct Row {
        NetManager::StartOptions options;
        GameStateID next;
    };
    const Row rows[] = {
        {{true, false, false}, GameStateID_Menuing},
        {{true, true, false}, GameStateID_Menuing},
        {{false, false, false}, GameStateID_Loading},
        // Hosting or joining goes through a network state this build has not got: nothing changes.
        {{false, true, false}, GameStateID_Booting},
        {{false, false, true}, GameStateID_Booting},
    };
    for (const Row& row : rows) {
        NetManager::Create(nullptr);
        NetManager::Init(row.options);
        NetManager::Update(false);
        EXPECT_EQ(NetManager::GetCurrentGameStateID(), row.next);
        EXPECT_EQ(NetManager::GetCurrentNetStateID(), NetStateID_Idle);
    }
    NetManager::Destroy();
}

TEST(NetManagerTest, ForcedFlagFollowsTheAcceptedRequestOnly) {
    NetManager::Create(nullptr);
    NetManager::RequestGameState(GameStateID_Loading, false, true);
    EXPECT_TRUE(NetManager::GetGameState(GameStateID_Loading)->forced);
    NetManager::RequestGameState(GameStateID_Menuing, false, true); // refused: a change is pending
    EXPECT_FALSE(NetManager::GetGameState(GameStateID_Menuing)->forced);
    NetManager::Update(false);
    NetManager::RequestGameState(GameStateID_Menuing, false, false); // the failed load goes back
    NetManager::Update(false);
    EXPECT_EQ(NetManager::GetCurrentGameStateID(), GameStateID_Menuing);
    EXPECT_EQ(NetManager::GetPreviousGameStateID(), GameStateID_Loading);
    NetManager::Destroy();
}

} // namespace
