#include "game/shell/GameStatePlaying.h"

#include "engine/input/InputStateSlots.h"
#include "engine/stream/PauseManager.h"
#include "game/net/NetManager.h"
#include "game/net/NetPlayerInfoManager.h"
#include "game/net/NetSessionBase.h"
#include "game/shell/GameFrameState.h"
#include "game/shell/GameStates.h"
#include "game/ui/UiMenuStateManager.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct GspWorld {
    std::vector<std::string> journal;
    int32_t nextWidgetId = 100;
    bool multiplayer = false;
    bool profileActive = true;
    bool gameFrameOption = false;
    uint64_t timeStamp = 0;
};

GspWorld& Gsp() {
    static GspWorld world;
    return world;
}

void GspLog(const std::string& entry) {
    Gsp().journal.push_back(entry);
}

GameStateHooks GspRecordingHooks() {
    GameStateHooks hooks;
    hooks.clearSubtitlesSuppressed = [] { GspLog("subtitlesUnsuppressed"); };
    hooks.pushPlatformState = [](const char* name) { GspLog(std::string("push ") + name); };
    hooks.popPlatformState = [](const char* name, bool) { GspLog(std::string("pop ") + name); };
    hooks.openHighlightsGroup = [](const char* name) { GspLog(std::string("openGroup ") + name); };
    hooks.closeHighlightsGroup = [](const char* name) { GspLog(std::string("closeGroup ") + name); };
    hooks.createWidget = [](int32_t type, int32_t root) {
        const int32_t id = Gsp().nextWidgetId++;
        GspLog("create " + std::to_string(type) + "@" + std::to_string(root) + "=" + std::to_string(id));
        return id;
    };
    hooks.openWidget = [](int32_t id) { GspLog("open " + std::to_string(id)); };
    hooks.destroyWidget = [](int32_t id) { GspLog("destroy " + std::to_string(id)); };
    hooks.hideWidget = [](int32_t id, float) { GspLog("hide " + std::to_string(id)); };
    hooks.showWidget = [](int32_t id, float) { GspLog("show " + std::to_string(id)); };
    hooks.closeWidget = [](int32_t id) { GspLog("close " + std::to_string(id)); };
    hooks.showRootWidget = [](int32_t root, float) { GspLog("showRoot " + std::to_string(root)); };
    hooks.setMainFocusUnit = [](const char* name) { GspLog(std::string("focus ") + name); };
    hooks.isMultiplayerGameMode = [] { return Gsp().multiplayer; };
    hooks.openPlayingHud = [](bool mp) { GspLog(mp ? "hud mp" : "hud"); };
    hooks.startChallengeGameplay = [] { GspLog("challenge"); };
    hooks.focusStreamOnPlayer = [] { GspLog("streamFocus"); };
    hooks.endLoadScreen = [] { GspLog("endLoadScreen"); };
    hooks.startGlobalRamp = [](int32_t ramp, float value, float frames, int32_t mode) {
        GspLog("ramp " + std::to_string(ramp) + " " + std::to_string(int(value)) + " " +
               std::to_string(int(frames)) + " " + std::to_string(mode));
    };
    hooks.isGameFrameOptionOn = [](bool* on) {
        *on = Gsp().gameFrameOption;
        return Gsp().profileActive;
    };
    hooks.bindPlayerNotifications = [](int32_t id) { GspLog("bind " + std::to_string(id)); };
    hooks.syncAchievementStoreStats = [] { GspLog("achievements"); };
    hooks.setChallengeRunPaused = [](bool on) { GspLog(on ? "runPaused 1" : "runPaused 0"); };
    hooks.enableBroadcastInteractions = [] { GspLog("broadcastOn"); };
    hooks.releaseGameplayHeldZones = [] { GspLog("releaseHeld"); };
    hooks.clearPlayerNotifications = [] { GspLog("clearNotifications"); };
    hooks.closePlayingHud = [] { GspLog("closeHud"); };
    hooks.closeStatusMenu = [] { GspLog("closeStatus"); };
    hooks.clearActiveObjectives = [] { GspLog("clearObjectives"); };
    hooks.isLocalPlayerInputBound = [] { return true; };
    hooks.resetMacroPermutations = [] { GspLog("resetMacros"); };
    hooks.onGameStateProcess = [](GameStateID id) { GspLog("notify " + std::to_string(id)); };
    hooks.updateWorld = [] { GspLog("updateWorld"); };
    return hooks;
}

