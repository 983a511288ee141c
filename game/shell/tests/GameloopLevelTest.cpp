#include "game/shell/GameloopLevel.h"

#include "engine/core/thread/Clock.h"
#include "engine/stream/StreamGameHooks.h"
#include "engine/stream/StreamLevelLoad.h"
#include "engine/stream/StreamUnit.h"
#include "engine/stream/tests/StreamTestSupport.h"
#include "game/net/NetManager.h"
#include "game/shell/GameFrameState.h"
#include "game/shell/GameStateLoading.h"
#include "game/shell/GameStates.h"
#include "game/shell/LevelServices.h"
#include "game/shell/tests/LevelServicesRecorder.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using levelfake::Journal;
using levelfake::W;

std::set<std::string> GllQuiet() {
    return levelfake::FrameInternals();
}

TEST(GameloopLevelTest, LoadLevelRunsTheWholeLoadInOrderUntilTheStreamHasTheUnit) {
    levelfake::Scope scope;
    W().pumpsToLoad = 2;
    W().settlePasses = 1;
    W().renderBusyPasses = 1;
    GameFrameState& state = GetGameFrameState();
    std::snprintf(state.nextUnitName, sizeof(state.nextUnitName), "lvl_a");
    state.levelChangeKind = 4;
    state.levelChangeInProgress = true;
    state.worldUpdateCount = 99;
    state.loopFlags = LoopFlagLevelLoadClear | 0x1;

    ASSERT_TRUE(Gameloop::LoadLevel());

    const std::vector<std::string> frameWait = {"frame", "net pump", "updateMacroPermutations",
                                                "finishFrameJobs"};
    const std::vector<std::string> streamPass = {"frame",    "pumpStreamUnits",         "pumpStreamLayers",
                                                 "net pump", "updateMacroPermutations", "finishFrameJobs"};
    std::vector<std::string> expected = {
        "resetPooledComponents", "resetGlobalRamps", "resetAiNavSlots", "resetChromaScheme",
        "resetSavedPlayerBlock", "resetMultibodyStepState", "ensureSharedUiMovie",
        // The load screen: the loading menu, then one loading frame.
        "pushPlatformState Loading", "resetFrameStats", "pushMenuState 71", "frame", "loadGlobalData",
        // The switch: per-level tables, the unload of the old level and the unit request.
        "addGameModeObjectives", "buildPlayerLookupTables", "buildMarkerRecords 0", "buildMarkerRecords 1",
        "buildMarkerRecords 2", "buildMarkerRecords 3", "buildMapMarkers", "buildRegions",
        "applySaveMarkerSections", "addLoadHold", "clearInstanceTable", "clearTimelines", "resetWorldNamedValues", "resetGameTime",
        "clearBarkTimers", "clearGameplayRecords", "resetGameplayNamedCounters", "clearStreamUnitNodes",
        "stopAllDialogue", "clearInputNames", "resetComponentCounters", "clearSubtitles", "resetEffectGlobals",
        "finishPendingDumps", "stepNamedValueLoader"};
    expected.insert(expected.end(), frameWait.begin(), frameWait.end());
    expected.insert(expected.end(), {"levelLoadAndInit lvl_a 0", "resolveGameRules",
                                     "sendEvent evGameRulesChanged", "initCorpseGroups"});
    // Two stream pumps until the unit has loaded.
    expected.insert(expected.end(), streamPass.begin(), streamPass.end());
    expected.insert(expected.end(), streamPass.begin(), streamPass.end());
    // The finish: resource wait, the local player created in the first pass and none in the second.
    expected.push_back("setTextPromptsShown");
    expected.insert(expected.end(), frameWait.begin(), frameWait.end());
    expected.insert(expected.end(),
                    {"spawnMissingLocalPlayer", "enableStatusScreen", "frame", "finishFrameJobs", "net pump",
                     "frame", "finishFrameJobs", "notifyPlayersEnteredUnit", "updateActiveStreamLayers",
                     "updateStreamLayerUnits", "markUnitPlaced",
                     // One settle pass (a paused frame), one render-queue pass.
                     "frame@paused", "finishFrameJobs", "net update", "frame", "net update",
                     "finishFrameJobs", "notifyLevelLoadComplete", "applyPendingPathChoice",
                     "playerPostSpawnSetup", "runLevelStartNotification 2",
                     // The fade-in without a load movie.
                     "startGlobalRamp 9 100 0 0", "startGlobalRamp 9 0 30 2", "notifyLevelLoaded",
                     "updatePlayerUnits", "ensurePlayerFxAnchor", "processStreamSignals", "removeLoadHold",
                     "setLevelLoading 0", "refreshObjectives", "waitFileSystemIdle"});
    EXPECT_EQ(Journal(GllQuiet()), expected);
    EXPECT_EQ(state.levelChangeKind, 0);
    EXPECT_FALSE(state.levelChangeInProgress);
    EXPECT_EQ(state.worldUpdateCount, 0u);
    EXPECT_EQ(state.loopFlags, 0x1u);
    EXPECT_EQ(state.loopMode, LoopMode_Running);
    EXPECT_FLOAT_EQ(state.world.step, 0.5f);
    EXPECT_TRUE(Gameloop::IsLoadScreenActive()); // the load screen stays until the states end it
    EXPECT_FALSE(Gameloop::IsLevelUnloading());
}

