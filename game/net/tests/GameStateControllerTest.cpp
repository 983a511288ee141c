#include "game/net/GameStateController.h"

#include "engine/core/PlatformLog.h"
#include "game/net/NetManager.h"
#include "game/net/NetPlayerInfo.h"
#include "game/net/NetPlayerInfoManager.h"
#include "game/net/NetSessionBase.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

enum class GscSession { None, Host, Client, ClientHostPlaying };

struct GscCase {
    GameStateID current;
    int32_t requested;
    bool force;
    GscSession session;
    bool accepted;
};

// A state that writes what happens to it into a shared journal.
class GscJournalState : public GameState {
public:
    GscJournalState(GameStateID id, std::vector<std::string>& journal) : m_id(id), m_journal(journal) {}
    GameStateID GetID() const override { return m_id; }
    void Enter() override { m_journal.push_back("enter " + std::to_string(m_id)); }
    void Exit() override { m_journal.push_back("exit " + std::to_string(m_id)); }
    void Process() override {
        m_journal.push_back("process " + std::to_string(m_id));
        if (onProcess) {
            onProcess();
        }
    }
    std::function<void()> onProcess;

private:
    GameStateID m_id;
    std::vector<std::string>& m_journal;
};

class GameStateControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        NetManager::SetLocalUserID(10);
        NetManager::Create(nullptr);
    }
    void TearDown() override {
        NetManager::Destroy();
        NetPlayerInfoManager::Clear();
        NetManager::SetLocalUserID(0);
    }

    void EnterSession(GscSession session) {
        if (session == GscSession::None) {
            return;
        }
        const uint64_t hostId = session == GscSession::Host ? 10 : 20;
        NetManager::StartSession(hostId);
        NetPlayerInfoManager::AddPlayerInfo(10);
        NetPlayerInfo* host = session == GscSession::Host ? NetPlayerInfoManager::FindPlayerInfo(10, 0)
                                                          : NetPlayerInfoManager::AddPlayerInfo(20);
        host->gameState.state =
            session == GscSession::ClientHostPlaying ? GameStateID_Playing : GameStateID_Loading;
    }
};

