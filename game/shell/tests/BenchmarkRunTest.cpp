#include "game/shell/BenchmarkRun.h"

#include "engine/render/RenderFrameTiming.h"
#include "engine/stream/RenderLayer.h"
#include "engine/stream/WorldFrame.h"
#include "game/net/GameState.h"
#include "game/shell/FrameServices.h"
#include "game/ui/UiWidgetManager.h"
#include "platform/app/YvAppImpl.h"
#include "platform/app/YvComponentTable.h"
#include "platform/app/YvText.h"
#include "platform/benchmark/YvBenchmarkImpl.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using ash::testing::FileExists;
using ash::testing::ReadFile;

std::vector<std::string>& BenchmarkJournal() {
    static std::vector<std::string> journal;
    return journal;
}

void RecordBenchmark(const std::string& entry) {
    BenchmarkJournal().push_back(entry);
}

// The platform benchmark itself, on a clock that moves 100 µs per reading, recording the calls the run
// control makes.
class RecordingBenchmark : public yv::YvBenchmarkImpl {
public:
    void Start(float delay, uint32_t minFrames, float duration) override {
        RecordBenchmark("Start " + std::to_string(int(delay)) + " " + std::to_string(minFrames) + " " +
                        std::to_string(int(duration)));
        YvBenchmarkImpl::Start(delay, minFrames, duration);
    }
    void Stop() override {
        RecordBenchmark("Stop");
        YvBenchmarkImpl::Stop();
    }
    bool SetPaused(bool paused) override {
        RecordBenchmark(paused ? "SetPaused 1" : "SetPaused 0");
        return YvBenchmarkImpl::SetPaused(paused);
    }
    void Frame() override {
        RecordBenchmark("Frame");
        YvBenchmarkImpl::Frame();
    }
    void SetResultOptions(bool write, bool systemReport) override {
        RecordBenchmark("SetResultOptions " + std::to_string(write) + " " + std::to_string(systemReport));
        YvBenchmarkImpl::SetResultOptions(write, systemReport);
    }
    void SetResultsName(const wchar_t* name) override {
        RecordBenchmark("SetResultsName " + std::string(yv::WideToUtf8(name).c_str()));
        YvBenchmarkImpl::SetResultsName(name);
    }

protected:
    uint64_t NowMicros() override { return m_now += 100; }
    yv::os::LocalTime LocalNow() override { return {2026, 12, 17, 9, 5, 7, 0}; }
    yv::String ComputerName() override { return "TESTPC"; }

private:
    uint64_t m_now = 1000000;
};

class BenchmarkDocumentsApp : public yv::YvAppImpl {
public:
    const char* GetProductName() const override { return "Ashgrove"; }
    const wchar_t* GetDocumentsFolder() const override { return folder.c_str(); }
    yv::WString folder;
};

int32_t s_benchmarkTestGameState = GameStateID_Loading;
bool s_levelChangeAccepted = true;
bool s_endedByFatalError = false;

BenchmarkHooks RecordingBenchmarkHooks() {
    BenchmarkHooks hooks;
    hooks.requestLevelChange = [](const char* level, const char* checkpoint, float delay, bool fadeOut) {
        RecordBenchmark(std::string("levelChange ") + level + " " + checkpoint + " " +
                        std::to_string(int(delay * 10)) + (fadeOut ? " fade" : ""));
        return s_levelChangeAccepted;
    };
    hooks.returnToMainMenu = [](bool flag) { RecordBenchmark("returnToMainMenu " + std::to_string(flag)); };
    hooks.createWidget = [](int32_t type, int32_t root) {
        RecordBenchmark("createWidget " + std::to_string(type) + " " + std::to_string(root));
        return int32_t{7};
    };
    hooks.openBenchmarkHud = [](int32_t id) { RecordBenchmark("openHud " + std::to_string(id)); };
    hooks.showWidget = [](int32_t id, float fade) {
        RecordBenchmark("show " + std::to_string(id) + " " + std::to_string(int(fade)));
    };
    hooks.closeWidget = [](int32_t id) { RecordBenchmark("close " + std::to_string(id)); };
    hooks.setClipVisible = [](int32_t id, bool visible) {
        RecordBenchmark("clip " + std::to_string(id) + (visible ? " on" : " off"));
    };
    hooks.currentGameState = [] { return s_benchmarkTestGameState; };
    hooks.requestQuit = [] { RecordBenchmark("quit"); };
    hooks.reportRunFailed = [](const char* message) { RecordBenchmark(std::string("failed: ") + message); };
    hooks.isEndedByFatalError = [] { return s_endedByFatalError; };
    return hooks;
}

class BenchmarkRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        BenchmarkJournal().clear();
        s_benchmarkTestGameState = GameStateID_Loading;
        s_levelChangeAccepted = true;
        s_endedByFatalError = false;
        ResetBenchmarkRunState();
        SetBenchmarkOptions(BenchmarkOptions());
        SetBenchmarkHooks(RecordingBenchmarkHooks());
        m_app.folder = yv::Utf8ToWide((m_documents.Path() + "/").c_str());
        m_table.benchmark = &m_benchmark;
        m_table.app = &m_app;
        m_previousTable = yv::detail::g_componentTable;
        yv::detail::g_componentTable = &m_table;
    }
    void TearDown() override {
        yv::detail::g_componentTable = m_previousTable;
        SetBenchmarkHooks(BenchmarkHooks());
        SetBenchmarkOptions(BenchmarkOptions());
        ResetBenchmarkRunState();
        qel::SetRenderFrameTimingHooks(qel::RenderFrameTimingHooks());
        qel::DestroyRenderLayer();
    }
    std::string ResultsPath(const std::string& prefix = "") const {
        return m_documents / ("QUILM_TESTPC_" + prefix + "2026-12-17_09.05.07.txt");
    }

    ash::testing::TempDir m_documents;
    RecordingBenchmark m_benchmark;
    BenchmarkDocumentsApp m_app;
    yv::detail::ComponentTable m_table = {};
    yv::detail::ComponentTable* m_previousTable = nullptr;
};

using BenchmarkCalls = std::vector<std::string>;

// A whole run: started paused with the level requested, the segment "QUILM" named in the first shell
// frame, measuring with the HUD, pause and resume, and the end that writes the results and returns to the
// menus.
TEST_F(BenchmarkRunTest, RunFollowsTheLevelSignalsAndWritesItsResultsAtTheEnd) {
    EXPECT_TRUE(StartBenchmarkRun());
    EXPECT_TRUE(qel::IsBenchmarkRunning());
    EXPECT_EQ(BenchmarkJournal(),
              (BenchmarkCalls{
                  "Start 0 0 0", "SetPaused 1",
                  "levelChange dd_lantern_festival_010_benchmark X_Benchmark_Maps\\checkpoint_000_benchmark "
                  "10 fade"}));

    BenchmarkJournal().clear();
    EXPECT_TRUE(BenchmarkFrame(true));
    EXPECT_TRUE(IsBenchmarkSegmentActive());
    EXPECT_TRUE(BenchmarkFrame(true));
    EXPECT_EQ(BenchmarkJournal(), (BenchmarkCalls{"SetResultsName QUILM", "SetResultOptions 1 0"}))
        << "the segment starts once, in the first frame; nothing is measured while paused";

    BenchmarkJournal().clear();
    BeginBenchmarkMeasurement();
    EXPECT_TRUE(BenchmarkFrame(true));
    PauseBenchmarkMeasurement();
    EXPECT_TRUE(BenchmarkFrame(true));
    ResumeBenchmarkMeasurement();
    BeginBenchmarkMeasurement();
    EXPECT_EQ(GetBenchmarkHudWidget(), 7);
    EXPECT_EQ(BenchmarkJournal(), (BenchmarkCalls{"SetPaused 0", "createWidget 166 1", "openHud 7",
                                                  "show 7 0", "Frame", "clip 7 off", "SetPaused 1",
                                                  "clip 7 on", "SetPaused 0", "clip 7 on", "SetPaused 0"}))
        << "a second begin shows the one HUD widget again";

    BenchmarkJournal().clear();
    EndBenchmarkRun(true);
    EXPECT_EQ(BenchmarkJournal(), (BenchmarkCalls{"close 7", "Stop", "returnToMainMenu 1"}));
    EXPECT_FALSE(qel::IsBenchmarkRunning());
    EXPECT_FALSE(IsBenchmarkSegmentActive());
    EXPECT_EQ(GetBenchmarkHudWidget(), -1);
    EXPECT_TRUE(GetLastBenchmarkResult());
    EXPECT_TRUE(FileExists(ResultsPath())) << "results named after the segment";
    EXPECT_TRUE(FileExists(ResultsPath("frametimes_")));

    BenchmarkJournal().clear();
    EXPECT_TRUE(BenchmarkFrame(true));
    EXPECT_FALSE(BenchmarkFrame(false)) << "without a run the shell's flag passes through";
    EXPECT_TRUE(BenchmarkJournal().empty());
    ClearLastBenchmarkResult();
    EXPECT_FALSE(GetLastBenchmarkResult());
}