// 1000 time-stamp ticks per microsecond.
constexpr uint64_t GspTicksPerMicrosecond = 1000;

class GameStatePlayingTest : public ::testing::Test {
protected:
    void SetUp() override {
        Gsp() = {};
        SetGameStateHooks(GspRecordingHooks());
        GameStatePlaying::SetTimeStampSource([] { return Gsp().timeStamp; }, GspTicksPerMicrosecond);
        qel::GetPauseManager()->Reset();
        UiMenuStateManager::Get().Reset();
        NetManager::Create(&CreateGameState);
        snprintf(GetGameFrameState().nextUnitName, sizeof(GameFrameState::nextUnitName), "gsp_level");
        GetGameFrameState().rawStep = 1.0f;
    }
    void TearDown() override {
        NetManager::Destroy();
        qel::GetPauseManager()->Reset();
        GameStatePlaying::SetTimeStampSource(nullptr, 0);
        SetGameStateHooks({});
        NetPlayerInfoManager::Clear();
        UiMenuStateManager::Get().Reset();
        qel::ResetInputStateSlots();
        GetGameFrameState().nextUnitName[0] = '\0';
    }

    static GameStatePlaying& Playing() {
        return *static_cast<GameStatePlaying*>(NetManager::GetGameState(GameStateID_Playing));
    }
    static void Frame() { NetManager::Update(false); }
    static void EnterPlaying() {
        NetManager::RequestGameState(GameStateID_Playing, false, true);
        Frame();
        ASSERT_EQ(NetManager::GetCurrentGameStateID(), GameStateID_Playing);
    }
    static void AdvanceMicroseconds(uint64_t us) { Gsp().timeStamp += us * GspTicksPerMicrosecond; }
    static void Pause(uint32_t flags) { Playing().OnPauseChanged(flags, 0); }
};

TEST_F(GameStatePlayingTest, EnterBringsUpTheHudInOrderAndExitTakesItDown) {
    Gsp().gameFrameOption = true;
    EnterPlaying();
    const std::vector<std::string> enter = {
        "subtitlesUnsuppressed", "push Game", "openGroup Game", "create 161@1=100", "open 100",
        "focus gsp_level", "hud", "streamFocus", "endLoadScreen", "ramp 9 100 0 0", "ramp 9 0 30 2",
        "create 46@3=101", "open 101", "create 134@11=102", "open 102", "create 54@12=103", "open 103",
        "create 55@12=104", "open 104", "create 56@11=105", "open 105", "create 128@3=106", "show 106",
        "bind 103", "achievements",
        // the first Process
        "notify 5", "updateWorld"};
    EXPECT_EQ(Gsp().journal, enter);
    EXPECT_EQ(Playing().GetButtonLegendWidget(), 101);
    EXPECT_EQ(Playing().GetBlockerWidget(), 105);
    EXPECT_EQ(Playing().GetGameFrameWidget(), 106);
    EXPECT_TRUE(Playing().IsSolo());
    EXPECT_TRUE(UiMenuStateManager::Get().statusScreenEnabled);

    Gsp().journal.clear();
    qel::SetInputStateSlot(4, 7);
    Playing().Exit(); // alone, so that the next state's Enter stays out of the journal
    const std::vector<std::string> exit = {
        "close 100",   "closeGroup Game", "pop Game",    "releaseHeld",     "clearNotifications",
        "destroy 106", "destroy 102",     "destroy 101", "destroy 103",     "destroy 104",
        "destroy 105", "closeHud",        "closeStatus", "clearObjectives", "resetMacros"};
    EXPECT_EQ(Gsp().journal, exit);
    EXPECT_EQ(Playing().GetButtonLegendWidget(), -1);
    EXPECT_EQ(Playing().GetGameFrameWidget(), -1);
    EXPECT_NE(qel::SetInputStateSlot(4, 0), 7) << "a bound local player's input words are reset";

    // Exit unregistered the pause listener.
    qel::GetPauseManager()->RequestPause(nullptr, 1, "gsp");
    qel::GetPauseManager()->Update();
    EXPECT_FALSE(Playing().IsPaused());
}