// Every row starts from a controller whose current state is `current`.
TEST_F(GameStateControllerTest, RequestRulesByCurrentStateForceAndSessionRole) {
    const GscCase cases[] = {
        // Default and ids past the table: never.
        {GameStateID_Booting, 0, true, GscSession::None, false},
        {GameStateID_Booting, 9, true, GscSession::None, false},
        {GameStateID_Booting, -1, true, GscSession::None, false},
        // Booting, Menuing, ObjectViewer: always, also for a client.
        {GameStateID_Playing, GameStateID_Menuing, false, GscSession::Client, true},
        {GameStateID_Loading, GameStateID_Menuing, false, GscSession::None, true}, // a failed load
        {GameStateID_Menuing, GameStateID_Booting, false, GscSession::Client, true},
        {GameStateID_Playing, GameStateID_ObjectViewer, false, GscSession::Client, true},
        // Loading: from Booting always; elsewhere only with authority.
        {GameStateID_Booting, GameStateID_Loading, false, GscSession::Client, true},
        {GameStateID_Menuing, GameStateID_Loading, false, GscSession::Client, false},
        {GameStateID_Menuing, GameStateID_Loading, true, GscSession::Client, true},
        {GameStateID_Menuing, GameStateID_Loading, false, GscSession::Host, true},
        {GameStateID_Menuing, GameStateID_Loading, false, GscSession::None, true},
        // Waiting only from Loading, whatever the authority.
        {GameStateID_Loading, GameStateID_Waiting, false, GscSession::Client, true},
        {GameStateID_Playing, GameStateID_Waiting, true, GscSession::None, false},
        // Playing: from Menuing, with authority, or when the host plays.
        {GameStateID_Waiting, GameStateID_Playing, false, GscSession::Client, false},
        {GameStateID_Waiting, GameStateID_Playing, false, GscSession::ClientHostPlaying, true},
        {GameStateID_Waiting, GameStateID_Playing, true, GscSession::Client, true},
        {GameStateID_Loading, GameStateID_Playing, false, GscSession::None, true},
        {GameStateID_Menuing, GameStateID_Playing, false, GscSession::Client, true},
        // ResetIntros: authority only.
        {GameStateID_Playing, GameStateID_ResetIntros, false, GscSession::Client, false},
        {GameStateID_Playing, GameStateID_ResetIntros, false, GscSession::Host, true},
        {GameStateID_Playing, GameStateID_ResetIntros, false, GscSession::None, true},
        // Quitting only from Loading, Waiting or Playing.
        {GameStateID_Loading, GameStateID_Quitting, false, GscSession::Client, true},
        {GameStateID_Waiting, GameStateID_Quitting, false, GscSession::None, true},
        {GameStateID_Playing, GameStateID_Quitting, false, GscSession::None, true},
        {GameStateID_Menuing, GameStateID_Quitting, true, GscSession::None, false},
        // The current state itself: refused.
        {GameStateID_Menuing, GameStateID_Menuing, true, GscSession::None, false},
    };
    for (const GscCase& row : cases) {
        SCOPED_TRACE(::testing::Message() << "current " << row.current << " requested " << row.requested
                                          << " force " << row.force << " session " << int(row.session));
        NetManager::Create(nullptr);
        NetPlayerInfoManager::Clear();
        EnterSession(row.session);
        GameStateController& controller = NetManager::Get()->GetGameStateController();
        if (row.current == GameStateID_Waiting) { // Waiting is reached only from Loading
            ASSERT_TRUE(controller.RequestState(GameStateID_Loading, true));
            controller.Update();
        }
        if (row.current != GameStateID_Booting) {
            ASSERT_TRUE(controller.RequestState(row.current, true));
            controller.Update();
        }
        ASSERT_EQ(controller.GetCurrentStateID(), row.current);

        EXPECT_EQ(controller.RequestState(GameStateID(row.requested), row.force), row.accepted);
        EXPECT_EQ(controller.IsTransitionPending(), row.accepted);
        controller.Update();
        EXPECT_EQ(controller.GetCurrentStateID(), row.accepted ? GameStateID(row.requested) : row.current);
    }
}

TEST_F(GameStateControllerTest, FirstAcceptedRequestWinsUntilTheUpdateAppliesIt) {
    GameStateController& controller = NetManager::Get()->GetGameStateController();
    EXPECT_TRUE(controller.RequestState(GameStateID_Menuing, false));
    EXPECT_FALSE(controller.RequestState(GameStateID_ObjectViewer, false));
    EXPECT_EQ(controller.GetNextStateID(), GameStateID_Menuing);
    EXPECT_EQ(controller.GetCurrentStateID(), GameStateID_Booting);

    controller.Update();
    EXPECT_EQ(controller.GetCurrentStateID(), GameStateID_Menuing);
    EXPECT_EQ(controller.GetPreviousStateID(), GameStateID_Booting);
    EXPECT_TRUE(controller.RequestState(GameStateID_ObjectViewer, false));
}

TEST_F(GameStateControllerTest, ChangeAskedInProcessRunsExitEnterAndProcessInTheNextUpdate) {
    std::vector<std::string> journal;
    GameStateController controller;
    auto* booting = new GscJournalState(GameStateID_Booting, journal);
    auto* menuing = new GscJournalState(GameStateID_Menuing, journal);
    controller.AddState(booting, GameStateID_Booting, true);
    controller.AddState(menuing, GameStateID_Menuing, false);
    EXPECT_EQ(controller.GetPreviousStateID(), GameStateID_Booting);
    EXPECT_EQ(controller.GetNextStateID(), GameStateID_Booting);

    booting->onProcess = [&] { EXPECT_TRUE(controller.RequestState(GameStateID_Menuing, false)); };
    controller.Update();
    EXPECT_EQ(journal, (std::vector<std::string>{"process 1"}));
    booting->onProcess = nullptr;

    controller.Update();
    EXPECT_EQ(journal, (std::vector<std::string>{"process 1", "exit 1", "enter 2", "process 2"}));
}