TEST(GameloopLevelTest, RestoringSavedDataKeepsThePlayerBlockRequestsItsZonesAndIsClearedAtTheEnd) {
    levelfake::Scope scope;
    GameFrameState& state = GetGameFrameState();
    std::snprintf(state.nextUnitName, sizeof(state.nextUnitName), "lvl_a");
    state.loopFlags2 = LoopFlag2RestoringSaved | 0x1;
    ASSERT_TRUE(Gameloop::LoadLevel());
    const std::vector<std::string> journal = W().journal;
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "resetSavedPlayerBlock"), 0);
    const auto zones = std::find(journal.begin(), journal.end(), "requestSavedPlayerZones");
    ASSERT_NE(zones, journal.end());
    EXPECT_LT(zones, std::find(journal.begin(), journal.end(), "waitFileSystemIdle"));
    EXPECT_EQ(state.loopFlags2, 0x1u);
}

TEST(GameloopLevelTest, AMissingUnitFailsTheWaitButTheLoadSucceedsWhileTheShellRuns) {
    levelfake::Scope scope;
    W().knownUnit = "lvl_a";
    EXPECT_FALSE(Gameloop::SwitchLevel("lvl_missing"));
    const std::vector<std::string> afterSwitch = W().journal;
    // No finish of a unit that does not exist; the level-loading flag is still cleared.
    EXPECT_EQ(std::count(afterSwitch.begin(), afterSwitch.end(), "setTextPromptsShown"), 0);
    EXPECT_EQ(std::count(afterSwitch.begin(), afterSwitch.end(), "setLevelLoading 0"), 1);
    EXPECT_EQ(std::count(afterSwitch.begin(), afterSwitch.end(), "addLoadHold"), 1);
    EXPECT_EQ(std::count(afterSwitch.begin(), afterSwitch.end(), "removeLoadHold"), 1);

    W() = levelfake::World();
    GameFrameState& state = GetGameFrameState();
    std::snprintf(state.nextUnitName, sizeof(state.nextUnitName), "lvl_missing");
    state.levelChangeKind = 4;
    EXPECT_TRUE(Gameloop::LoadLevel());
    EXPECT_EQ(state.levelChangeKind, 0);
}