TEST_F(GameStatePlayingTest, MissingWidgetsAreSkippedAndTheMultiplayerModeStartsTheChallenge) {
    GameStateHooks hooks = GspRecordingHooks();
    hooks.createWidget = [](int32_t, int32_t) { return -1; };
    SetGameStateHooks(hooks);
    Gsp().multiplayer = true;
    Gsp().gameFrameOption = true;
    EnterPlaying();
    for (const std::string& entry : Gsp().journal) {
        EXPECT_TRUE(entry.rfind("open ", 0) != 0 && entry.rfind("show ", 0) != 0) << entry;
    }
    EXPECT_NE(std::find(Gsp().journal.begin(), Gsp().journal.end(), "hud mp"), Gsp().journal.end());
    EXPECT_NE(std::find(Gsp().journal.begin(), Gsp().journal.end(), "challenge"), Gsp().journal.end());
    EXPECT_EQ(std::find(Gsp().journal.begin(), Gsp().journal.end(), "achievements"), Gsp().journal.end());
    Gsp().journal.clear();
    Playing().RemoveBlockerWidget();
    Playing().CloseHud();
    EXPECT_EQ(Gsp().journal, (std::vector<std::string>{"clearNotifications", "closeHud", "closeStatus"}));
}

TEST_F(GameStatePlayingTest, TheHudIsShownInTheSixteenthProcess) {
    EnterPlaying(); // the first Process
    for (int i = 2; i <= 15; ++i) {
        Frame();
    }
    EXPECT_EQ(std::count(Gsp().journal.begin(), Gsp().journal.end(), "showRoot 1"), 0);
    Frame();
    EXPECT_EQ(std::count(Gsp().journal.begin(), Gsp().journal.end(), "showRoot 1"), 1);
    for (int i = 0; i < 5; ++i) {
        Frame();
    }
    EXPECT_EQ(std::count(Gsp().journal.begin(), Gsp().journal.end(), "showRoot 1"), 1);
}

TEST_F(GameStatePlayingTest, PlayTimerRunsOnlyWhileEnabledAndNotPaused) {
    EnterPlaying();
    Playing().EnablePlayTimer();
    AdvanceMicroseconds(500);
    Frame(); // starts counting now
    EXPECT_TRUE(Playing().IsPlayTimerRunning());
    AdvanceMicroseconds(2000);
    EXPECT_FLOAT_EQ(Playing().GetPlayTime(), 2.0f) << "2000 microseconds times 0.001, while running";

    Pause(qel::PauseChangePaused);
    EXPECT_FALSE(Playing().IsPlayTimerRunning());
    AdvanceMicroseconds(5000);
    Frame();
    EXPECT_FALSE(Playing().IsPlayTimerRunning()) << "paused";
    EXPECT_FLOAT_EQ(Playing().GetPlayTime(), 2.0f);
    Pause(0x40); // resumed
    Frame();
    AdvanceMicroseconds(1000);
    EXPECT_FLOAT_EQ(Playing().GetPlayTime(), 3.0f);

    // Save, restore: the timer starts one Process later than it otherwise would.
    GameStatePlaying::PlayTimerRecord record;
    Playing().SavePlayTimer(record);
    EXPECT_EQ(record.ticks, 3000u * GspTicksPerMicrosecond);
    EXPECT_EQ(record.enabled, 1);
    Playing().RestorePlayTimer(record);
    Frame();
    EXPECT_FALSE(Playing().IsPlayTimerRunning());
    Frame();
    EXPECT_TRUE(Playing().IsPlayTimerRunning());

    // The microsecond count is cut to 32 bits before the factor.
    record.ticks = ((uint64_t(1) << 32) + 4000) * GspTicksPerMicrosecond;
    Playing().RestorePlayTimer(record);
    EXPECT_FLOAT_EQ(Playing().GetPlayTime(), 4.0f);

    Playing().DisablePlayTimer();
    EXPECT_FALSE(Playing().IsPlayTimerEnabled());
    Frame();
    EXPECT_FALSE(Playing().IsPlayTimerRunning());
}