TEST_F(GameStateControllerTest, SecondRegistrationOfAnIdLeavesTheFirst) {
    std::vector<std::string> journal;
    GameStateController controller;
    auto* first = new GscJournalState(GameStateID_Menuing, journal);
    GscJournalState second(GameStateID_Menuing, journal);
    controller.AddState(first, GameStateID_Menuing, true);
    EXPECT_EQ(controller.AddState(&second, GameStateID_Menuing, true), GameStateID_Menuing);
    EXPECT_EQ(controller.GetState(GameStateID_Menuing), first);
    EXPECT_EQ(controller.GetCurrentState(), first);
    // A request for an id with no state is refused rather than left to fail at the update.
    EXPECT_FALSE(controller.RequestState(GameStateID_Loading, true));
}

class GscCountingNetState : public NetState {
public:
    NetStateID GetID() const override { return NetStateID_InSession; }
    void Process() override { ++processed; }
    int processed = 0;
};

TEST_F(GameStateControllerTest, NestedUpdateOfTheGameStatesDoesNothingWhileTheNetStatesRun) {
    std::vector<std::string> journal;
    NetManager* manager = NetManager::Get();
    auto* netState = new GscCountingNetState;
    manager->GetNetStateController().AddState(netState, NetStateID_InSession, true);
    // A loading state in a controller of its own: it shares the game-state update guard with the manager's.
    auto* loading = new GscJournalState(GameStateID_Loading, journal);
    GameStateController& controller = manager->GetGameStateController();
    GameStateController local;
    local.AddState(loading, GameStateID_Loading, true);
    int nested = 0;
    loading->onProcess = [&] {
        if (nested++ < 3) {
            NetManager::Update(false); // a loading loop pumping the manager
        }
    };
    // The guard is shared by every game-state controller: the nested manager update runs neither.
    local.Update();
    EXPECT_EQ(journal, (std::vector<std::string>{"process 3"}));
    EXPECT_EQ(netState->processed, 1);
    EXPECT_EQ(controller.GetCurrentStateID(), GameStateID_Booting);

    // Outside, both controllers update again.
    NetManager::Update(false);
    EXPECT_EQ(netState->processed, 2);
    NetManager::Update(true); // pump only
    EXPECT_EQ(netState->processed, 2);
}

std::vector<std::string>& GscLoggedLines() {
    static std::vector<std::string> lines;
    return lines;
}

void GscRecordLine(const char* tag, const char* text) {
    GscLoggedLines().push_back(std::string(tag) + ": " + text);
}

// Every applied change is logged once with both state names; a refused request logs nothing.
TEST_F(GameStateControllerTest, AppliedChangesAreLoggedWithBothStateNames) {
    GscLoggedLines().clear();
    const qel::PlatformLogSink previous = qel::SetPlatformLogSink(&GscRecordLine);
    GameStateController& controller = NetManager::Get()->GetGameStateController();
    ASSERT_TRUE(controller.RequestState(GameStateID_Menuing, false));
    controller.Update();
    controller.Update();
    EXPECT_FALSE(controller.RequestState(GameStateID_Menuing, true));
    controller.Update();
    ASSERT_TRUE(controller.RequestState(GameStateID_Loading, false));
    controller.Update();
    qel::SetPlatformLogSink(previous);
    EXPECT_EQ(GscLoggedLines(),
              (std::vector<std::string>{"GameState: GAME_STATE_BOOTING -> GAME_STATE_MENUING",
                                        "GameState: GAME_STATE_MENUING -> GAME_STATE_LOADING"}));
}

} // namespace
