#include "game/shell/PCGameShell.h"

#include "engine/core/LogChannel.h"
#include "engine/files/DataErrorMessage.h"
#include "engine/stream/PauseManager.h"
#include "game/shell/EngineBridge.h"
#include "game/shell/FrameServices.h"
#include "game/shell/GameFrameState.h"
#include "game/shell/Gameloop.h"
#include "game/shell/ShellGameQueries.h"
#include "platform/app/YvComponentTable.h"
#include "platform/crash/IYvFailDialog.h"
#include "platform/graphics/YvSwapChainImpl.h"
#include "testing/ChildProcess.h"
#include "testing/PlatformHome.h"
#include "testing/RecordingLog.h"

#include <algorithm>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace qel {
namespace {

using ash::testing::PlatformHome;
using ash::testing::ReadFile;
using ash::testing::RecordingLog;
using ash::testing::RunInChild;

class FakeFailDialog : public yv::IYvFailDialog {
public:
    int ShowErrorDialog(const char*, void*, const yv::Vector<yv::CallstackFrame>&) override { return answer; }
    int ShowError(const char* message) override {
        form = "error";
        shown = message;
        return answer;
    }
    int ShowAssert(const char* text) override {
        form = "assert";
        shown = text;
        return answer;
    }
    bool WasLastDialogShown() const override { return dialogShown; }

    int answer = 0;
    bool dialogShown = true;
    std::string form;
    std::string shown;
};

class PCGameShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(yv::CreateComponents(nullptr));
        m_real = yv::detail::g_componentTable->failDialog;
        yv::detail::g_componentTable->failDialog = &m_fake;
    }
    void TearDown() override {
        yv::detail::g_componentTable->failDialog = m_real;
        yv::DestroyComponents();
    }

    PlatformHome m_home;
    FakeFailDialog m_fake;
    yv::IYvFailDialog* m_real = nullptr;
};

TEST_F(PCGameShellTest, CodeChoosesTheDialogFormAndTheAnswerIsMapped) {
    PCGameShell shell;
    struct Case {
        int answer;
        int expected;
    };
    const Case answers[] = {{0, 1}, {1, 3}, {2, 0}, {3, 1}, {4, 2}, {-1, 3}, {7, 3}};
    for (const Case& c : answers) {
        SCOPED_TRACE(c.answer);
        m_fake.answer = c.answer;
        EXPECT_EQ(shell.ShowFailDialog("boom", 128), c.expected);
    }

    shell.ShowFailDialog("as error", 10);
    EXPECT_EQ(m_fake.form, "error");
    EXPECT_EQ(m_fake.shown, "as error");
    shell.ShowFailDialog("as assert", 9);
    EXPECT_EQ(m_fake.form, "assert");
    EXPECT_EQ(m_fake.shown, "as assert");
}

// Headless, nobody can answer the fail dialog: the fatal error is logged, told on the standard error the
// game was started with, and ends the run with exit status 1 (the fatal path still returns to its caller).
TEST(PCGameShellEndToEndTest, HeadlessFatalErrorIsLoggedToldOnStandardErrorAndEndsTheRun) {
    PlatformHome home;
    const std::string errorPath = home.Dir() / "stderr.txt";
    const int result = RunInChild([&errorPath] {
        const int errorFile = ::open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (errorFile < 0 || ::dup2(errorFile, STDERR_FILENO) < 0 || !ash::testing::StartPlatform()) {
            return 1;
        }
        PCGameShell shell;
        PCGameShell::ResetProcessState();
        ConnectEngineToPlatform(&shell);
        ReportFatalError("archive %s is damaged", "bigfile.000");
        const bool ended = PCGameShell::IsEndedByFatalError() && !PCGameShell::IsRunning();
        DisconnectEngineFromPlatform();
        yv::DestroyComponents();
        return ended ? PCGameShell::GetExitStatus() : 99;
    });
    ASSERT_EQ(result, PCGameShell::FatalErrorExitStatus);
    const std::string log = ReadFile(home.LogPath());
    const size_t fatal = log.find("[ASSERT] Fatal error: archive bigfile.000 is damaged\n");
    ASSERT_NE(fatal, std::string::npos);
    EXPECT_NE(log.find("[FailDialog] Failed to create fail dialog:", fatal), std::string::npos);
    EXPECT_NE(log.find("[Main] No one could answer the fatal error: the game quits", fatal),
              std::string::npos);
    EXPECT_EQ(ReadFile(errorPath), "Fatal error: archive bigfile.000 is damaged\n")
        << "the standard error the game was started with gets the message, and only it";
}