TEST(GameloopLevelTest, AShellThatStopsDuringAWaitEndsItAndTheLoadReportsFailure) {
    struct Case {
        const char* name;
        bool resourcesAlwaysBusy;
        bool settleAlwaysPending;
        int32_t stopAfterFrames;
        bool unitWaited; // the wait for the unit ran (and released the load hold)
    };
    const Case cases[] = {
        {"resource wait of the unload", true, false, 3, false},
        {"streaming settle", false, true, 6, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        levelfake::Scope scope;
        W().resourcesAlwaysBusy = c.resourcesAlwaysBusy;
        W().settleAlwaysPending = c.settleAlwaysPending;
        W().stopAfterFrames = c.stopAfterFrames;
        W().pumpsToLoad = 0;
        GameFrameState& state = GetGameFrameState();
        std::snprintf(state.nextUnitName, sizeof(state.nextUnitName), "lvl_a");
        state.levelChangeKind = 4;
        state.loopFlags2 = LoopFlag2RestoringSaved;
        EXPECT_FALSE(Gameloop::LoadLevel());
        EXPECT_EQ(W().frames, c.stopAfterFrames); // no frame after the stop
        EXPECT_EQ(state.levelChangeKind, 4);
        EXPECT_EQ(state.loopFlags2, 0u);
        const std::vector<std::string> journal = W().journal;
        EXPECT_EQ(std::count(journal.begin(), journal.end(), "waitFileSystemIdle"), 0);
        EXPECT_EQ(std::count(journal.begin(), journal.end(), "levelLoadAndInit lvl_a 0"),
                  c.unitWaited ? 1 : 0);
        EXPECT_EQ(std::count(journal.begin(), journal.end(), "removeLoadHold"), c.unitWaited ? 1 : 0);
    }
}

TEST(GameloopLevelTest, TheSettleEndsAfterThirtySecondsWhenItsLimitIsOn) {
    levelfake::Scope scope;
    W().settleAlwaysPending = true;
    W().settleLimitEnabled = true;
    W().usPerClockRead = 4000000; // each pass reads the clock once
    int unit = 0;
    Gameloop::FinishLevelLoad(&unit);
    // Start at the first pass; passes at 4, 8, ... 28 s go on, the one at 32 s ends the settle.
    EXPECT_EQ(std::count(W().journal.begin(), W().journal.end(), "frame@paused"), 8);
    EXPECT_EQ(GetGameFrameState().loopMode, LoopMode_Running);
}

TEST(GameloopLevelTest, ALoadMovieSkipsTheFadeInAndTheLevelLoadWaitHoldsTheFinish) {
    levelfake::Scope scope;
    W().loadMovieName = "load_movie";
    W().moviePlaying = true;
    Gameloop::StartLoadScreen("lvl_a");
    ASSERT_EQ(Gameloop::GetLoadMovieId(), 7);
    SetLevelLoadWait(true);
    W().journal.clear();
    // In the front end the finish shows frames only in the level-load wait, which ends with the shell;
    // then no fade-in (the movie covers the picture) and no level-loaded call.
    W().gameState = 2;
    W().stopAfterFrames = 3;
    int unit = 0;
    Gameloop::FinishLevelLoad(&unit);
    const std::vector<std::string> journal = W().journal;
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "frame"), 3);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "startGlobalRamp 9 100 0 0"), 0);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "notifyLevelLoaded"), 0);
    EXPECT_TRUE(Gameloop::IsLevelLoadWait());

    // Still running with the movie: no fade either, but the level-loaded call.
    W().journal.clear();
    W().running = true;
    W().stopAfterFrames = -1;
    SetLevelLoadWait(false);
    Gameloop::FinishLevelLoad(&unit);
    EXPECT_EQ(std::count(W().journal.begin(), W().journal.end(), "startGlobalRamp 9 100 0 0"), 0);
    EXPECT_EQ(std::count(W().journal.begin(), W().journal.end(), "notifyLevelLoaded"), 1);
}

