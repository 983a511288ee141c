#include "game/shell/Gameloop.h"

#include "engine/core/thread/Clock.h"
#include "engine/files/FileSystemChain.h"
#include "engine/files/SpecializedRavorArchiveFileSystem.h"
#include "engine/render/MemoryRenderDevice.h"
#include "engine/stream/PauseManager.h"
#include "game/net/NetManager.h"
#include "game/save/TimeScaleManager.h"
#include "game/shell/FrameServices.h"
#include "game/shell/GameFrameState.h"
#include "game/shell/GameStates.h"
#include "game/shell/PCGameShell.h"
#include "game/shell/ShellGameQueries.h"
#include "game/sound/SoundManager.h"
#include "game/ui/UiMenuStateManager.h"
#include "platform/app/YvComponents.h"
#include "testing/ChildProcess.h"
#include "testing/PlatformHome.h"
#include "testing/TempDir.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

uint64_t s_gameloopTestNowUs = 0;
uint32_t s_gameloopTestSleeps = 0;
int32_t s_gameloopTestGameState = Gameloop::GameState_Default;

uint64_t GameloopTestCounter() {
    return s_gameloopTestNowUs;
}

void GameloopTestSleep(uint32_t) {
    ++s_gameloopTestSleeps;
}

int32_t GameloopTestGameState() {
    return s_gameloopTestGameState;
}

constexpr int32_t GameloopTestLoading = 3;

struct TestFrame {
    uint32_t us;
    bool paused = false;
};

class GameloopTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_gameloopTestNowUs = 1000;
        qel::SetClockCounter(&GameloopTestCounter, 1000000);
        s_gameloopTestSleeps = 0;
        s_gameloopTestGameState = Gameloop::GameState_Default;
        Gameloop::SetSleepFunction(&GameloopTestSleep);
        Gameloop::SetGameStateQuery(&GameloopTestGameState);
        GetGameFrameState() = GameFrameState();
        GetGameClock(0) = GameClock();
        GetGameClock(1) = GameClock();
        RegisterGameTypes();
        Gameloop::StartFrameClock();
    }
    void TearDown() override {
        Gameloop::SetSleepFunction(nullptr);
        Gameloop::SetGameStateQuery(nullptr);
        qel::SetClockCounter(nullptr, 0);
    }

    // Runs one frame step per entry after the entry's time has passed.
    static void RunFrames(const std::vector<TestFrame>& frames) {
        GameFrameState& state = GetGameFrameState();
        for (const TestFrame& frame : frames) {
            s_gameloopTestNowUs += frame.us;
            if (frame.paused) {
                state.loopFlags |= LoopFlagPaused;
            } else {
                state.loopFlags &= ~LoopFlagPaused;
            }
            Gameloop::FrameStep();
        }
    }
};

float Frames(uint32_t us) {
    return static_cast<float>(us) * Gameloop::MicrosecondsToFrames;
}