// The dialog reached a person: the answer stands and the game goes on. It did not: the shell ends the run
// once, keeping the first failure's status, and every later frame answers false.
TEST_F(PCGameShellTest, OnlyAFatalErrorNobodyAnsweredEndsTheRun) {
    PCGameShell shell;
    PCGameShell::ResetProcessState();
    RecordingLog log;
    yv::IYvLog* realLog = yv::detail::g_componentTable->log;
    yv::detail::g_componentTable->log = &log;
    GameShell* previous = GetGameShell();
    SetGameShell(&shell);

    m_fake.answer = 0;
    ReportFatalError("shown to %s", "a person");
    EXPECT_FALSE(PCGameShell::IsEndedByFatalError());
    EXPECT_EQ(PCGameShell::GetExitStatus(), 0);

    m_fake.dialogShown = false;
    m_fake.answer = 1;
    EXPECT_EQ(shell.ShowFailDialog("x", 128), GameShell::FailDialogNotShown);
    PCGameShell::SetFailureExitStatus(PCGameShell::BenchmarkFailedExitStatus);
    ReportFatalError("nobody saw %s", "a.drm");
    ReportFatalError("nobody saw %s", "b.drm");
    SetGameShell(previous);
    yv::detail::g_componentTable->log = realLog;

    EXPECT_TRUE(PCGameShell::IsEndedByFatalError());
    EXPECT_FALSE(PCGameShell::IsRunning());
    EXPECT_FALSE(PCGameShell::Frame(1.0f));
    EXPECT_EQ(PCGameShell::GetExitStatus(), PCGameShell::BenchmarkFailedExitStatus) << "the first failure's";
    EXPECT_EQ(log.Texts("stderr"),
              (std::vector<std::string>{"Fatal error: nobody saw a.drm", "Fatal error: nobody saw b.drm"}));
    EXPECT_EQ(log.Texts("Main"),
              std::vector<std::string>{"No one could answer the fatal error: the game quits"});
    PCGameShell::ResetProcessState();
    EXPECT_EQ(PCGameShell::GetExitStatus(), 0);
    EXPECT_FALSE(PCGameShell::IsEndedByFatalError());
}