TEST_F(BenchmarkRunTest, EndWithoutARunOnlyClosesTheHudAndKeepsTheLastResult) {
    StartBenchmarkRun();
    EndBenchmarkRun(true);
    ASSERT_TRUE(GetLastBenchmarkResult());

    BeginBenchmarkMeasurement(); // a HUD without a run
    ASSERT_EQ(GetBenchmarkHudWidget(), 7);
    BenchmarkJournal().clear();
    EndBenchmarkRun(false);
    EXPECT_EQ(BenchmarkJournal(), (BenchmarkCalls{"close 7"}));
    EXPECT_EQ(GetBenchmarkHudWidget(), -1);
    EXPECT_TRUE(GetLastBenchmarkResult());
}

// The game quits while measuring: the last shell frame stops the platform benchmark, so the results are
// written, and the run control lets the game end.
TEST_F(BenchmarkRunTest, QuittingDuringARunStopsThePlatformBenchmarkInTheLastShellFrame) {
    StartBenchmarkRun();
    BenchmarkFrame(true);
    BeginBenchmarkMeasurement();
    BenchmarkFrame(true);

    BenchmarkJournal().clear();
    EXPECT_FALSE(BenchmarkFrame(false));
    EXPECT_EQ(BenchmarkJournal(), (BenchmarkCalls{"Frame", "Stop"}));
    EXPECT_FALSE(m_benchmark.IsRunning());
    EXPECT_TRUE(FileExists(ResultsPath()));
}

// A fatal error ended the game while measuring: the last shell frame stops the platform benchmark, but
// what it measured ran on bad data, so nothing is written.
TEST_F(BenchmarkRunTest, ARunThatAFatalErrorEndedWritesNoResults) {
    StartBenchmarkRun();
    BenchmarkFrame(true);
    BeginBenchmarkMeasurement();
    BenchmarkFrame(true);

    s_endedByFatalError = true;
    BenchmarkJournal().clear();
    EXPECT_FALSE(BenchmarkFrame(false));
    EXPECT_EQ(BenchmarkJournal(), (BenchmarkCalls{"SetResultOptions 0 0", "Frame", "Stop"}));
    EXPECT_FALSE(FileExists(ResultsPath()));
    EXPECT_FALSE(FileExists(ResultsPath("frametimes_")));
}

// A fatal error before the run's first shell frame: the segment that frame begins keeps result writing off,
// so the end of the run writes nothing.
TEST_F(BenchmarkRunTest, ARunThatAFatalErrorEndedBeforeItsFirstFrameWritesNoResults) {
    StartBenchmarkRun();
    s_endedByFatalError = true;
    BenchmarkJournal().clear();
    BenchmarkFrame(true);
    EndBenchmarkRun(false);
    EXPECT_EQ(BenchmarkJournal(), (BenchmarkCalls{"SetResultOptions 0 0", "SetResultsName QUILM",
                                                  "SetResultOptions 0 0", "Stop", "returnToMainMenu 1"}));
    EXPECT_FALSE(FileExists(ResultsPath()));
}

// A command-line run whose level load ends back in the menus before it ever played: the run fails without
// results, says so to whoever started the game, and the game quits.
TEST_F(BenchmarkRunTest, CommandLineRunWhoseLevelFailsToLoadWritesNoResultsAndReportsIt) {
    SetBenchmarkOptions(ParseBenchmarkOptions("-benchmark -benchmarkframes 3"));
    s_benchmarkTestGameState = GameStateID_Menuing;
    ASSERT_TRUE(StartCommandLineBenchmarkRun());
    BenchmarkFrame(true);
    BenchmarkFrame(true);
    EXPECT_TRUE(qel::IsBenchmarkRunning()) << "the menus before the level load are not a failure";
    s_benchmarkTestGameState = GameStateID_Loading;
    BenchmarkFrame(true);
    EXPECT_TRUE(qel::IsBenchmarkRunning());

    BenchmarkJournal().clear();
    s_benchmarkTestGameState = GameStateID_Menuing;
    BenchmarkFrame(true);
    EXPECT_FALSE(qel::IsBenchmarkRunning());
    EXPECT_FALSE(GetLastBenchmarkResult());
    const std::string reason = "The benchmark level did not load; the benchmark run ends without results.";
    EXPECT_EQ(BenchmarkJournal(), (BenchmarkCalls{"SetResultOptions 0 0", "Stop", "returnToMainMenu 1",
                                                  "failed: " + reason, "quit"}));
    EXPECT_FALSE(FileExists(ResultsPath()));
    EXPECT_FALSE(FileExists(ResultsPath("frametimes_")));
}

