#include "game/shell/GameStateLoading.h"

#include "engine/input/InputStateSlots.h"
#include "engine/stream/PauseManager.h"
#include "game/net/GameStateController.h"
#include "game/net/NetManager.h"
#include "game/net/NetPlayerInfo.h"
#include "game/net/NetPlayerInfoManager.h"
#include "game/net/NetSessionBase.h"
#include "game/net/NetState.h"
#include "game/shell/GameFrameState.h"
#include "game/shell/GameStateWaiting.h"
#include "game/shell/GameStates.h"
#include "game/ui/UiMenuStateManager.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// What Loading and Waiting asked of the hooked services, in order, and what the fakes answer.
struct GslWorld {
    std::vector<std::string> journal;
    bool multiplayer = false;
    int savePendingPasses = 0;
    bool loadSucceeds = true;
    bool levelDataMissing = false;
    bool unitsLoaded = true;
    bool streamingIdle = true;
    bool instancesCreated = true;
    bool moviePlaying = false;
};

GslWorld& Gsl() {
    static GslWorld world;
    return world;
}

void GslLog(const std::string& entry) {
    Gsl().journal.push_back(entry);
}

GameStateHooks GslRecordingHooks() {
    GameStateHooks hooks;
    hooks.setPhotoCaptureActive = [](bool on) { GslLog(on ? "photo on" : "photo off"); };
    hooks.broadcastEvent = [](const char* name) { GslLog(std::string("event ") + name); };
    hooks.waitForSave = [](bool wait) { GslLog(wait ? "waitForSave 1" : "waitForSave 0"); };
    hooks.leaveFrontEndUi = [] { GslLog("leaveFrontEndUi"); };
    hooks.restoreStartPoint = [](int32_t zone, uint64_t ref) {
        GslLog("restoreStart " + std::to_string(zone) + " " + std::to_string(ref));
    };
    hooks.setNetStreamLoadFlag = [](bool on) { GslLog(on ? "streamFlag 1" : "streamFlag 0"); };
    hooks.resetNetStreamUnits = [] { GslLog("resetUnits"); };
    hooks.isMultiplayerGameMode = [] { return Gsl().multiplayer; };
    hooks.startLoadScreen = [](const char* name) { GslLog(std::string("startLoadScreen ") + name); };
    hooks.endLoadScreen = [] { GslLog("endLoadScreen"); };
    hooks.loadingFrame = [] { GslLog("frame"); };
    hooks.isSavePending = [] { return Gsl().savePendingPasses > 0; };
    hooks.serviceSave = [] {
        --Gsl().savePendingPasses;
        GslLog("serviceSave");
    };
    hooks.startMultiplayerGameData = [] { GslLog("mpGameData"); };
    hooks.applyBarrowPlayerType = [] { GslLog("barrowType"); };
    hooks.requestLevelChangeByName = [](const char* name, int32_t kind) {
        GslLog(std::string("change ") + name + " " + std::to_string(kind));
    };
    hooks.exitLevel = [] { GslLog("exitLevel"); };
    hooks.loadLevelChecked = [] {
        GslLog("loadLevel");
        return Gsl().loadSucceeds;
    };
    hooks.updateStreamUnits = [] { GslLog("streamStep"); };
    hooks.isLevelDataMissing = [] { return Gsl().levelDataMissing; };
    hooks.areListedUnitsLoaded = [] { return Gsl().unitsLoaded; };
    hooks.isStreamingIdle = [](bool) { return Gsl().streamingIdle; };
    hooks.pumpStreamUnits = [] { GslLog("pump"); };
    hooks.closeSubtitleRoot = [] { GslLog("closeSubtitles"); };
    hooks.areReplicatedInstancesCreated = [] { return Gsl().instancesCreated; };
    hooks.isMoviePlaying = [] { return Gsl().moviePlaying; };
    return hooks;
}

constexpr uint64_t GslLocalUser = 5;
constexpr uint64_t GslRemoteUser = 6;