TEST(GameloopLevelTest, TheFinishSkipsThePlayerStepsInTheReducedUpdateAndInTheFrontEnd) {
    struct Case {
        const char* name;
        int32_t gameState;
        uint32_t flags;
        bool spawnLoop;
        bool enteredUnit;
        bool postSpawn;
    };
    const Case cases[] = {
        {"playing", 5, 0, true, true, true},
        {"menuing", 2, 0, false, true, false},
        {"object viewer", 8, 0, false, true, true},
        {"reduced update", 5, FrameFlagReducedUpdate, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        levelfake::Scope scope;
        W().gameState = c.gameState;
        GetGameFrameState().flags = c.flags;
        int unit = 0;
        Gameloop::FinishLevelLoad(&unit);
        const std::vector<std::string>& j = W().journal;
        EXPECT_EQ(std::count(j.begin(), j.end(), "spawnMissingLocalPlayer"), c.spawnLoop ? 1 : 0);
        EXPECT_EQ(std::count(j.begin(), j.end(), "notifyPlayersEnteredUnit"), c.enteredUnit ? 1 : 0);
        EXPECT_EQ(std::count(j.begin(), j.end(), "playerPostSpawnSetup"), c.postSpawn ? 1 : 0);
        EXPECT_EQ(std::count(j.begin(), j.end(), "updateStreamLayerUnits"), 1);
        EXPECT_EQ(std::count(j.begin(), j.end(), "notifyLevelLoaded"), 1);
    }
}

TEST(GameloopLevelTest, TheHostPublishesTheLevelAroundTheUnloadAndAClientAppliesTheHostsOffset) {
    {
        levelfake::Scope scope;
        W().host = true;
        W().pumpsToLoad = 0;
        ASSERT_TRUE(Gameloop::SwitchLevel("lvl_a"));
        const std::vector<std::string> j = W().journal;
        const auto first = std::find(j.begin(), j.end(), "publishLevel lvl_a 1 0");
        const auto request = std::find(j.begin(), j.end(), "levelLoadAndInit lvl_a 0");
        const auto second = std::find(j.begin(), j.end(), "publishLevel lvl_a 0 16");
        ASSERT_NE(first, j.end());
        ASSERT_NE(second, j.end());
        EXPECT_LT(first, std::find(j.begin(), j.end(), "addLoadHold"));
        EXPECT_LT(request, second);
        EXPECT_EQ(std::count(j.begin(), j.end(), "applyReplicatedKey"), 0);
    }
    {
        levelfake::Scope scope;
        W().client = true;
        W().pumpsToLoad = 0;
        ASSERT_TRUE(Gameloop::SwitchLevel("lvl_a"));
        const std::vector<std::string> j = W().journal;
        EXPECT_EQ(std::count_if(j.begin(), j.end(),
                                [](const std::string& e) { return e.rfind("publish", 0) == 0; }),
                  0);
        const auto key = std::find(j.begin(), j.end(), "setReplicatedKey 5 32");
        ASSERT_NE(key, j.end());
        EXPECT_EQ(*(key + 1), "applyReplicatedKey");
        EXPECT_LT(key, std::find(j.begin(), j.end(), "setTextPromptsShown"));
    }
}

TEST(GameloopLevelTest, ASecondRequestBeforeTheLoadIsDroppedAfterItsResourceWait) {
    levelfake::Scope scope;
    GameFrameState& state = GetGameFrameState();
    Gameloop::RequestLevelChangeByName("Lvl_A", 4);
    EXPECT_STREQ(state.nextUnitName, "lvl_a");
    EXPECT_TRUE(state.levelChangeInProgress);
    EXPECT_EQ(state.levelChangeKind, 4);

    W().journal.clear();
    Gameloop::RequestLevelChangeByName("lvl_b", 2);
    EXPECT_STREQ(state.nextUnitName, "lvl_a");
    EXPECT_EQ(state.levelChangeKind, 4);
    const std::vector<std::string> expected = {"net pump", "updateMacroPermutations", "finishFrameJobs",
                                               "resetPooledComponents", "setSceneParameter -1"};
    std::set<std::string> quiet = levelfake::FrameInternals();
    quiet.erase("sleep 1");
    EXPECT_EQ(Journal(quiet), expected);
}

TEST(GameloopLevelTest, ARequestSetsTheChangeUpInOrderAndLeavesAPausedGameRunning) {
    struct Case {
        int32_t kind;
        bool framesInWait;
    };
    for (const Case c : {Case{4, true}, Case{2, false}}) {
        SCOPED_TRACE(c.kind);
        levelfake::Scope scope;
        W().extraResourcePasses = 1; // two passes of the resource wait
        GameFrameState& state = GetGameFrameState();
        state.loopMode = LoopMode_Paused;
        Gameloop::RequestLevelChangeByName("lvl_a", c.kind);
        std::vector<std::string> expected;
        for (int pass = 0; pass < 2; ++pass) {
            if (c.framesInWait) {
                expected.insert(expected.end(), {"sleep 1", "frame@paused"}); // still paused in the wait
            }
            expected.insert(expected.end(), {"net pump", "updateMacroPermutations", "finishFrameJobs"});
        }
        expected.insert(expected.end(),
                        {"resetPooledComponents",  "setSceneParameter -1",  "stopPadVibration 0",
                         "clearPauseRequests",     "clearPlayerWatchList",  "flushWidgetRemovals",
                         "clearConversations",     "resetSnowDeformation",  "discardCheckpointSet",
                         "stopPadVibration 0",     "releaseLevelSoundSlot", "resetNoticeableActions",
                         "resetMissionObjectives", "resetMarkerMap 0",      "resetMarkerMap 1",
                         "resetMarkerMap 2",       "resetMarkerMap 3",      "resetMapMarkers",
                         "discardCorpseGroups",    "enableMotionBlur"});
        std::set<std::string> quiet = levelfake::FrameInternals();
        quiet.erase("sleep 1");
        EXPECT_EQ(Journal(quiet), expected);
        EXPECT_EQ(state.loopMode, LoopMode_Running);
        EXPECT_EQ(state.levelChangeKind, c.kind);
    }
}

TEST(GameloopLevelTest, ResetLevelManagersUnloadsTheGameModesUiCollection) {
    levelfake::Scope scope;
    LevelServices s = GetLevelServices();
    s.gameModeUiCollection = [] { return 12; };
    s.unloadUiCollection = [](int32_t id) { levelfake::Log("unloadUiCollection " + std::to_string(id)); };
    SetLevelServices(s);
    ResetLevelManagers();
    ASSERT_GE(W().journal.size(), 2u);
    EXPECT_EQ(W().journal[0], "releaseLevelSoundSlot");
    EXPECT_EQ(W().journal[1], "unloadUiCollection 12");
}

TEST(GameloopLevelTest, RewardItemsComeFromTheRewardsTheActiveProfileHasUnlocked) {
    const uint32_t firstItems[] = {3, 4};
    const uint32_t secondItems[] = {9};
    const RewardEntry entries[] = {{1, firstItems, 2}, {2, secondItems, 1}, {3, nullptr, 4}};
    const RewardTable table{entries, 3};
    struct Case {
        const char* name;
        bool profile;
        std::set<uint32_t> unlocked;
        std::vector<std::string> applied;
    };
    const Case cases[] = {
        {"first unlocked", true, {1}, {"applyItem 7 3", "applyItem 7 4"}},
        {"second and a reward without items", true, {2, 3}, {"applyItem 7 9"}},
        {"no active profile", false, {1, 2}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        levelfake::Scope scope;
        W().rewards = &table;
        W().activeProfile = c.profile;
        W().unlockedRewards = c.unlocked;
        Gameloop::GiveRewardItems(7);
        EXPECT_EQ(W().journal, c.applied);
    }
}

TEST(GameloopLevelTest, RenderQueueWaitEndsWhenResourcesAndBothRingsAreIdleOrTheShellStops) {
    levelfake::Scope scope;
    W().extraResourcePasses = 2;
    W().renderBusyPasses = 1;
    Gameloop::WaitForRenderQueues();
    // Two passes with resources in flight, one with a busy ring.
    EXPECT_EQ(std::count(W().journal.begin(), W().journal.end(), "sleep 5"), 3);

    W() = levelfake::World();
    W().renderBusyPasses = 1000;
    W().stopAfterFrames = 4;
    Gameloop::WaitForRenderQueues();
    EXPECT_EQ(W().frames, 4);
}

// The network manager's level change, with the shell's hooks: the immediate change writes the next level
// and requests Loading; the delayed one waits for its delay in real time and fades the screen out.
uint64_t s_gllNowUs = 0;
uint64_t GllCounter() {
    return s_gllNowUs;
}

TEST(GameloopLevelTest, NetworkLevelChangeImmediateAndDelayed) {
    levelfake::Scope scope;
    NetManager::Create(nullptr);
    const NetManager::LevelChangeHooks savedHooks = NetManager::GetLevelChangeHooks();
    const qel::StreamGameHooks savedStreamHooks = qel::GetStreamGameHooks();
    qel::SetClockCounter(&GllCounter, 1000000);
    s_gllNowUs = 0;
    ConnectLevelServices();
    SetLevelServices(levelfake::Recording()); // the shell's hooks stay; the services record is the fake
    NetManager::LevelChangeHooks hooks = NetManager::GetLevelChangeHooks();
    hooks.isLevelFilePresent = [](const char* level) { return std::string(level) != "lvl_missing"; };
    hooks.showNotice = [](const char* id) { levelfake::Log(std::string("notice ") + id); };
    NetManager::SetLevelChangeHooks(hooks);

    EXPECT_TRUE(NetManager::RequestLevelChange("lvl_a", false, "cp_a", 0.0f, true));
    EXPECT_STREQ(GetGameFrameState().nextUnitName, "lvl_a");
    EXPECT_EQ(NetManager::GetNextGameStateID(), GameStateID_Loading);
    EXPECT_TRUE(NetManager::IsLevelChangeRequested());
    EXPECT_FALSE(NetManager::IsLevelChangePending());
    EXPECT_STREQ(NetManager::GetLevelChangeCheckpoint(), "cp_a");
    EXPECT_TRUE(W().journal.empty()); // no fade without a delay

    NetManager::Create(nullptr);
    GetGameFrameState().nextUnitName[0] = '\0';
    EXPECT_FALSE(NetManager::RequestLevelChange("lvl_missing", false, "", 0.0f, false));
    EXPECT_EQ(W().journal, std::vector<std::string>{"notice Error_Streaming_in_progress_no_wait"});
    W().journal.clear();

    EXPECT_TRUE(NetManager::RequestLevelChange("lvl_b", true, "cp_b", 1.5f, true));
    EXPECT_EQ(W().journal, std::vector<std::string>{"startGlobalRamp 9 100 45 0"});
    EXPECT_TRUE(NetManager::IsLevelChangePending());
    EXPECT_FALSE(NetManager::RequestLevelChange("lvl_a", false, "", 0.0f, false)); // one at a time
    s_gllNowUs += 1000000;
    NetManager::Update(false);
    s_gllNowUs += 1000000;
    NetManager::Update(true); // pump only: no countdown
    EXPECT_EQ(GetGameFrameState().nextUnitName[0], '\0');
    EXPECT_EQ(NetManager::GetNextGameStateID(), GameStateID_Booting);
    NetManager::Update(false);
    EXPECT_STREQ(GetGameFrameState().nextUnitName, "lvl_b");
    EXPECT_EQ(NetManager::GetNextGameStateID(), GameStateID_Loading);
    EXPECT_FALSE(NetManager::IsLevelChangePending());
    EXPECT_TRUE(NetManager::GetLevelChangeFlag());

    NetManager::SetLevelChangeHooks(savedHooks);
    qel::SetStreamGameHooks(savedStreamHooks);
    qel::SetClockCounter(nullptr, 0);
    NetManager::Destroy();
}

// A change that keeps the checkpoint makes the Loading state's level change one that keeps the start point.
TEST(GameloopLevelTest, NetworkLevelChangeKeepingTheCheckpointKeepsTheStartPoint) {
    levelfake::Scope scope;
    const NetManager::LevelChangeHooks savedHooks = NetManager::GetLevelChangeHooks();
    const qel::StreamGameHooks savedStreamHooks = qel::GetStreamGameHooks();
    NetManager::Create(&CreateGameState);
    ConnectLevelServices();
    NetManager::LevelChangeHooks net = NetManager::GetLevelChangeHooks();
    net.isLevelFilePresent = [](const char*) { return true; };
    NetManager::SetLevelChangeHooks(net);
    GameStateHooks hooks;
    hooks.requestLevelChangeByName = [](const char* name, int32_t kind) {
        levelfake::Log(std::string(name) + " " + std::to_string(kind));
    };
    SetGameStateHooks(hooks);
    auto* loading = dynamic_cast<GameStateLoading*>(NetManager::GetGameState(GameStateID_Loading));
    ASSERT_NE(loading, nullptr);
    for (const bool keep : {true, false}) {
        ASSERT_TRUE(NetManager::RequestLevelChange("lvl_a", keep, "", 0.0f, false));
        loading->RequestLevelChange();
    }
    EXPECT_EQ(W().journal, (std::vector<std::string>{"lvl_a 2", "lvl_a 4"}));
    NetManager::SetLevelChangeHooks(savedHooks);
    qel::SetStreamGameHooks(savedStreamHooks);
    NetManager::Destroy();
}

TEST(GameloopLevelTest, ReturnToMainMenuWithQuitAsksForQuittingInGame) {
    NetManager::Create(nullptr);
    NetManager::RequestGameState(GameStateID_Playing, false, false);
    NetManager::Update(false);
    ASSERT_EQ(NetManager::GetCurrentGameStateID(), GameStateID_Playing);
    NetManager::ReturnToMainMenu(false);
    EXPECT_EQ(NetManager::GetNextGameStateID(), GameStateID_Playing);
    NetManager::ReturnToMainMenu(true);
    EXPECT_EQ(NetManager::GetNextGameStateID(), GameStateID_Quitting);
    NetManager::Destroy();
}

// The connected services on the sample data set: the level load streams the main-menu unit in and places
// it; a level without a unit file still loads (the stream system reports the missing file).
TEST(GameloopLevelTest, TheConnectedLoadStreamsTheSampleUnitIn) {
    levelfake::Scope scope;
    const qel::StreamGameHooks savedStreamHooks = qel::GetStreamGameHooks();
    const NetManager::LevelChangeHooks savedNetHooks = NetManager::GetLevelChangeHooks();
    qel::streamtest::SampleStreamWorld world;
    ConnectLevelServices();
    // Without a game shell the shell frame would stop the game: the test keeps it running, frameless.
    LevelServices s = GetLevelServices();
    s.isShellRunning = [] { return true; };
    s.shellFrame = nullptr;
    s.sleep = nullptr;
    s.loadGlobalData = nullptr;
    SetLevelServices(s);
    // The network manager's level change finds the levels by their unit files.
    EXPECT_TRUE(NetManager::IsLevelPresent("zyx_main_menu"));
    EXPECT_TRUE(NetManager::IsLevelPresent("dd_lantern_festival_010_benchmark"));
    EXPECT_FALSE(NetManager::IsLevelPresent("no_such_level"));
    GameFrameState& state = GetGameFrameState();
    std::snprintf(state.nextUnitName, sizeof(state.nextUnitName), "zyx_main_menu");
    EXPECT_TRUE(Gameloop::LoadLevel());
    const qel::StreamUnit* unit = qel::StreamUnit::FindByName("zyx_main_menu");
    ASSERT_NE(unit, nullptr);
    EXPECT_NE(unit->GetUnitFlags() & 0x80, 0);
    // Its resource has arrived: the Loading state's next stream pump makes it live.
    qel::StreamUnit::Pump(false, false);
    EXPECT_EQ(unit->GetState(), qel::StreamUnit::State_Loaded);
    EXPECT_FALSE(qel::GetPauseManager()->HasPauseRequests()); // the load hold was released

    world.ExpectDialogs(0);
    std::snprintf(state.nextUnitName, sizeof(state.nextUnitName), "no_such_level");
    EXPECT_TRUE(Gameloop::LoadLevel());
    EXPECT_EQ(qel::StreamUnit::FindByName("no_such_level"), nullptr);
    EXPECT_TRUE(qel::IsLevelDataMissing());
    // The failed wait released the unload's load hold: the next load's hold begins and ends again.
    uint32_t holdChanges = 0;
    const auto holdListener = [](void* context, uint32_t flags, uint32_t) {
        if ((flags & (qel::PauseChangeHoldBegin | qel::PauseChangeHoldEnd)) != 0) {
            ++*static_cast<uint32_t*>(context);
        }
    };
    qel::GetPauseManager()->AddListener(holdListener, &holdChanges);
    std::snprintf(state.nextUnitName, sizeof(state.nextUnitName), "zyx_main_menu");
    EXPECT_TRUE(Gameloop::LoadLevel());
    EXPECT_EQ(holdChanges, 2u);
    qel::GetPauseManager()->RemoveListener(holdListener, &holdChanges);
    qel::SetStreamGameHooks(savedStreamHooks);
    NetManager::SetLevelChangeHooks(savedNetHooks);
}

} // namespace