TEST_F(GameloopTest, FrameTimeSeriesGiveTheExpectedSteps) {
    using GS = Gameloop::GameStateIDValue;
    // What a case sets before its frames; unnamed fields stay at the plain running loop.
    struct Setup {
        int32_t lockedMode = 1;
        uint8_t stepFlags = 0;
        float worldScale = 1;
        float gameScale = 1;
        uint8_t loopMode = 0;
        int32_t gameState = GS::GameState_Default;
    };
    // Expected after the last frame.
    struct Expected {
        uint64_t frameDeltaUs;
        uint32_t stepMs;
        float rawStep;
        float scaledStep;
        float worldStep;
        uint32_t gameClockMs;
        int64_t playTimeUs;
        uint32_t sleeps;
        int32_t lockedAfter;
    };
    struct Case {
        const char* name;
        std::vector<TestFrame> frames;
        Setup setup;
        Expected expected;
    };
    const std::vector<TestFrame> nominal = {{33333}};
    const std::vector<TestFrame> twoNominal = {{33333}, {33333}};
    // A paused half second, then a 200 ms frame.
    const std::vector<TestFrame> afterPause = {{500000, true}, {200000}};
    const Case cases[] = {
        // The ring starts full of 33333: one nominal frame is a nominal step (within 0.001 of the world
        // step, which keeps its 1.0).
        {"start", nominal, {}, {33333, 33, Frames(33333), Frames(33333), 1.0f, 0, 0, 0, 1}},
        {"first fast frame is averaged",
         {{16667}},
         {},
         {30555, 30, Frames(30555), Frames(30555), Frames(30555), 0, 0, 0, 1}},
        {"six fast frames fill the ring",
         std::vector<TestFrame>(6, TestFrame{16667}),
         {},
         {16667, 16, Frames(16667), Frames(16667), Frames(16667), 0, 0, 0, 1}},
        // A 5 s frame: the average is recorded, the step stops at two frames.
        {"spike", {{5000000}}, {}, {861110, 66, Frames(66666), Frames(66666), Frames(66666), 0, 0, 0, 1}},
        {"two spikes clamp the average",
         {{5000000}, {5000000}},
         {},
         {1000000, 66, Frames(66666), Frames(66666), Frames(66666), 0, 0, 0, 1}},
        {"fixed step",
         {{100000}},
         {.stepFlags = StepFlagFixedStep},
         {44444, 33, Frames(33333), Frames(33333), 1.0f, 0, 0, 0, 1}},
        // A paused frame measures without averaging and steps the world by half a frame.
        {"paused frame", {{100000, true}}, {}, {100000, 16, 1.0f, Frames(100000), 0.5f, 0, 0, 0, 1}},
        // The paused frame left the world step at 0.5.
        {"after pause, mode 1",
         afterPause,
         {},
         {61110, 33, Frames(33333), Frames(33333), Frames(33333), 0, 0, 0, 1}},
        {"after pause, mode 2", afterPause, {.lockedMode = 2}, {61110, 50, 1.5f, 1.5f, 1.5f, 0, 0, 0, 2}},
        // 0.50001 is within 0.001 of the paused frame's 0.5, which stays.
        {"after pause, mode 3",
         afterPause,
         {.lockedMode = 3},
         {61110, 16, Frames(16667), Frames(16667), 0.5f, 0, 0, 0, 3}},
        {"locked mode below 1 is 1",
         afterPause,
         {.lockedMode = -4},
         {61110, 33, Frames(33333), Frames(33333), Frames(33333), 0, 0, 0, 1}},
        {"locked mode above 3 is 3",
         afterPause,
         {.lockedMode = 9},
         {61110, 16, Frames(16667), Frames(16667), 0.5f, 0, 0, 0, 3}},
        {"fixed step wins after a pause",
         afterPause,
         {.lockedMode = 2, .stepFlags = StepFlagFixedStep},
         {61110, 33, Frames(33333), Frames(33333), Frames(33333), 0, 0, 0, 2}},
        // Only the step after the pause is nominal: the next one is measured again.
        {"second frame after a pause is measured",
         {{500000, true}, {200000}, {33333}},
         {.lockedMode = 2},
         {61110, 61, Frames(61110), Frames(61110), Frames(61110), 0, 0, 0, 2}},
        {"world scale 0 stops the world and sleeps",
         twoNominal,
         {.worldScale = 0},
         {33333, 33, Frames(33333), 0.0f, 0.0f, 0, 0, 2, 1}},
        {"short frames sleep 1 ms",
         std::vector<TestFrame>(6, TestFrame{1000}),
         {},
         {1000, 1, Frames(1000), Frames(1000), Frames(1000), 0, 0, 1, 1}},
        {"game scale halves the step and the clock",
         nominal,
         {.gameScale = 0.5f, .gameState = GS::GameState_Playing},
         {33333, 33, Frames(33333), Frames(33333) * 0.5f, Frames(33333) * 0.5f, 17, 33333, 0, 1}},
        {"game scale 0 still advances the clock by 1 ms",
         nominal,
         {.gameScale = 0, .gameState = GS::GameState_Playing},
         {33333, 33, Frames(33333), 0.0f, 0.0f, 1, 33333, 0, 1}},
        {"photo mode ignores the game scale and holds the clocks",
         nominal,
         {.gameScale = 0.5f, .loopMode = LoopMode_PhotoMode, .gameState = GS::GameState_Playing},
         {33333, 33, Frames(33333), Frames(33333), 1.0f, 0, 0, 0, 1}},
        {"menuing advances the clocks",
         twoNominal,
         {.gameState = GS::GameState_Menuing},
         {33333, 33, Frames(33333), Frames(33333), 1.0f, 66, 66666, 0, 1}},
        {"loading holds the clocks",
         twoNominal,
         {.gameState = GameloopTestLoading},
         {33333, 33, Frames(33333), Frames(33333), 1.0f, 0, 0, 0, 1}},
        {"paused loop mode holds the clocks",
         nominal,
         {.loopMode = LoopMode_Paused, .gameState = GS::GameState_Playing},
         {33333, 33, Frames(33333), Frames(33333), 1.0f, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        GameFrameState& state = GetGameFrameState();
        const Setup& set = c.setup;
        state.lockedStepMode = set.lockedMode;
        state.stepFlags = set.stepFlags;
        state.loopMode = set.loopMode;
        s_gameloopTestGameState = set.gameState;
        if (set.worldScale != 1.0f || set.gameScale != 1.0f) {
            TimeScaleSlot slot;
            slot.kind = 0;
            slot.worldScale = set.worldScale;
            slot.gameScale = set.gameScale;
            GetTimeScaleManager().SetSlot(0, slot);
        }
        RunFrames(c.frames);
        const Expected& want = c.expected;
        EXPECT_EQ(state.frameDeltaUs, want.frameDeltaUs);
        EXPECT_EQ(state.stepMs, want.stepMs);
        EXPECT_FLOAT_EQ(state.rawStep, want.rawStep);
        EXPECT_FLOAT_EQ(state.scaledStep, want.scaledStep);
        EXPECT_FLOAT_EQ(state.world.step, want.worldStep);
        EXPECT_FLOAT_EQ(state.stepCopy, want.worldStep);
        EXPECT_EQ(state.gameClockMs, want.gameClockMs);
        EXPECT_EQ(state.playTimeUs, want.playTimeUs);
        EXPECT_EQ(s_gameloopTestSleeps, want.sleeps);
        EXPECT_EQ(state.lockedStepMode, want.lockedAfter);
        TearDown();
    }
}

TEST_F(GameloopTest, ClocksRunAtTheirScalesAndCountTheAdvancedFrames) {
    GameFrameState& state = GetGameFrameState();
    s_gameloopTestGameState = Gameloop::GameState_Playing;
    TimeScaleSlot slot;
    slot.kind = 0;
    slot.worldScale = 0.5f;
    slot.gameScale = 2.0f;
    GetTimeScaleManager().SetSlot(0, slot);
    RunFrames({{33333}, {33333}, {33333}});
    // Each frame: 33 ms at game scale 2 is 66 ms of game clock.
    EXPECT_EQ(state.gameClockMs, 198u);
    EXPECT_EQ(state.advancedFrames, 3u);
    EXPECT_EQ(state.advancedMs, 99u);
    EXPECT_EQ(state.realTimeMs, 99u);
    EXPECT_DOUBLE_EQ(GetGameClock(0).milliseconds, 396.0);
    EXPECT_DOUBLE_EQ(GetGameClock(1).milliseconds, 198.0);
    EXPECT_DOUBLE_EQ(GetGameClock(0).seconds, 0.396);
    EXPECT_EQ(GetGameClock(0).lastAdvanceUs, 198000u);
    // World step: both scales (0.5 x 2, within 0.001 of the stored 1.0, which stays); unscaled step: the
    // game scale only.
    EXPECT_FLOAT_EQ(state.world.step, 1.0f);
    EXPECT_FLOAT_EQ(state.world.stepRate, 30.0f);
    EXPECT_FLOAT_EQ(state.world.unscaledStep, Frames(33333) * 2.0f);
    EXPECT_FLOAT_EQ(state.world.unscaledStepRate, 30.0f / (Frames(33333) * 2.0f));
    // The phase advances by the previous frame's step in 1/4096 units.
    EXPECT_EQ(state.phase, 3u * 4096u);

    // Held clocks take the current clock as their base, so the next advance does not jump.
    s_gameloopTestGameState = GameloopTestLoading;
    RunFrames({{33333}});
    EXPECT_EQ(state.gameClockMs, 198u);
    EXPECT_DOUBLE_EQ(GetGameClock(0).milliseconds, 396.0);
    EXPECT_EQ(GetGameClock(1).lastAdvanceUs, 198000u);
}

TEST_F(GameloopTest, PauseAndRunningSwitchModeFlagsAndTimeScaleSlot) {
    GameFrameState& state = GetGameFrameState();
    state.loopFlags2 = LoopFlag2GameClockHold;
    state.gameTimeMs = 1234;
    Gameloop::ModeStartPause(true, -1);
    EXPECT_EQ(state.loopMode, LoopMode_Paused);
    EXPECT_NE(state.loopFlags & LoopFlagPaused, 0u);
    EXPECT_EQ(state.loopFlags2 & LoopFlag2GameClockHold, 0u);
    const TimeScaleSlot& hold = GetTimeScaleManager().GetSlot(1);
    EXPECT_EQ(hold.kind, 1);
    EXPECT_EQ(hold.hold, 1);
    EXPECT_EQ(hold.changed, 1);
    EXPECT_FLOAT_EQ(hold.timeMs, 1234.0f);
    EXPECT_FLOAT_EQ(hold.blendEnd, -1.0f);

    // From photo mode the running mode still clears the pause and idles slot 1.
    state.loopMode = LoopMode_PhotoMode;
    Gameloop::ModeStartRunning(-1);
    EXPECT_EQ(state.loopMode, LoopMode_Running);
    EXPECT_EQ(state.loopFlags & LoopFlagPaused, 0u);
    EXPECT_EQ(GetTimeScaleManager().GetSlot(1).kind, TimeScaleManager::IdleKind);
    EXPECT_EQ(GetTimeScaleManager().GetSlot(1).hold, 0);
}

TEST_F(GameloopTest, PauseChangesSwitchTheLoopMode) {
    struct Case {
        const char* name;
        uint32_t flags;
        uint32_t group;
        bool coop;
        int32_t menu;
        uint8_t modeBefore;
        bool pausedBefore;
        uint8_t modeAfter;
        bool pausedAfter;
        bool levelLoadingAfter;
        size_t resumeEvents;
    };
    const Case cases[] = {
        {"pause begins", 1, 11, false, -1, LoopMode_Running, false, LoopMode_Paused, true, true, 0},
        {"co-op under the vote screen", 1, 11, true, Gameloop::MultiplayerVoteMenuState, LoopMode_Running,
         false, LoopMode_Paused, true, true, 0},
        {"co-op keeps running", 1, 11, true, -1, LoopMode_Running, false, LoopMode_Running, false, false, 0},
        {"pause ends", 2, 11, false, -1, LoopMode_Paused, true, LoopMode_Running, false, false, 1},
        {"forced resume from frozen", 0x40, 0, false, -1, LoopMode_Frozen, false, LoopMode_Running, false,
         false, 0},
        {"forced resume from photo mode", 0x40, 0, false, -1, LoopMode_PhotoMode, false, LoopMode_Running,
         false, false, 0},
        {"forced resume leaves a photo step", 0x40, 0, false, -1, LoopMode_PhotoStep, false,
         LoopMode_PhotoStep, false, false, 0},
        {"sound resume while running posts the resume event", 8, 3, false, -1, LoopMode_Running, false,
         LoopMode_Running, false, false, 1},
        {"sound resume of the focus group resumes by kind", 8, 11, false, -1, LoopMode_Running, false,
         LoopMode_Running, false, false, 0},
        {"sound resume while paused resumes by kind", 8, 3, false, -1, LoopMode_Paused, false,
         LoopMode_Paused, false, false, 0},
    };
    SoundManager sound;
    const GlobalSoundInfo info{101, 202};
    SetSoundManager(&sound);
    SetGlobalSoundInfo(&info);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool coop = c.coop;
        const int32_t menu = c.menu;
        static bool s_coop;
        static int32_t s_menu;
        s_coop = coop;
        s_menu = menu;
        ShellGameQueries queries;
        queries.currentGameState = [] { return int32_t{Gameloop::GameState_Playing}; };
        queries.isCoopSession = [] { return s_coop; };
        queries.currentMenuState = [] { return s_menu; };
        SetShellGameQueries(queries);
        GameFrameState& state = GetGameFrameState();
        state = GameFrameState();
        state.loopMode = c.modeBefore;
        state.loopFlags = (c.pausedBefore ? LoopFlagPaused : 0u) | LoopFlagPauseMenu;
        qel::SetLevelLoading(c.pausedBefore);
        const size_t posted = sound.GetPostedEvents().size();

        Gameloop::OnPauseChange(c.flags, c.group);
        EXPECT_EQ(state.loopMode, c.modeAfter);
        EXPECT_EQ((state.loopFlags & LoopFlagPaused) != 0, c.pausedAfter);
        EXPECT_EQ(qel::IsLevelLoading(), c.levelLoadingAfter);
        if ((c.flags & 0x42) != 0) {
            EXPECT_EQ(state.loopFlags & LoopFlagPauseMenu, 0u);
        }
        EXPECT_EQ(sound.GetPostedEvents().size() - posted, c.resumeEvents);
    }
    SetShellGameQueries(ShellGameQueries());
    SetSoundManager(nullptr);
    SetGlobalSoundInfo(nullptr);
    qel::SetLevelLoading(false);
}

TEST_F(GameloopTest, TheGameTypesListenToThePauseManager) {
    qel::PauseManager* pauses = qel::GetPauseManager();
    pauses->Reset();
    RegisterGameTypes();
    RegisterGameTypes(); // a second registration does not listen twice
    const int requester = 0;
    pauses->RequestPause(&requester, 11, "SystemPause");
    pauses->Update();
    EXPECT_EQ(GetGameFrameState().loopMode, LoopMode_Paused);
    pauses->ReleasePause(&requester, 11, "SystemPause");
    pauses->Update();
    EXPECT_EQ(GetGameFrameState().loopMode, LoopMode_Running);
    EXPECT_FALSE(qel::IsLevelLoading());
    pauses->Reset();
}

// A quit ends the main loop after its frame; Exit runs the entry's handler and ends the process with 0.
TEST(GameloopRunTest, QuitEndsTheLoopAndExitEndsTheProcessWithZero) {
    ash::testing::PlatformHome home;
    ash::testing::TempDir marks;
    static std::string s_exitMark;
    s_exitMark = marks / "exit-handler-ran";
    const int result = ash::testing::RunInChild([] {
        if (!yv::CreateComponents(nullptr)) {
            return 1;
        }
        static qel::PCGameShell shell;
        // The game initialisation reads the sample data set the test folder holds.
        SetUpFileSystems();
        if (!MountMainArchives()) {
            return 3;
        }
        qel::PCGameShell::SetDataRoot(GetMainArchiveSet()->GetRootName());
        qel::PCGameShell::RequestQuit();
        Gameloop::SetExitHandler([] {
            if (FILE* mark = std::fopen(s_exitMark.c_str(), "w")) {
                std::fclose(mark);
            }
            yv::DestroyComponents();
        });
        Gameloop::Run(nullptr);
        return 2; // never reached: Exit ends the process
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(access(s_exitMark.c_str(), F_OK), 0) << "the exit handler ran";
}

} // namespace

namespace {

std::vector<std::string>& FrameServiceJournal() {
    static std::vector<std::string> journal;
    return journal;
}

bool s_frameServiceCoop = false;

#define GAMELOOP_TEST_RECORD(name) [] { FrameServiceJournal().push_back(name); }

// Every frame service connected, each recording its name.
FrameServices RecordingFrameServices() {
    FrameServices services;
    services.handleSaveStatus = GAMELOOP_TEST_RECORD("saveStatus");
    services.processSaveQueue = GAMELOOP_TEST_RECORD("saveQueue");
    services.updateUiInput = [] {
        // The photo step is still set here: it turns into the pause after the UI input.
        FrameServiceJournal().push_back(GetGameFrameState().loopMode == LoopMode_PhotoStep ? "uiInput step"
                                                                                           : "uiInput");
    };
    services.updateWidgets = [] {
        FrameServiceJournal().push_back(GetGameFrameState().loopMode == LoopMode_Paused ? "widgets paused"
                                                                                        : "widgets");
    };
    services.updateMovieManager = GAMELOOP_TEST_RECORD("movies");
    services.updateImageLoader = GAMELOOP_TEST_RECORD("images");
    services.updateUsers = GAMELOOP_TEST_RECORD("users");
    services.updateMoviePlayback = GAMELOOP_TEST_RECORD("moviePlayback");
    services.updateMacroPermutations = GAMELOOP_TEST_RECORD("macros");
    services.updateChallengeMode = GAMELOOP_TEST_RECORD("challenge");
    services.updateOnline = GAMELOOP_TEST_RECORD("online");
    services.updateBuildPoints = GAMELOOP_TEST_RECORD("buildPoints");
    services.updateProximityIndicators = GAMELOOP_TEST_RECORD("proximity");
    services.updateWarnings = GAMELOOP_TEST_RECORD("warnings");
    services.pumpResourceLoading = [] {
        FrameServiceJournal().push_back("resources");
        return true;
    };
    services.sceneExists = [] { return true; };
    services.flushSceneJobs = GAMELOOP_TEST_RECORD("sceneFlush");
    services.updateNotificationRequests = GAMELOOP_TEST_RECORD("notificationRequests");
    services.updateNotificationDisplay = GAMELOOP_TEST_RECORD("notificationDisplay");
    services.updateSoundManager = GAMELOOP_TEST_RECORD("sound");
    services.updateScripts = [](float) { FrameServiceJournal().push_back("scripts"); };
    services.benchmarkFrame = [](bool running) {
        FrameServiceJournal().push_back("benchmark");
        return running;
    };
    return services;
}

// The sound (by kind) and pad-vibration pause and resume services, each recording its call.
FrameServices SoundAndPadRecordingServices() {
    FrameServices services;
    services.pauseSoundByKind = [](int32_t kind) {
        FrameServiceJournal().push_back("pauseSound " + std::to_string(kind));
    };
    services.resumeSoundByKind = [](int32_t kind) {
        FrameServiceJournal().push_back("resumeSound " + std::to_string(kind));
    };
    services.pausePadVibration = GAMELOOP_TEST_RECORD("pausePads");
    services.resumePadVibration = GAMELOOP_TEST_RECORD("resumePads");
    return services;
}

// The frame services of one main-loop frame, in order, with and without a co-op session (only a session
// flushes the scene's jobs before the network update).
TEST_F(GameloopTest, FrameRunsTheServicesInOrderAndTurnsAPhotoStepIntoThePause) {
    qel::PCGameShell shell;
    SetFrameServices(RecordingFrameServices());
    ShellGameQueries queries = GetShellGameQueries();
    queries.isCoopSession = [] { return s_frameServiceCoop; };
    SetShellGameQueries(queries);
    NetManager::Create(&CreateGameState);
    const std::vector<std::string> before = {"saveStatus", "saveQueue", "uiInput step", "widgets paused",
                                             "movies",     "images",    "users",        "moviePlayback",
                                             "macros",     "challenge", "online",       "buildPoints",
                                             "proximity",  "warnings",  "resources"};
    const std::vector<std::string> after = {
        "notificationRequests", "notificationDisplay", "sound", "scripts", "sceneFlush", "benchmark"};
    for (const bool coop : {false, true}) {
        SCOPED_TRACE(coop ? "co-op session" : "no session");
        s_frameServiceCoop = coop;
        FrameServiceJournal().clear();
        GetGameFrameState().loopMode = LoopMode_PhotoStep;
        Gameloop::RunFrame();
        std::vector<std::string> expected = before;
        if (coop) {
            expected.push_back("sceneFlush");
        }
        expected.insert(expected.end(), after.begin(), after.end());
        EXPECT_EQ(FrameServiceJournal(), expected);
        EXPECT_EQ(GetGameFrameState().loopMode, LoopMode_Paused);
    }
    NetManager::Destroy();
    SetShellGameQueries(ShellGameQueries());
    SetFrameServices(FrameServices());
}

// Pausing and resuming reach sound, pads, menus, input, scripts and players; sound and pads resume only
// from the paused mode; the menus are left only without keepMenus.
TEST_F(GameloopTest, ModeOperationsReachTheServices) {
    FrameServices services = SoundAndPadRecordingServices();
    services.saveInputState = GAMELOOP_TEST_RECORD("saveInput");
    services.restoreInputState = GAMELOOP_TEST_RECORD("restoreInput");
    services.pauseScripts = GAMELOOP_TEST_RECORD("pauseScripts");
    services.resumeScripts = GAMELOOP_TEST_RECORD("resumeScripts");
    services.clearPlayersPaused = GAMELOOP_TEST_RECORD("playersRunning");
    SetFrameServices(services);
    UiMenuStateManager& menus = UiMenuStateManager::Get();
    menus.Reset();
    menus.PushMenuState(UiMenuStateManager::MenuStateMainMenu, 0.0f);
    menus.Update();
    ASSERT_EQ(menus.GetStackDepth(), 1u);

    FrameServiceJournal().clear();
    Gameloop::ModeStartPause(true, 3);
    EXPECT_EQ(FrameServiceJournal(),
              (std::vector<std::string>{"pauseSound 3", "pausePads", "saveInput", "pauseScripts"}));
    EXPECT_EQ(menus.GetStackDepth(), 1u) << "keepMenus leaves the menu stack";
    FrameServiceJournal().clear();
    Gameloop::ModeStartPause(false, -1);
    EXPECT_EQ(FrameServiceJournal(), (std::vector<std::string>{"pausePads", "saveInput", "pauseScripts"}));
    EXPECT_EQ(menus.GetStackDepth(), 0u);

    FrameServiceJournal().clear();
    Gameloop::ModeStartRunning(3);
    EXPECT_EQ(FrameServiceJournal(), (std::vector<std::string>{"resumePads", "resumeSound 3", "resumeScripts",
                                                               "playersRunning", "restoreInput"}));
    GetGameFrameState().loopMode = LoopMode_Frozen;
    FrameServiceJournal().clear();
    Gameloop::ModeStartRunning(3);
    EXPECT_EQ(FrameServiceJournal(),
              (std::vector<std::string>{"resumeScripts", "playersRunning", "restoreInput"}));
    menus.Reset();
    SetFrameServices(FrameServices());
    qel::SetLevelLoading(false);
}

// The render device's pause display follows the pause; in a co-op session the player's input is locked
// once while the world runs on, and unlocked when the pause ends.
TEST_F(GameloopTest, PauseListenerSetsThePauseDisplayAndLocksCoopInputOnce) {
    qel::MemoryRenderDevice device;
    FrameServices services;
    services.lockPlayerInput = GAMELOOP_TEST_RECORD("lock");
    services.unlockPlayerInput = GAMELOOP_TEST_RECORD("unlock");
    SetFrameServices(services);
    ShellGameQueries queries = GetShellGameQueries();
    queries.isCoopSession = [] { return s_frameServiceCoop; };
    SetShellGameQueries(queries);

    struct Case {
        uint32_t group;
        bool shown;
        int32_t kind;
    };
    s_frameServiceCoop = false;
    for (const Case& c : {Case{1, false, 0}, Case{4, true, 4}, Case{11, true, 0}}) {
        SCOPED_TRACE(c.group);
        Gameloop::OnPauseChange(Gameloop::PauseFlagBegin, c.group);
        EXPECT_EQ(device.IsPauseDisplayShown(), c.shown);
        EXPECT_EQ(device.GetPauseDisplayKind(), c.kind);
        Gameloop::OnPauseChange(Gameloop::PauseFlagEnd, c.group);
        EXPECT_FALSE(device.IsPauseDisplayShown());
    }

    s_frameServiceCoop = true;
    FrameServiceJournal().clear();
    Gameloop::OnPauseChange(Gameloop::PauseFlagBegin, 11);
    Gameloop::OnPauseChange(Gameloop::PauseFlagBegin, 11);
    EXPECT_EQ(GetGameFrameState().loopMode, LoopMode_Running);
    EXPECT_FALSE(device.IsPauseDisplayShown());
    Gameloop::OnPauseChange(Gameloop::PauseFlagEnd, 11);
    Gameloop::OnPauseChange(Gameloop::PauseFlagEnd, 11);
    EXPECT_EQ(FrameServiceJournal(), (std::vector<std::string>{"lock", "unlock"}));
    s_frameServiceCoop = false;
    SetShellGameQueries(ShellGameQueries());
    SetFrameServices(FrameServices());
    qel::SetLevelLoading(false);
}

int32_t s_soundTestGameState = Gameloop::GameState_Playing;

// Sound and pads pause by group while playing or loading outside a session; they resume by group while
// paused or for the focus group, otherwise only the sound resume event is posted.
TEST_F(GameloopTest, SoundPausesAndResumesByGroup) {
    FrameServices services = SoundAndPadRecordingServices();
    SetFrameServices(services);
    ShellGameQueries queries = GetShellGameQueries();
    queries.isCoopSession = [] { return s_frameServiceCoop; };
    queries.currentGameState = [] { return s_soundTestGameState; };
    SetShellGameQueries(queries);
    struct Case {
        const char* name;
        uint32_t flags;
        uint32_t group;
        int32_t gameState;
        bool coop;
        uint8_t loopMode;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"pause while playing",
         4,
         3,
         Gameloop::GameState_Playing,
         false,
         LoopMode_Running,
         {"pauseSound 3", "pausePads"}},
        {"pause while loading",
         4,
         3,
         Gameloop::GameState_Loading,
         false,
         LoopMode_Running,
         {"pauseSound 3", "pausePads"}},
        {"no pause in the menus", 4, 3, Gameloop::GameState_Menuing, false, LoopMode_Running, {}},
        {"no pause in a session", 4, 3, Gameloop::GameState_Playing, true, LoopMode_Running, {}},
        {"resume while paused",
         8,
         3,
         Gameloop::GameState_Playing,
         false,
         LoopMode_Paused,
         {"resumeSound 3", "resumePads"}},
        {"resume of the focus group",
         8,
         11,
         Gameloop::GameState_Playing,
         false,
         LoopMode_Running,
         {"resumeSound 11", "resumePads"}},
        {"resume while running only posts the event",
         8,
         3,
         Gameloop::GameState_Playing,
         false,
         LoopMode_Running,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_soundTestGameState = c.gameState;
        s_frameServiceCoop = c.coop;
        GetGameFrameState().loopMode = c.loopMode;
        FrameServiceJournal().clear();
        Gameloop::OnPauseChange(c.flags, c.group);
        EXPECT_EQ(FrameServiceJournal(), c.calls);
    }
    s_frameServiceCoop = false;
    SetShellGameQueries(ShellGameQueries());
    SetFrameServices(FrameServices());
}

int32_t s_userNotice = -1;
std::vector<int32_t> s_notificationsShowing;

// The user manager's notice is dismissed (any kind) only while it is still queued or shown.
TEST_F(GameloopTest, UserNoticeIsDismissedOnlyWhileShowing) {
    FrameServices services;
    services.heldUserNotice = [] { return &s_userNotice; };
    services.isNotificationShowing = [](int32_t id) {
        return std::find(s_notificationsShowing.begin(), s_notificationsShowing.end(), id) !=
               s_notificationsShowing.end();
    };
    services.dismissNotification = [](int32_t id, int32_t kind) {
        FrameServiceJournal().push_back("dismiss " + std::to_string(id) + " " + std::to_string(kind));
        s_notificationsShowing.erase(
            std::remove(s_notificationsShowing.begin(), s_notificationsShowing.end(), id),
            s_notificationsShowing.end());
    };
    SetFrameServices(services);
    struct Case {
        int32_t held;
        std::vector<int32_t> showing;
        std::vector<std::string> calls;
        int32_t heldAfter;
    };
    const Case cases[] = {
        {7, {3, 7}, {"dismiss 7 -1"}, -1},
        {7, {3}, {}, 7}, // already gone: the id stays
        {-1, {3}, {}, -1},
    };
    for (const Case& c : cases) {
        s_userNotice = c.held;
        s_notificationsShowing = c.showing;
        FrameServiceJournal().clear();
        Gameloop::DismissUserNotice();
        EXPECT_EQ(FrameServiceJournal(), c.calls) << c.held;
        EXPECT_EQ(s_userNotice, c.heldAfter) << c.held;
    }
    SetFrameServices(FrameServices());
    Gameloop::DismissUserNotice(); // nothing connected: nothing happens
}

std::vector<uint32_t> s_playTimeSeconds;

// Advancing frames hand the play time in whole seconds on; frames that do not advance (Loading) hand
// nothing and do not grow it.
TEST_F(GameloopTest, AdvancingFramesStoreThePlayTimeInWholeSeconds) {
    FrameServices services;
    services.storePlayTimeSeconds = [](uint32_t seconds) { s_playTimeSeconds.push_back(seconds); };
    SetFrameServices(services);
    s_playTimeSeconds.clear();
    s_gameloopTestGameState = Gameloop::GameState_Playing;
    GetGameFrameState().playTimeUs = 1999990;
    RunFrames({{1}}); // the ring's average is still about 27778 microseconds
    s_gameloopTestGameState = GameloopTestLoading;
    RunFrames({{33333}});
    s_gameloopTestGameState = Gameloop::GameState_Menuing;
    RunFrames({{33333}});
    ASSERT_EQ(s_playTimeSeconds.size(), 2u);
    EXPECT_EQ(s_playTimeSeconds[0], 2u);
    EXPECT_EQ(static_cast<int64_t>(s_playTimeSeconds[1]), GetGameFrameState().playTimeUs / 1000000);
    SetFrameServices(FrameServices());
}

#undef GAMELOOP_TEST_RECORD

} // namespace