class GameStateLoadingTest : public ::testing::Test {
protected:
    void SetUp() override {
        Gsl() = {};
        SetGameStateHooks(GslRecordingHooks());
        UiMenuStateManager::Get().Reset();
        NetManager::SetLocalUserID(GslLocalUser);
        NetManager::Create(&CreateGameState);
        snprintf(GetGameFrameState().nextUnitName, sizeof(GameFrameState::nextUnitName), "gsl_level");
        GetGameFrameState().world.unscaledStep = 1.0f;
        m_local = NetPlayerInfoManager::AddPlayerInfo(GslLocalUser);
    }
    void TearDown() override {
        NetManager::Destroy();
        // Playing's pause listener stays registered when the manager goes without leaving the state.
        qel::GetPauseManager()->Reset();
        SetGameStateHooks({});
        NetPlayerInfoManager::Clear();
        NetManager::SetLocalUserID(0);
        UiMenuStateManager::Get().Reset();
        qel::ResetInputStateSlots();
        GetGameFrameState().nextUnitName[0] = '\0';
    }

    static GameStateLoading& Loading() {
        return *static_cast<GameStateLoading*>(NetManager::GetGameState(GameStateID_Loading));
    }
    static GameStateWaiting& Waiting() {
        return *static_cast<GameStateWaiting*>(NetManager::GetGameState(GameStateID_Waiting));
    }
    // One main-loop frame as far as the states see it: the infos publish their game state, then the
    // network manager runs the state machine.
    static void Frame() {
        NetPlayerInfoManager::Update();
        NetManager::Update(false);
    }
    static void EnterLoading(bool force = false) {
        NetManager::RequestGameState(GameStateID_Loading, false, force);
        ASSERT_EQ(NetManager::GetNextGameStateID(), GameStateID_Loading);
        Frame();
        ASSERT_EQ(NetManager::GetCurrentGameStateID(), GameStateID_Loading);
    }
    // Plays the remote player's published record.
    void SetRemote(int32_t state, bool ready, int32_t loadStep) {
        m_remote->gameState.state = state;
        m_remote->gameState.ready = ready;
        m_remote->gameState.loadStep = loadStep;
    }

    NetPlayerInfo* m_local = nullptr;
    NetPlayerInfo* m_remote = nullptr;
};

TEST_F(GameStateLoadingTest, SinglePlayerPassesTheSubStepsInOrderAndPlays) {
    m_local->gameState.ready = true;
    EnterLoading();
    EXPECT_EQ(Gsl().journal,
              (std::vector<std::string>{"photo off", "event kt5_MainMenu2Game", "waitForSave 0",
                                        "leaveFrontEndUi", "streamFlag 0", "resetUnits"}));
    EXPECT_EQ(Loading().GetLoadStep(), 1);
    EXPECT_FALSE(m_local->gameState.ready);
    EXPECT_FALSE(NetManager::GetLevelLoadFlag());

    // Sub-steps 1 to 3 pass at once (the only player is this one) and render no loading frame.
    const std::vector<std::pair<int32_t, bool>> expected = {{2, false}, {3, true}, {4, true}};
    for (const auto& [step, ready] : expected) {
        Gsl().journal.clear();
        Frame();
        EXPECT_EQ(Loading().GetLoadStep(), step);
        EXPECT_EQ(m_local->gameState.ready, ready) << "step " << step;
        EXPECT_EQ(m_local->gameState.loadStep, step - 1) << "the published sub-step";
        EXPECT_TRUE(Gsl().journal.empty());
    }
    Frame();
    EXPECT_EQ(Gsl().journal, (std::vector<std::string>{"change gsl_level 4", "exitLevel", "loadLevel"}));
    EXPECT_EQ(Loading().GetLoadStep(), 5);

    Gsl().journal.clear();
    Frame();
    EXPECT_EQ(Gsl().journal, (std::vector<std::string>{"streamStep", "pump", "frame"}));
    EXPECT_EQ(Loading().GetLoadStep(), 6);
    EXPECT_TRUE(NetManager::GetLevelLoadFlag());
    EXPECT_EQ(NetManager::GetNextGameStateID(), GameStateID_Playing);

    Gsl().journal.clear();
    Frame();
    EXPECT_EQ(NetManager::GetCurrentGameStateID(), GameStateID_Playing);
    // Loading's Exit ends the load screen (the next state is not Waiting) before Playing's Enter runs.
    const std::vector<std::string> exitSteps = {"endLoadScreen", "streamFlag 0", "closeSubtitles"};
    ASSERT_GE(Gsl().journal.size(), exitSteps.size());
    EXPECT_TRUE(std::equal(exitSteps.begin(), exitSteps.end(), Gsl().journal.begin()));
}