TEST_F(BenchmarkRunTest, StartAnswersTheLevelChangeRequest) {
    s_levelChangeAccepted = false;
    EXPECT_FALSE(StartBenchmarkRun());
    EXPECT_TRUE(qel::IsBenchmarkRunning()) << "the run stays on until it is ended";
    EndBenchmarkRun(false);

    BenchmarkHooks hooks = RecordingBenchmarkHooks();
    hooks.requestLevelChange = nullptr;
    SetBenchmarkHooks(hooks);
    EXPECT_FALSE(StartBenchmarkRun()) << "no level change without the network manager";

    yv::detail::g_componentTable = nullptr;
    ResetBenchmarkRunState();
    SetBenchmarkHooks(RecordingBenchmarkHooks());
    s_levelChangeAccepted = true;
    BenchmarkJournal().clear();
    EXPECT_TRUE(StartBenchmarkRun()) << "without a platform benchmark only the level is requested";
    EXPECT_TRUE(BenchmarkFrame(true));
    EXPECT_EQ(BenchmarkJournal().size(), 1u);
}

TEST_F(BenchmarkRunTest, CommandLineSwitches) {
    struct Case {
        const char* commandLine;
        bool startAtBoot;
        bool harness;
        uint32_t frames;
        bool rejected;
    };
    const Case cases[] = {
        {"", false, false, DefaultHarnessFrames, false},
        {"-benchmark -nolauncher", true, true, DefaultHarnessFrames, false},
        {"-nolauncher -benchmarkframes 5", false, true, 5, false},
        {"-benchmarkframes=7 -benchmark", true, true, 7, false},
        {"-benchmarkini bench.ini -benchmarkinfo", false, false, DefaultHarnessFrames, false},
        {"\"-benchmark\"", true, true, DefaultHarnessFrames, false},
        {"-benchmarkframes -benchmark", true, true, DefaultHarnessFrames, true},
        {"-benchmarkframes=0", false, true, DefaultHarnessFrames, true},
        {"-benchmarkframes 12x", false, true, DefaultHarnessFrames, true},
        {"-benchmarkframes=-3", false, true, DefaultHarnessFrames, true},
        {"-benchmarkframes 1000001", false, true, DefaultHarnessFrames, true},
        {"-benchmarkframes", false, true, DefaultHarnessFrames, true},
    };
    for (const Case& c : cases) {
        const BenchmarkOptions options = ParseBenchmarkOptions(c.commandLine);
        EXPECT_EQ(options.startAtBoot, c.startAtBoot) << c.commandLine;
        EXPECT_EQ(options.harness, c.harness) << c.commandLine;
        EXPECT_EQ(options.measuredFrames, c.frames) << c.commandLine;
        EXPECT_EQ(options.framesValueRejected, c.rejected) << c.commandLine;
    }
    EXPECT_FALSE(ParseBenchmarkOptions(nullptr).startAtBoot);
}

// The harness of a command-line run: measuring begins on the first Playing frame, the run ends after the
// asked frames plus the timers' lag, and the game quits once it is back in the menus.
TEST_F(BenchmarkRunTest, CommandLineRunMeasuresTheAskedFramesAndQuitsInTheMenus) {
    EXPECT_FALSE(StartCommandLineBenchmarkRun()) << "not asked for";
    SetBenchmarkOptions(ParseBenchmarkOptions("-benchmark -benchmarkframes 3"));
    ASSERT_TRUE(StartCommandLineBenchmarkRun());
    BenchmarkFrame(true);
    BenchmarkFrame(true);

    BenchmarkJournal().clear();
    s_benchmarkTestGameState = GameStateID_Playing;
    int frames = 0;
    while (qel::IsBenchmarkRunning() && frames < 50) {
        BenchmarkFrame(true);
        ++frames;
    }
    EXPECT_EQ(frames, int(3 + BenchmarkTimingLagFrames) + 1);
    BenchmarkCalls expected = {"SetPaused 0", "createWidget 166 1", "openHud 7", "show 7 0"};
    for (uint32_t i = 0; i < 3 + BenchmarkTimingLagFrames; ++i) {
        expected.push_back("Frame");
    }
    expected.insert(expected.end(), {"close 7", "Stop", "returnToMainMenu 1"});
    EXPECT_EQ(BenchmarkJournal(), expected);

    BenchmarkJournal().clear();
    s_benchmarkTestGameState = GameStateID_Quitting;
    EXPECT_TRUE(BenchmarkFrame(true));
    EXPECT_TRUE(BenchmarkJournal().empty()) << "not in the menus yet";
    s_benchmarkTestGameState = GameStateID_Menuing;
    BenchmarkFrame(true);
    BenchmarkFrame(true);
    EXPECT_EQ(BenchmarkJournal(), (BenchmarkCalls{"quit"}));
}

