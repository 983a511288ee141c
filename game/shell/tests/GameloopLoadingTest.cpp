#include "engine/stream/StreamGameHooks.h"
#include "game/net/NetManager.h"
#include "game/shell/GameFrameState.h"
#include "game/shell/GameStates.h"
#include "game/shell/GameloopLevel.h"
#include "game/shell/LevelServices.h"
#include "game/shell/tests/LevelServicesRecorder.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using levelfake::W;

const std::vector<std::string> GltBlackFrame = {"frame",
                                                "handleSaveStatus",
                                                "processSaveQueue",
                                                "loadingFrameRenderStep",
                                                "processDeferredGameplayBirths",
                                                "updateMenuStates",
                                                "updateWidgets",
                                                "updateUiMovies",
                                                "updateInputDevices",
                                                "frameStep",
                                                "setClearColour",
                                                "renderWorldFrame",
                                                "finishRenderFrame"};

TEST(GameloopLoadingTest, TheLoadScreenShowsTheLegalMenuOnlyOnTheFirstLoadAfterBooting) {
    struct Case {
        const char* name;
        int32_t current;
        int32_t previous;
        std::string menu;
    };
    const Case cases[] = {
        {"first load after booting", GameStateID_Menuing, GameStateID_Booting, "pushMenuState 0"},
        {"front end after a game", GameStateID_Menuing, GameStateID_Playing, "pushMenuState 71"},
        {"level change", GameStateID_Loading, GameStateID_Booting, "pushMenuState 71"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        levelfake::Scope scope;
        W().gameState = c.current;
        W().previousGameState = c.previous;
        Gameloop::StartLoadScreen("lvl_a");
        std::vector<std::string> expected = {"pushPlatformState Loading", "resetFrameStats", c.menu,
                                             "updateMenuStates"};
        expected.insert(expected.end(), GltBlackFrame.begin(), GltBlackFrame.end());
        EXPECT_EQ(W().journal, expected);
        EXPECT_TRUE(Gameloop::IsLoadScreenActive());
        EXPECT_EQ(Gameloop::GetLoadMovieId(), Gameloop::NoLoadMovie);
    }
}

TEST(GameloopLoadingTest, TheLoadScreenPlaysTheRunnablesMovieOrFallsBackToTheLoadingMenu) {
    struct Case {
        const char* name;
        int32_t openedId;
        bool instanceExists;
        int32_t expectedId;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"movie plays",
         7,
         true,
         7,
         {"openMovie intro_load", "pausePadVibration", "startMovie 7 3", "postLoadScreenSoundEvent", "frame",
          "handleSaveStatus", "processSaveQueue", "loadingFrameRenderStep", "processDeferredGameplayBirths",
          "updateMenuStates", "updateWidgets", "updateUiMovies"}},
        {"open fails", -1, true, -1, {"openMovie intro_load", "pushMenuState 71", "updateMenuStates"}},
        {"no instance", 7, false, -1, {"openMovie intro_load", "pausePadVibration", "startMovie 7 3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        levelfake::Scope scope;
        W().loadMovieName = "intro_load";
        W().openedMovieId = c.openedId;
        W().movieExists = c.instanceExists;
        Gameloop::StartLoadScreen("lvl_a");
        EXPECT_EQ(Gameloop::GetLoadMovieId(), c.expectedId);
        std::vector<std::string> expected = {"pushPlatformState Loading", "resetFrameStats"};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        if (c.expectedId == Gameloop::NoLoadMovie) {
            expected.insert(expected.end(), GltBlackFrame.begin(), GltBlackFrame.end());
        }
        EXPECT_EQ(W().journal, expected);
    }
}

// The load screen of a level, with or without the runnable's load movie.
void GltStartLoadScreen(bool withMovie) {
    if (withMovie) {
        W().loadMovieName = "intro_load";
    }
    Gameloop::StartLoadScreen("lvl_a");
}

TEST(GameloopLoadingTest, LoadingFrameRendersABlackFrameOrKeepsTheLoadMovieGoing) {
    const std::vector<std::string> movieFrame = {"frame",
                                                 "handleSaveStatus",
                                                 "processSaveQueue",
                                                 "loadingFrameRenderStep",
                                                 "processDeferredGameplayBirths",
                                                 "updateMenuStates",
                                                 "updateWidgets",
                                                 "updateUiMovies"};
    struct Case {
        const char* name;
        bool withMovie;
        bool exists;
        bool playing;
        bool streamingIdle;
        bool result;
        int32_t movieAfter;
        bool screenAfter;
        std::vector<std::string> tail; // after the movie frame's UI updates
    };
    const Case cases[] = {
        {"no movie: black frame with the frame step", false, true, true, true, true, -1, true, {}},
        {"movie still plays", true, true, true, true, true, 7, true, {}},
        {"movie gone: no movie from now on", true, false, false, true, true, -1, true, {}},
        {"movie ended while streaming is busy: the loading menu takes over",
         true,
         true,
         false,
         false,
         false,
         -1,
         false,
         {"resumeSoundByKind 3", "resumeInputActiveStates", "stopMovie 7", "pushMenuState 71",
          "updateMenuStates"}},
        {"movie ended with streaming idle: the loading-end sound",
         true,
         true,
         false,
         true,
         false,
         -1,
         false,
         {"resumeSoundByKind 3", "resumeInputActiveStates", "stopMovie 7", "postLoadEndSoundEvent"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        levelfake::Scope scope;
        GltStartLoadScreen(c.withMovie);
        W().journal.clear();
        W().movieExists = c.exists;
        W().moviePlaying = c.playing;
        W().streamingIdle = c.streamingIdle;
        EXPECT_EQ(Gameloop::LoadingFrame(), c.result);
        std::vector<std::string> expected = c.withMovie ? movieFrame : GltBlackFrame;
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(W().journal, expected);
        EXPECT_EQ(Gameloop::GetLoadMovieId(), c.movieAfter);
        EXPECT_EQ(Gameloop::IsLoadScreenActive(), c.screenAfter);
    }
}

TEST(GameloopLoadingTest, StreamWaitFrameRunsItsStepsInOrder) {
    levelfake::Scope scope;
    GetGameFrameState().rawStep = 2.0f;
    for (const bool widget : {false, true}) {
        SCOPED_TRACE(widget);
        W().journal.clear();
        Gameloop::StreamWaitFrame(widget);
        std::vector<std::string> expected = {"finishFrameJobs", "streamEndOfUpdate 0"};
        if (widget) {
            expected.push_back("showStreamWaitWidget");
        }
        // The event tick gets 0 and the unscaled step in seconds (2 frames: 66 ms).
        expected.insert(expected.end(), {"pumpUiEvents", "updateWidgets", "updateUiMovies", "tickEvents 0 66",
                                         "updateView", "frameStep", "updateStreamUnits"});
        EXPECT_EQ(W().journal, expected);
    }
}

TEST(GameloopLoadingTest, EndLoadingScreenLeavesTheMenusOrWaitsForTheLoadMovie) {
    struct Case {
        const char* name;
        bool withMovie;
        int32_t menuState;
        int32_t playingFrames; // further frames the movie plays (-1: it vanishes instead)
        std::vector<std::string> expected;
    };
    const std::vector<std::string> endMovie = {"resumeInputActiveStates", "resumeSoundByKind 3",
                                               "stopMovie 7", "postLoadEndSoundEvent",
                                               "popPlatformState Loading"};
    std::vector<std::string> twoPasses = {
        "popPlatformState Loading", "sleep 1", "frame", "updateMenuStates", "net update", "sleep 1", "frame",
        "updateMenuStates"};
    twoPasses.insert(twoPasses.end(), endMovie.begin(), endMovie.end());
    const Case cases[] = {
        {"no movie, menu state 5: menus untouched",
         false,
         5,
         0,
         {"popPlatformState Loading", "popPlatformState Loading"}},
        {"no movie, menu state 71: menus left",
         false,
         71,
         0,
         {"popPlatformState Loading", "exitMenus 0", "clearMenuStack", "updateMenuStates",
          "popPlatformState Loading"}},
        {"movie plays one more frame", true, -3, 1, twoPasses},
        {"movie vanishes: the wait ends",
         true,
         -3,
         -1,
         {"popPlatformState Loading", "sleep 1", "frame", "updateMenuStates", "resumeInputActiveStates",
          "resumeSoundByKind 3", "postLoadEndSoundEvent", "popPlatformState Loading"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        levelfake::Scope scope;
        GltStartLoadScreen(c.withMovie);
        SetLevelLoadWait(true);
        W().journal.clear();
        W().menuState = c.menuState;
        W().movieExists = c.playingFrames >= 0;
        W().moviePlayingFrames = c.playingFrames;
        Gameloop::EndLoadingScreen();
        std::set<std::string> quiet = levelfake::FrameInternals();
        quiet.erase("sleep 1");
        quiet.erase("updateMenuStates");
        quiet.insert("finishFrameJobs");
        EXPECT_EQ(levelfake::Journal(quiet), c.expected);
        EXPECT_FALSE(Gameloop::IsLoadScreenActive());
        EXPECT_EQ(Gameloop::GetLoadMovieId(), Gameloop::NoLoadMovie);
        EXPECT_EQ(Gameloop::IsLevelLoadWait(), !c.withMovie);
    }
}

TEST(GameloopLoadingTest, ConnectingFillsTheGameStateHooksAndLeavesOtherEntriesAlone) {
    levelfake::Scope scope;
    const NetManager::LevelChangeHooks savedNetHooks = NetManager::GetLevelChangeHooks();
    const qel::StreamGameHooks savedStreamHooks = qel::GetStreamGameHooks();
    GameStateHooks hooks = GetGameStateHooks();
    hooks.exitLevel = [] { levelfake::Log("exitLevel"); };
    hooks.pushPlatformState = [](const char*) { levelfake::Log("own push"); };
    SetGameStateHooks(hooks);
    LevelServices services = GetLevelServices();
    services.notifyLevelLoaded = [](LevelUnit) { levelfake::Log("own notifier"); };
    SetLevelServices(services);
    ConnectLevelServices();
    const GameStateHooks& connected = GetGameStateHooks();
    EXPECT_EQ(connected.exitLevel, hooks.exitLevel);
    EXPECT_EQ(connected.pushPlatformState, hooks.pushPlatformState);
    EXPECT_EQ(connected.loadLevelChecked, &Gameloop::LoadLevel);
    EXPECT_EQ(connected.requestLevelChangeByName, &Gameloop::RequestLevelChangeByName);
    ASSERT_NE(connected.setLevelChangeKind, nullptr);
    connected.setLevelChangeKind(8);
    EXPECT_EQ(GetGameFrameState().levelChangeKind, 8);
    EXPECT_EQ(GetLevelServices().notifyLevelLoaded, services.notifyLevelLoaded);
    EXPECT_NE(GetLevelServices().isShellRunning, nullptr);
    EXPECT_NE(NetManager::GetLevelChangeHooks().writeNextLevel, nullptr);
    EXPECT_NE(qel::GetStreamGameHooks().loadingFrame, nullptr);
    NetManager::SetLevelChangeHooks(savedNetHooks);
    qel::SetStreamGameHooks(savedStreamHooks);
}

} // namespace