TEST_F(GameStateLoadingTest, StreamingNotDoneKeepsSubStepFiveRenderingLoadingFrames) {
    EnterLoading();
    for (int i = 0; i < 4; ++i) {
        Frame();
    }
    ASSERT_EQ(Loading().GetLoadStep(), 5);
    Gsl().unitsLoaded = false;
    Frame();
    Gsl().unitsLoaded = true;
    Gsl().streamingIdle = false;
    Frame();
    EXPECT_EQ(Loading().GetLoadStep(), 5);
    EXPECT_EQ(NetManager::GetNextGameStateID(), GameStateID_Loading);
    EXPECT_EQ(std::count(Gsl().journal.begin(), Gsl().journal.end(), "frame"), 2);
    Gsl().streamingIdle = true;
    Frame();
    EXPECT_EQ(NetManager::GetNextGameStateID(), GameStateID_Playing);
}

TEST_F(GameStateLoadingTest, AFailedLoadReturnsToMenuing) {
    struct Case {
        const char* what;
        bool loadSucceeds;
        bool levelDataMissing;
        int32_t stepAfterRequest;
    };
    const Case cases[] = {
        {"the level load stops (the game shell stopped)", false, false, 4},
        {"the stream loader reports missing level data", true, true, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NetManager::Create(&CreateGameState);
        Gsl().loadSucceeds = c.loadSucceeds;
        Gsl().levelDataMissing = c.levelDataMissing;
        EnterLoading();
        for (int i = 0; i < 6 && NetManager::GetNextGameStateID() == GameStateID_Loading; ++i) {
            Frame();
        }
        EXPECT_EQ(NetManager::GetNextGameStateID(), GameStateID_Menuing);
        EXPECT_EQ(Loading().GetLoadStep(), c.stepAfterRequest);
        Frame();
        EXPECT_EQ(NetManager::GetCurrentGameStateID(), GameStateID_Menuing);
    }
}

TEST_F(GameStateLoadingTest, MultiplayerGameModeStartsAtSubStepZeroAndWaitsForTheSave) {
    Gsl().multiplayer = true;
    Gsl().savePendingPasses = 2;
    EnterLoading();
    EXPECT_EQ(Loading().GetLoadStep(), 0);
    const std::vector<std::string> enterEnd = {"startLoadScreen gsl_level", "serviceSave", "frame"};
    ASSERT_GE(Gsl().journal.size(), enterEnd.size());
    EXPECT_TRUE(std::equal(enterEnd.begin(), enterEnd.end(), Gsl().journal.end() - 3));

    Gsl().journal.clear();
    Frame();
    EXPECT_EQ(Loading().GetLoadStep(), 0);
    EXPECT_EQ(Gsl().journal, (std::vector<std::string>{"serviceSave", "frame"}));

    Gsl().journal.clear();
    Frame();
    EXPECT_EQ(Loading().GetLoadStep(), 1);
    EXPECT_EQ(Gsl().journal, (std::vector<std::string>{"mpGameData", "barrowType", "endLoadScreen"}));
}

TEST_F(GameStateLoadingTest, StartPointKeepStartPointAndPlayerTypeChoice) {
    Loading().SetPendingStart(42, 7);
    Loading().SetKeepStartPoint(true);
    qel::SetInputStateSlot(3, 9);
    EnterLoading();
    EXPECT_NE(std::find(Gsl().journal.begin(), Gsl().journal.end(), "restoreStart 42 7"),
              Gsl().journal.end());
    EXPECT_EQ(qel::SetInputStateSlot(3, 0), 0) << "the input state words are reset with a start point";

    // The listener is registered while Loading is current: event 1 with a chosen type marks it.
    EXPECT_FALSE(Loading().IsPlayerTypeChosen());
    m_local->SetPlayerType(NetPlayerInfo::NoPlayerType, false);
    NetPlayerInfoManager::NotifyListeners(GameStateLoading::PlayerInfoEventTypeChosen, m_local);
    EXPECT_FALSE(Loading().IsPlayerTypeChosen());
    m_local->SetPlayerType(1, false);
    NetPlayerInfoManager::NotifyListeners(NetPlayerInfo::EventPlayerTypeChanged, m_local);
    EXPECT_FALSE(Loading().IsPlayerTypeChosen()) << "only event 1 counts";
    NetPlayerInfoManager::NotifyListeners(GameStateLoading::PlayerInfoEventTypeChosen, m_local);
    EXPECT_TRUE(Loading().IsPlayerTypeChosen());

    for (int i = 0; i < 4; ++i) {
        Frame();
    }
    EXPECT_NE(std::find(Gsl().journal.begin(), Gsl().journal.end(), "change gsl_level 2"),
              Gsl().journal.end());

    // Exit forgets the start point and the keep flag: the next load is a new start without a restore.
    NetManager::RequestGameState(GameStateID_Menuing, false, false);
    Frame();
    Gsl().journal.clear();
    snprintf(GetGameFrameState().nextUnitName, sizeof(GameFrameState::nextUnitName), "gsl_level");
    EnterLoading();
    for (int i = 0; i < 4; ++i) {
        Frame();
    }
    EXPECT_EQ(std::count_if(Gsl().journal.begin(), Gsl().journal.end(),
                            [](const std::string& e) { return e.rfind("restoreStart", 0) == 0; }),
              0);
    EXPECT_NE(std::find(Gsl().journal.begin(), Gsl().journal.end(), "change gsl_level 4"),
              Gsl().journal.end());
}

TEST_F(GameStateLoadingTest, HostWaitsForEveryPlayerAtEachSubStepAndLoadsThePublishedLevel) {
    m_remote = NetPlayerInfoManager::AddPlayerInfo(GslRemoteUser);
    NetSessionBase* session = NetManager::StartSession(GslLocalUser);
    snprintf(session->unitName.name, sizeof(session->unitName.name), "gsl_coop_level");
    EnterLoading();
    SetRemote(GameStateID_Menuing, false, 0);
    Frame();
    EXPECT_EQ(Loading().GetLoadStep(), 1) << "the remote player is not loading yet";
    SetRemote(GameStateID_Loading, false, 1);
    Frame();
    EXPECT_EQ(Loading().GetLoadStep(), 2);
    Frame();
    EXPECT_EQ(Loading().GetLoadStep(), 2) << "the remote player is still at sub-step 1";
    EXPECT_FALSE(session->preLoadData.changed);
    SetRemote(GameStateID_Loading, false, 2);
    Frame();
    EXPECT_EQ(Loading().GetLoadStep(), 3);
    EXPECT_TRUE(session->preLoadData.changed);
    EXPECT_TRUE(m_local->gameState.ready);
    EXPECT_FALSE(m_remote->gameState.ready) << "only this machine's players are set ready";
    SetRemote(GameStateID_Loading, false, 3);
    Frame();
    EXPECT_EQ(Loading().GetLoadStep(), 3) << "the remote player is not ready";
    SetRemote(GameStateID_Loading, true, 3);
    Frame();
    EXPECT_EQ(Loading().GetLoadStep(), 4);
    Gsl().journal.clear();
    Frame();
    EXPECT_EQ(Gsl().journal.front(), "change gsl_coop_level 4");
    Frame();
    EXPECT_EQ(NetManager::GetNextGameStateID(), GameStateID_Waiting) << "the host requests Waiting at once";

    // The load screen stays up through Waiting.
    Gsl().journal.clear();
    Frame();
    EXPECT_EQ(NetManager::GetCurrentGameStateID(), GameStateID_Waiting);
    EXPECT_EQ(std::count(Gsl().journal.begin(), Gsl().journal.end(), "endLoadScreen"), 0);
}

TEST_F(GameStateLoadingTest, ClientPassesWithoutItsHostsInfoAndFollowsTheHostIntoWaiting) {
    NetSessionBase* session = NetManager::StartSession(GslRemoteUser);
    EnterLoading(true);
    // No host info yet: sub-steps 1 to 3 advance without waiting (the first already in the frame of the
    // Enter), and a client does not set itself ready.
    EXPECT_EQ(Loading().GetLoadStep(), 2);
    Frame();
    EXPECT_EQ(Loading().GetLoadStep(), 3);
    EXPECT_FALSE(m_local->gameState.ready);
    Frame();
    EXPECT_EQ(Loading().GetLoadStep(), 4);

    struct Case {
        const char* published;
        const char* expected; // the level change's entry, null: none
    };
    const Case cases[] = {
        {"", nullptr},
        {"DefaultInvalidStartUnit", nullptr},
        {"gsl_host_level", "change gsl_host_level 2"},
    };
    for (const Case& c : cases) {
        snprintf(session->unitName.name, sizeof(session->unitName.name), "%s", c.published);
        Gsl().journal.clear();
        Loading().RequestLevelChange();
        const std::vector<std::string> expected = c.expected != nullptr
                                                      ? std::vector<std::string>{c.expected, "exitLevel"}
                                                      : std::vector<std::string>{};
        EXPECT_EQ(Gsl().journal, expected) << "published '" << c.published << "'";
    }
    Frame();
    ASSERT_EQ(Loading().GetLoadStep(), 5);

    // Once the host's info is there, the client waits for the host to be in Waiting.
    m_remote = NetPlayerInfoManager::AddPlayerInfo(GslRemoteUser);
    SetRemote(GameStateID_Loading, true, 5);
    Frame();
    EXPECT_EQ(Loading().GetLoadStep(), 5);
    EXPECT_EQ(NetManager::GetNextGameStateID(), GameStateID_Loading);
    SetRemote(GameStateID_Waiting, true, 6);
    Frame();
    EXPECT_EQ(Loading().GetLoadStep(), 6);
    EXPECT_EQ(NetManager::GetNextGameStateID(), GameStateID_Waiting);
}

// A network state of the session being joined, registered here so that it can become current.
class GslJoiningState : public NetState {
public:
    NetStateID GetID() const override { return NetStateID_Joining; }
};

TEST_F(GameStateLoadingTest, WhileTheSessionChangesTheLoadOnlyRendersLoadingFrames) {
    NetManager::Get()->GetNetStateController().AddState(new GslJoiningState, NetStateID_Joining, false);
    EnterLoading();
    ASSERT_EQ(Loading().GetLoadStep(), 1);
    m_local->gameState.loadStep = 0;
    ASSERT_TRUE(NetManager::Get()->GetNetStateController().RequestState(NetStateID_Joining, false));
    Gsl().journal.clear();
    for (int i = 0; i < 3; ++i) {
        Frame();
    }
    EXPECT_EQ(NetManager::GetCurrentNetStateID(), NetStateID_Joining);
    EXPECT_EQ(Gsl().journal, (std::vector<std::string>{"frame", "frame", "frame"}));
    EXPECT_EQ(Loading().GetLoadStep(), 1);
    EXPECT_EQ(m_local->gameState.loadStep, 0) << "the sub-step is not published";
}

TEST_F(GameStateLoadingTest, AllPlayersReachedStepComparesEveryInfo) {
    EXPECT_TRUE(GameStateLoading::AllPlayersReachedStep(0));
    m_local->gameState.loadStep = 3;
    m_remote = NetPlayerInfoManager::AddPlayerInfo(GslRemoteUser);
    m_remote->gameState.loadStep = -1; // compared unsigned: above every step
    EXPECT_TRUE(GameStateLoading::AllPlayersReachedStep(3));
    EXPECT_FALSE(GameStateLoading::AllPlayersReachedStep(4));
    NetPlayerInfoManager::Clear();
    EXPECT_TRUE(GameStateLoading::AllPlayersReachedStep(6)) << "no infos";
}

// Waiting ------------------------------------------------------------------------------------------------

class GameStateWaitingTest : public GameStateLoadingTest {
protected:
    // Puts the machine in Waiting through Loading's requests (host: at once; client: forced).
    void EnterWaiting() {
        NetManager::RequestGameState(GameStateID_Loading, false, true);
        Frame();
        NetManager::RequestGameState(GameStateID_Waiting, false, false);
        Frame();
        ASSERT_EQ(NetManager::GetCurrentGameStateID(), GameStateID_Waiting);
        Gsl().journal.clear();
    }
};

TEST_F(GameStateWaitingTest, HostReportsOnceEveryoneWaitsAndStreamingIsIdle) {
    m_remote = NetPlayerInfoManager::AddPlayerInfo(GslRemoteUser);
    NetSessionBase* session = NetManager::StartSession(GslLocalUser);
    EnterWaiting();
    SetRemote(GameStateID_Loading, true, 6);
    Gsl().instancesCreated = false;
    Frame();
    Gsl().instancesCreated = true;
    Gsl().streamingIdle = false;
    Frame();
    Gsl().streamingIdle = true;
    Frame();
    EXPECT_FALSE(Waiting().IsWaitingReported()) << "the remote player is still loading";
    EXPECT_TRUE(session->GetPendingQueue().entries.empty());
    EXPECT_EQ(Gsl().journal, (std::vector<std::string>{"streamStep", "frame", "streamStep", "frame",
                                                       "streamStep", "frame"}));

    SetRemote(GameStateID_Waiting, true, 6);
    Frame();
    EXPECT_TRUE(Waiting().IsWaitingReported());
    EXPECT_EQ(m_local->playerFlags & NetPlayerInfo::PlayerFlagDone, NetPlayerInfo::PlayerFlagDone);
    EXPECT_EQ(m_remote->playerFlags & NetPlayerInfo::PlayerFlagDone, NetPlayerInfo::PlayerFlagDone);
    ASSERT_EQ(session->GetPendingQueue().entries.size(), 1u);
    EXPECT_EQ(session->GetPendingQueue().entries[0].playerID, GslLocalUser);
    EXPECT_EQ(session->GetPendingQueue().entries[0].requestedState, GameStateID_Waiting);

    // Reported once; the host is moved by the session flow, not by Waiting itself.
    session->GetPendingQueue().entries.clear();
    Frame();
    EXPECT_TRUE(session->GetPendingQueue().entries.empty());
    EXPECT_EQ(NetManager::GetNextGameStateID(), GameStateID_Waiting);
}

TEST_F(GameStateWaitingTest, ClientPlaysWhenItsHostPlaysAndForcesPlayingWhenTheHostIsGone) {
    m_remote = NetPlayerInfoManager::AddPlayerInfo(GslRemoteUser);
    NetManager::StartSession(GslRemoteUser);
    SetRemote(GameStateID_Waiting, true, 6);
    EnterWaiting();
    Frame();
    ASSERT_TRUE(Waiting().IsWaitingReported());
    EXPECT_EQ(m_local->playerFlags, 0u) << "only the host flags the players";
    EXPECT_EQ(NetManager::GetNextGameStateID(), GameStateID_Waiting);

    SetRemote(GameStateID_Playing, true, 6);
    Frame();
    EXPECT_EQ(NetManager::GetNextGameStateID(), GameStateID_Playing);
    EXPECT_FALSE(NetManager::GetGameState(GameStateID_Playing)->forced);

    // Again, with the host's info gone: the request is forced, so a client's controller accepts it.
    NetManager::Get()->GetGameStateController().Update();
    SetRemote(GameStateID_Loading, true, 6);
    EnterWaiting();
    Frame();
    NetPlayerInfoManager::RemovePlayerInfo(m_remote);
    Frame();
    EXPECT_EQ(NetManager::GetNextGameStateID(), GameStateID_Playing);
    EXPECT_TRUE(NetManager::GetGameState(GameStateID_Playing)->forced);
}

TEST_F(GameStateWaitingTest, LoadScreenStartsOnceAfterThreeSecondsWithoutAMovie) {
    GetGameFrameState().world.unscaledStep = 10.0f; // a third of a second per frame
    Gsl().moviePlaying = true;
    EnterWaiting();
    for (int i = 0; i < 20; ++i) {
        Frame();
    }
    EXPECT_EQ(Waiting().GetElapsed(), 0.0f) << "a playing movie holds the count";
    Gsl().moviePlaying = false;
    for (int i = 0; i < 9; ++i) {
        Frame();
    }
    EXPECT_FALSE(Waiting().IsLoadScreenShown());
    Frame();
    EXPECT_TRUE(Waiting().IsLoadScreenShown());
    for (int i = 0; i < 20; ++i) {
        Frame();
    }
    EXPECT_EQ(std::count(Gsl().journal.begin(), Gsl().journal.end(), "startLoadScreen gsl_level"), 1);
}

} // namespace