TEST_F(GameStatePlayingTest, PausedAtEnterAndInASessionTheTimerHoldsOrKeepsRunning) {
    // Paused when Playing is entered: the timer waits for the resume notification.
    qel::GetPauseManager()->RequestPause(nullptr, 1, "gsp");
    qel::GetPauseManager()->Update();
    EnterPlaying();
    Playing().EnablePlayTimer();
    Frame();
    EXPECT_FALSE(Playing().IsPlayTimerRunning());
    qel::GetPauseManager()->ReleasePause(nullptr, 1, "gsp");
    qel::GetPauseManager()->Update(); // the listener hears the resume
    Frame();
    EXPECT_TRUE(Playing().IsPlayTimerRunning());

    // In a session a pause does not stop the timer.
    NetManager::StartSession(NetManager::GetLocalUserID());
    Pause(qel::PauseChangePaused);
    EXPECT_TRUE(Playing().IsPlayTimerRunning());
    EXPECT_FALSE(Playing().IsPaused());
}

TEST_F(GameStatePlayingTest, MultiplayerPauseMarksTheChallengeRun) {
    Gsp().multiplayer = true;
    EnterPlaying();
    Gsp().journal.clear();
    Pause(qel::PauseChangePaused);
    Pause(qel::PauseChangeResumed);
    EXPECT_EQ(Gsp().journal, (std::vector<std::string>{"runPaused 1", "runPaused 0"}));
}

TEST_F(GameStatePlayingTest, VotesAreLimitedToThreeCooldownsOfThirtySeconds) {
    NetManager::StartSession(NetManager::GetLocalUserID());
    EnterPlaying();
    EXPECT_FALSE(Playing().IsSolo()) << "entered during a session";
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(Playing().CanStartVote());
        Playing().StartVoteCooldown();
    }
    EXPECT_FALSE(Playing().CanStartVote()) << "a fourth vote while three cool-downs run";
    GetGameFrameState().rawStep = 30.0f; // one second per frame
    for (int i = 0; i < 30; ++i) {
        Frame();
    }
    EXPECT_EQ(Playing().GetVoteCooldownCount(), 3);
    Frame();
    EXPECT_EQ(Playing().GetVoteCooldownCount(), 0);
    EXPECT_TRUE(Playing().CanStartVote());

    // Without a session there is no limit.
    NetManager::EndSession();
    for (int i = 0; i < 4; ++i) {
        Playing().StartVoteCooldown();
    }
    EXPECT_TRUE(Playing().CanStartVote());
    EXPECT_EQ(Playing().GetVoteCooldownCount(), 3) << "a fourth cool-down has no slot";
}

TEST_F(GameStatePlayingTest, BroadcastPromptAnswerReleasesItsPause) {
    EnterPlaying();
    qel::GetPauseManager()->RequestPause(&Playing(), GameStatePlaying::PauseGroupBroadcastPrompt, nullptr);
    Gsp().journal.clear();
    Playing().OnBroadcastPromptAnswer(0, 0);
    EXPECT_FALSE(qel::GetPauseManager()->HasPauseRequests());
    EXPECT_TRUE(Gsp().journal.empty());
    qel::GetPauseManager()->RequestPause(&Playing(), GameStatePlaying::PauseGroupBroadcastPrompt, nullptr);
    Playing().OnBroadcastPromptAnswer(1, 0);
    EXPECT_FALSE(qel::GetPauseManager()->HasPauseRequests());
    EXPECT_EQ(Gsp().journal, (std::vector<std::string>{"broadcastOn"}));
}

} // namespace