TEST_F(BenchmarkRunTest, CommandLineRunWhoseLevelIsRefusedEndsAtOnce) {
    SetBenchmarkOptions(ParseBenchmarkOptions("-benchmark"));
    s_levelChangeAccepted = false;
    BenchmarkJournal().clear();
    EXPECT_FALSE(StartCommandLineBenchmarkRun());
    EXPECT_EQ(BenchmarkJournal().back(),
              "failed: The benchmark level could not be requested; the benchmark run ends.");
    EXPECT_FALSE(qel::IsBenchmarkRunning());
    EXPECT_FALSE(GetLastBenchmarkResult());
    s_benchmarkTestGameState = GameStateID_Menuing;
    BenchmarkJournal().clear();
    BenchmarkFrame(true);
    EXPECT_EQ(BenchmarkJournal(), (BenchmarkCalls{"quit"}));
}

// The connected HUD widget is the widget manager's: created under root widget 1, opened and shown while
// measuring, closed at the end; the entries not connected keep what they held.
TEST_F(BenchmarkRunTest, ConnectedHooksUseTheWidgetManagersHudWidget) {
    ConnectBenchmarkHooks();
    ASSERT_NE(GetBenchmarkHooks().setClipVisible, nullptr) << "kept";
    BeginBenchmarkMeasurement();
    UiWidgetManager& widgets = UiWidgetManager::GetInstance();
    qel::UiWidgetBase* hud = widgets.FindWidget(GetBenchmarkHudWidget());
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(hud->GetType(), BenchmarkHudWidgetType);
    ASSERT_NE(hud->GetParent(), nullptr);
    EXPECT_EQ(hud->GetParent()->GetId(), widgets.GetRootWidgetId(BenchmarkHudRootWidget));
    EXPECT_TRUE(hud->IsOpen());
    EndBenchmarkRun(true);
    EXPECT_FALSE(hud->IsOpen());
    int32_t id = hud->GetId();
    widgets.DestroyWidget(&id);
}

TEST_F(BenchmarkRunTest, ConnectingSetsTheOptionsTimersAndTheShellFramesBenchmarkControl) {
    const FrameServices previous = GetFrameServices();
    FrameServices services = previous;
    services.updateUsers = [] {};
    SetFrameServices(services);

    ConnectBenchmark("-nolauncher -benchmark -benchmarkframes 9");
    EXPECT_TRUE(GetBenchmarkOptions().startAtBoot);
    EXPECT_EQ(GetBenchmarkOptions().measuredFrames, 9u);
    EXPECT_EQ(GetFrameServices().benchmarkFrame, &BenchmarkFrame);
    EXPECT_EQ(GetFrameServices().updateUsers, services.updateUsers) << "other entries kept";
    EXPECT_NE(qel::GetRenderFrameTimingHooks().beginGame, nullptr);
    EXPECT_NE(GetBenchmarkHooks().currentGameState, nullptr);
    SetFrameServices(previous);
}

// The device's frames measured through the installed timers: with the harness asking for N frames, the
// results hold N frames of every series.
TEST_F(BenchmarkRunTest, InstalledTimersMeasureTheRenderDevicesFrames) {
    yv::detail::g_componentTable = nullptr;
    EXPECT_FALSE(InstallBenchmarkTimers());
    EXPECT_EQ(qel::GetRenderFrameTimingHooks().beginGame, nullptr);
    yv::detail::g_componentTable = &m_table;
    ASSERT_TRUE(InstallBenchmarkTimers());

    int window = 0;
    ASSERT_TRUE(qel::CreateRenderLayer(&window, 1280, 720));
    SetBenchmarkOptions(ParseBenchmarkOptions("-benchmark -benchmarkframes 4"));
    ASSERT_TRUE(StartCommandLineBenchmarkRun());
    s_benchmarkTestGameState = GameStateID_Playing;
    for (int frame = 0; frame < 50 && qel::IsBenchmarkRunning(); ++frame) {
        qel::RenderWorldFrame();
        qel::FinishRenderFrame(false);
        BenchmarkFrame(true);
    }
    ASSERT_FALSE(qel::IsBenchmarkRunning());
    const std::string results = ReadFile(ResultsPath());
    EXPECT_NE(results.find("\t\tNum Frames: 4\r\n"), std::string::npos) << results;
    EXPECT_EQ(m_benchmark.GetGpuStats().samples.size(), m_benchmark.GetFrameCount());
    EXPECT_EQ(m_benchmark.GetFrameCount(), 4u) << "equal frame times: nothing pruned";
}

} // namespace