TEST_F(PCGameShellTest, CommandLineRecordsTheBenchmarkPathSetupModeAndGuiFlag) {
    PCGameShell shell;
    struct Case {
        const char* text;
        const char* benchmarkPath;
        int32_t setupMode;
        bool gui;
    };
    const Case cases[] = {
        {"", "", 0, false},
        {"-setup", "", 1, false},
        {"-config -setup", "", 2, false},
        {"-setup -config", "", 2, false},
        {"-x -benchmarkini", "no filename specified", 0, false},
        {"-benchmarkini \"/my dir/bench.ini\" -setup", "/my dir/bench.ini", 1, false},
        {"-benchmarkini\tbench.ini -x", "bench.ini", 0, false},
        {"gui", "", 0, true},
        {"GUI -setup", "", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        PCGameShell::ResetProcessState();
        PCGameShell::ParseCommandLine(c.text);
        EXPECT_STREQ(shell.GetCommandLine(), c.text);
        EXPECT_STREQ(PCGameShell::GetBenchmarkSettingsPath(), c.benchmarkPath);
        EXPECT_EQ(PCGameShell::GetSetupMode(), c.setupMode);
        EXPECT_EQ(PCGameShell::IsGuiMode(), c.gui);
    }
    // A longer command line is cut to its field.
    const std::string longLine(3000, 'a');
    PCGameShell::ParseCommandLine(longLine.c_str());
    EXPECT_EQ(std::string(shell.GetCommandLine()), longLine.substr(0, PCGameShell::CommandLineSize - 1));
    EXPECT_STREQ(shell.GetArgumentFileName(), "ZYN.arg");
    PCGameShell::ResetProcessState();
}

TEST_F(PCGameShellTest, PathRulesBuildAndRecogniseNamesUnderTheDataRoot) {
    PCGameShell::SetDataRoot("data");
    char path[PCGameShell::PathBufferSize];
    PCGameShell::BuildResourcePath(path, "globalenum_database");
    EXPECT_STREQ(path, "data\\globalenum_database.drm");
    PCGameShell shell;
    shell.GetResourcePath(path, "generalbank");
    EXPECT_STREQ(path, "data\\generalbank.drm");
    PCGameShell::BuildStreamGroupPath(path, "g1");
    EXPECT_STREQ(path, "data\\StreamGroups\\g1.drm");
    PCGameShell::BuildPadShockPath(path, "padshocklib.tfb");
    EXPECT_STREQ(path, "data\\padshock\\padshocklib.tfb");

    struct LayerCase {
        const char* name;
        const char* path;
    };
    const LayerCase layers[] = {
        {"x", "data\\StreamLayers\\x.drm"},
        {"StreamLayers\\x", "data\\StreamLayers\\x.drm"},
        {"streamlayers\\y", "data\\streamlayers\\y.drm"},
        {"x.bin", "data\\StreamLayers\\x.bin"},
    };
    for (const LayerCase& c : layers) {
        PCGameShell::BuildStreamLayerPath(path, c.name);
        EXPECT_STREQ(path, c.path) << c.name;
    }

    struct NameCase {
        const char* path;
        const char* name; // null: refused
    };
    const NameCase names[] = {
        {"data\\a.DRM", "a"},     {"data\\level_01.drm", "level_01"}, {"data\\units\\a.drm", nullptr},
        {"data\\.drm", nullptr},  {"data\\a.drm.bak", nullptr},       {"data\\a", nullptr},
        {"Data\\a.drm", nullptr}, {"other\\a.drm", nullptr},
    };
    for (const NameCase& c : names) {
        SCOPED_TRACE(c.path);
        char name[PCGameShell::PathBufferSize] = "untouched";
        EXPECT_EQ(PCGameShell::GetResourceName(name, c.path), c.name != nullptr);
        EXPECT_STREQ(name, c.name != nullptr ? c.name : "untouched");
    }
    PCGameShell::ResetProcessState();
}

TEST_F(PCGameShellTest, ExitRequestsWaitForTheirBlockers) {
    PCGameShell shell;
    shell.AddExitBlocks(2);
    shell.AddExitBlocks(4);
    shell.RequestExit();
    EXPECT_FALSE(shell.IsExitRequested());
    EXPECT_EQ(shell.GetExitRequestTime(), 0u);
    shell.RemoveExitBlocks(2);
    EXPECT_EQ(shell.GetExitBlocks(), 4u);
    shell.RemoveExitBlocks(4);
    EXPECT_FALSE(shell.IsExitRequested()) << "a blocked request is not remembered";
    shell.RequestExit();
    EXPECT_TRUE(shell.IsExitRequested());
}

struct PCGameShellTestCallback : UpdateLoopCallback {
    PCGameShellTestCallback(std::string& calls, const char* name) : calls(calls), name(name) {}
    void Update() override { calls += name; }
    std::string& calls;
    const char* name;
};

TEST_F(PCGameShellTest, ShellFrameRunsTheCallbacksInOrderUntilQuitIsRequested) {
    PCGameShell shell;
    PCGameShell::ResetProcessState();
    std::string calls;
    PCGameShellTestCallback first(calls, "a");
    auto second = std::make_unique<PCGameShellTestCallback>(calls, "b");
    PCGameShellTestCallback third(calls, "c");
    PCGameShell::AddFrameCallback(&first);
    PCGameShell::AddFrameCallback(second.get());
    PCGameShell::AddFrameCallback(&third);

    EXPECT_TRUE(PCGameShell::Frame(1.0f));
    EXPECT_TRUE(PCGameShell::IsRunning());
    EXPECT_EQ(calls, "abc");
    second.reset(); // leaves the list
    EXPECT_TRUE(PCGameShell::Frame(1.0f));
    EXPECT_EQ(calls, "abcac");

    PCGameShell::RequestQuit();
    EXPECT_FALSE(PCGameShell::Frame(1.0f));
    EXPECT_FALSE(PCGameShell::IsRunning());
    EXPECT_FALSE(PCGameShell::Frame(1.0f)) << "the quit request stays";
    PCGameShell::ResetProcessState();
}

std::vector<std::string>& PCGameShellTestJournal() {
    static std::vector<std::string> journal;
    return journal;
}

uint32_t s_pcGameShellTestObjects = 0;

// The shell frame's services in order; the garbage collection steps by a sixteenth of the object count
// (at least 100 units) after starting a cycle, and runs a full collection instead after a unit dump.
TEST_F(PCGameShellTest, ShellFrameRunsItsServicesInOrderWithTheGarbageStep) {
    PCGameShell shell;
    PCGameShell::ResetProcessState();
    FrameServices services;
    services.updateSoundManager = [] { PCGameShellTestJournal().push_back("sound"); };
    services.wakeSoundUpdateControl = [] { PCGameShellTestJournal().push_back("wake"); };
    services.updateInputDevices = [](float seconds) {
        PCGameShellTestJournal().push_back(seconds == 2.0f * 0.033333335f ? "input 2 frames" : "input");
    };
    services.updateSoundQueue = [] { PCGameShellTestJournal().push_back("soundQueue"); };
    services.processDelayedInstanceDeaths = [] { PCGameShellTestJournal().push_back("deaths"); };
    services.updateScripts = [](float) { PCGameShellTestJournal().push_back("scripts"); };
    services.collectAllGarbage = [] { PCGameShellTestJournal().push_back("collectAll"); };
    services.getGarbageObjectCount = [] { return s_pcGameShellTestObjects; };
    services.startGarbageCycle = [] { PCGameShellTestJournal().push_back("startCycle"); };
    services.stepGarbage = [](uint32_t units) {
        PCGameShellTestJournal().push_back("step " + std::to_string(units));
    };
    services.sceneExists = [] { return true; };
    services.flushSceneJobs = [] { PCGameShellTestJournal().push_back("scene"); };
    services.flushChangedScriptMaps = [] { PCGameShellTestJournal().push_back("maps"); };
    services.benchmarkFrame = [](bool running) {
        PCGameShellTestJournal().push_back(running ? "benchmark running" : "benchmark stopped");
        return false; // a finished benchmark run ends the game
    };
    SetFrameServices(services);
    std::string calls;
    PCGameShellTestCallback callback(calls, "a");
    PCGameShell::AddFrameCallback(&callback);

    s_pcGameShellTestObjects = 3200;
    EXPECT_FALSE(PCGameShell::Frame(2.0f)) << "the benchmark control has the last word";
    EXPECT_EQ(PCGameShellTestJournal(),
              (std::vector<std::string>{"sound", "wake", "input 2 frames", "soundQueue", "deaths", "scripts",
                                        "startCycle", "step 200", "scene", "maps", "benchmark running"}));
    EXPECT_EQ(calls, "a");

    struct Case {
        uint32_t objects;
        uint32_t units;
    };
    for (const Case& c : {Case{0, 100}, Case{1615, 100}, Case{1616, 101}, Case{0xFFFFFFFFu, 0x0FFFFFFFu}}) {
        EXPECT_EQ(PCGameShell::GarbageStepUnits(c.objects), c.units) << c.objects;
    }

    shell.fullCollectPending = true;
    PCGameShellTestJournal().clear();
    PCGameShell::Frame(1.0f);
    EXPECT_EQ(PCGameShellTestJournal()[6], "collectAll");
    EXPECT_EQ(std::count(PCGameShellTestJournal().begin(), PCGameShellTestJournal().end(), "startCycle"), 0);
    EXPECT_FALSE(shell.fullCollectPending);
    SetFrameServices(FrameServices());
    PCGameShell::ResetProcessState();
}

bool s_pcGameShellTestMovie = false;

// The wait frame's services in order, with the birth budget by whether a movie plays.
TEST_F(PCGameShellTest, WaitFrameRunsItsServicesInOrder) {
    PCGameShell shell;
    PCGameShell::ResetProcessState();
    FrameServices services;
    services.isMoviePlaying = [] { return s_pcGameShellTestMovie; };
    services.setBirthBudget = [](uint32_t budget) {
        PCGameShellTestJournal().push_back("budget " + std::to_string(budget));
    };
    services.updateInputDevices = [](float) { PCGameShellTestJournal().push_back("input"); };
    services.updateSoundQueue = [] { PCGameShellTestJournal().push_back("soundQueue"); };
    services.collectAllGarbage = [] { PCGameShellTestJournal().push_back("collectAll"); };
    services.updateUiInput = [] { PCGameShellTestJournal().push_back("uiInput"); };
    services.updateWidgets = [] { PCGameShellTestJournal().push_back("widgets"); };
    services.updateMovieManager = [] { PCGameShellTestJournal().push_back("movies"); };
    services.updateUsers = [] { PCGameShellTestJournal().push_back("users"); };
    services.updateSaveBackEnd = [] { PCGameShellTestJournal().push_back("saves"); };
    services.updateNotificationDisplay = [] { PCGameShellTestJournal().push_back("notifications"); };
    SetFrameServices(services);
    for (const bool movie : {true, false}) {
        s_pcGameShellTestMovie = movie;
        PCGameShellTestJournal().clear();
        EXPECT_TRUE(PCGameShell::WaitFrame(1.0f));
        EXPECT_EQ(PCGameShellTestJournal(),
                  (std::vector<std::string>{movie ? "budget 10000" : "budget 2000", "input", "soundQueue",
                                            "collectAll", "uiInput", "widgets", "movies", "users", "saves",
                                            "notifications"}));
    }
    SetFrameServices(FrameServices());
    PCGameShell::ResetProcessState();
}

// A data error is a fatal error whose text is the data-error text (never a format) and the details.
TEST_F(PCGameShellTest, DataErrorsReachTheFailDialogWithTheDataErrorText) {
    PCGameShell shell;
    SetGameShell(&shell);
    ReportGameDataError("block %d of %s", 3, "bigfile.000");
    EXPECT_EQ(m_fake.form, "error");
    EXPECT_NE(m_fake.shown.find(GetDataErrorMessage()), std::string::npos) << m_fake.shown;
    EXPECT_NE(m_fake.shown.find("verify"), std::string::npos) << "the built-in text asks to verify the files";
    EXPECT_NE(m_fake.shown.find("block 3 of bigfile.000"), std::string::npos) << m_fake.shown;

    SetDataErrorMessage("Damaged data %s %d%%");
    ReportGameDataError("%s", "locals.bin");
    EXPECT_NE(m_fake.shown.find("Damaged data %s %d%%"), std::string::npos) << m_fake.shown;
    EXPECT_NE(m_fake.shown.find("locals.bin"), std::string::npos);
    SetDataErrorMessage(nullptr);
    SetGameShell(nullptr);
}

class PCGameShellTestSwapChain : public yv::YvSwapChainImpl {
public:
    yv::SwapChainDescription GetDescription() const override { return description; }
    yv::SwapChainDescription description;
};

TEST_F(PCGameShellTest, AspectRatioComesFromTheSwapChain) {
    PCGameShellTestSwapChain swapChain;
    yv::IYvSwapChain* real = yv::detail::g_componentTable->swapChain;
    yv::detail::g_componentTable->swapChain = &swapChain;
    PCGameShell shell;
    struct Case {
        uint32_t width;
        uint32_t height;
        float aspect;
        bool wide;
    };
    const Case cases[] = {
        {0, 0, 0.0f, false},              // no swap chain yet
        {1024, 768, 4.0f / 3.0f, false},  // 4:3 is not wide
        {1920, 1080, 16.0f / 9.0f, true}, // 16:9
        {1280, 1024, 1.25f, false},
    };
    for (const Case& c : cases) {
        swapChain.description.width = c.width;
        swapChain.description.height = c.height;
        EXPECT_FLOAT_EQ(shell.GetAspectRatio(), c.aspect) << c.width << "x" << c.height;
        EXPECT_FLOAT_EQ(GetActiveViewAspectRatio(), c.aspect) << "the active view covers the swap chain";
        EXPECT_FLOAT_EQ(shell.GetRelativeAspectRatio(), c.aspect * 0.75f);
        EXPECT_EQ(shell.IsWideScreen(), c.wide);
    }
    shell.cachedValueA = 3.0f;
    shell.cachedValueB = 4.0f;
    shell.ResetCachedValues();
    EXPECT_EQ(shell.cachedValueA, -1.0f);
    EXPECT_EQ(shell.cachedValueB, -1.0f);
    yv::detail::g_componentTable->swapChain = real;
}

// The answers the focus-pause tests give in place of the game services.
struct FocusPauseWorld {
    int32_t state = 5;
    int32_t next = 5;
    int32_t menu = -1;
    bool busy = false;
    bool deathReset = false;
    bool coop = false;
    // Foreground answers: false for the next `backgroundAnswers` questions, then true.
    int32_t backgroundAnswers = 0;
    int32_t questions = 0;
};
FocusPauseWorld s_focusPauseWorld;

void InstallFocusPauseWorld() {
    ShellGameQueries queries;
    queries.currentGameState = [] { return s_focusPauseWorld.state; };
    queries.nextGameState = [] { return s_focusPauseWorld.next; };
    queries.currentMenuState = [] { return s_focusPauseWorld.menu; };
    queries.isMembersScreenBusy = [] { return s_focusPauseWorld.busy; };
    queries.isDeathResetRunning = [] { return s_focusPauseWorld.deathReset; };
    queries.isCoopSession = [] { return s_focusPauseWorld.coop; };
    queries.isGameWindowInForeground = [] {
        ++s_focusPauseWorld.questions;
        return s_focusPauseWorld.backgroundAnswers-- <= 0;
    };
    SetShellGameQueries(queries);
}

class PCGameShellFocusPauseTest : public PCGameShellTest {
protected:
    void SetUp() override {
        PCGameShellTest::SetUp();
        ResetWorld();
    }
    void ResetWorld() {
        s_focusPauseWorld = FocusPauseWorld();
        InstallFocusPauseWorld();
        GetPauseManager()->Reset();
        GetGameFrameState() = GameFrameState();
        RegisterGameTypes();
        Gameloop::StartFrameClock();
        PCGameShell::ResetProcessState();
    }
    void TearDown() override {
        SetShellGameQueries(ShellGameQueries());
        GetPauseManager()->Reset();
        PCGameShell::ResetProcessState();
        PCGameShellTest::TearDown();
    }
};

TEST_F(PCGameShellFocusPauseTest, BackgroundPausesWaitsForTheWindowAndTheForegroundResumes) {
    PCGameShell shell;
    GameFrameState& state = GetGameFrameState();
    // First background frame: the pause is requested and takes effect at once.
    s_focusPauseWorld.backgroundAnswers = 2;
    EXPECT_TRUE(shell.Update(0.033f));
    EXPECT_TRUE(PCGameShell::IsFocusPauseHeld());
    EXPECT_TRUE(GetPauseManager()->IsPaused());
    EXPECT_EQ(state.loopMode, LoopMode_Paused);
    EXPECT_NE(state.loopFlags & LoopFlagPaused, 0u);

    // Second background frame: blocks until the window is in the foreground (four more background
    // answers: this frame's two questions and two waits).
    s_focusPauseWorld.backgroundAnswers = 4;
    s_focusPauseWorld.questions = 0;
    const uint32_t realTime = state.realTimeMs;
    EXPECT_TRUE(shell.Update(0.033f));
    EXPECT_EQ(s_focusPauseWorld.questions, 5);
    EXPECT_EQ(state.realTimeMs, realTime + 2u * 16u) << "one paused frame step per 100 ms of waiting";
    EXPECT_TRUE(PCGameShell::IsFocusPauseHeld());

    // In the foreground the next frame releases the pause.
    EXPECT_TRUE(shell.Update(0.033f));
    EXPECT_FALSE(PCGameShell::IsFocusPauseHeld());
    EXPECT_FALSE(GetPauseManager()->IsPaused());
    EXPECT_EQ(state.loopMode, LoopMode_Running);
    EXPECT_EQ(state.loopFlags & LoopFlagPaused, 0u);
}

TEST_F(PCGameShellFocusPauseTest, OnlyAllowedStatesPauseOnFocusLoss) {
    struct Case {
        const char* name;
        int32_t state;
        int32_t next;
        int32_t menu;
        bool busy;
        bool deathReset;
        bool coop;
        bool lock;
        uint8_t loopMode;
        bool pauses;
    };
    const Case cases[] = {
        {"playing", 5, 5, -1, false, false, false, false, LoopMode_Running, true},
        {"menuing", 2, 2, 20, false, false, false, false, LoopMode_Running, true},
        {"legal screen", 2, 2, 0, false, false, false, false, LoopMode_Running, false},
        {"profile load", 2, 2, 3, false, false, false, false, LoopMode_Running, false},
        {"calibration", 2, 2, 46, false, false, false, false, LoopMode_Running, false},
        {"DLC mount", 2, 2, 48, false, false, false, false, LoopMode_Running, false},
        {"members screen busy", 2, 2, 60, true, false, false, false, LoopMode_Running, false},
        {"members screen idle", 2, 2, 60, false, false, false, false, LoopMode_Running, true},
        {"state change pending", 5, 7, -1, false, false, false, false, LoopMode_Running, false},
        {"loading", 3, 3, -1, false, false, false, false, LoopMode_Running, false},
        {"death reset", 5, 5, -1, false, true, false, false, LoopMode_Running, false},
        {"co-op session", 5, 5, -1, false, false, true, false, LoopMode_Running, false},
        {"pause lock record", 5, 5, -1, false, false, false, true, LoopMode_Running, false},
        {"photo mode", 5, 5, -1, false, false, false, false, LoopMode_PhotoMode, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetWorld();
        PCGameShell shell;
        s_focusPauseWorld.state = c.state;
        s_focusPauseWorld.next = c.next;
        s_focusPauseWorld.menu = c.menu;
        s_focusPauseWorld.busy = c.busy;
        s_focusPauseWorld.deathReset = c.deathReset;
        s_focusPauseWorld.coop = c.coop;
        GetPauseManager()->SetLockRecordActive(c.lock);
        GetGameFrameState().loopMode = c.loopMode;
        s_focusPauseWorld.backgroundAnswers = 2;
        EXPECT_TRUE(shell.Update(0.033f));
        EXPECT_EQ(PCGameShell::IsFocusPauseHeld(), c.pauses);
        EXPECT_EQ(GetPauseManager()->HasPauseRequests(), c.pauses);
    }
}

// The shell frame carries out the queued object zone requests first, every frame.
TEST_F(PCGameShellTest, ShellFrameProcessesTheObjectZoneRequestsFirstEachFrame) {
    PCGameShell shell;
    PCGameShell::ResetProcessState();
    PCGameShellTestJournal().clear();
    FrameServices services;
    services.processObjectZoneRequests = [] { PCGameShellTestJournal().push_back("zones"); };
    services.updateSoundManager = [] { PCGameShellTestJournal().push_back("sound"); };
    services.flushChangedScriptMaps = [] { PCGameShellTestJournal().push_back("maps"); };
    SetFrameServices(services);
    PCGameShell::Frame(1.0f);
    PCGameShell::Frame(1.0f);
    EXPECT_EQ(PCGameShellTestJournal(),
              (std::vector<std::string>{"zones", "sound", "maps", "zones", "sound", "maps"}));
    SetFrameServices(FrameServices());
}

} // namespace
} // namespace qel
