// Benchmark run control: a run is a level change to the benchmark level whose signals begin, pause, resume
// and end the measuring; the platform benchmark (yv::IYvBenchmark) is kept in step with them, the benchmark
// HUD widget is shown while measuring, and the end of a run returns to the menus. BenchmarkFrame is the
// last step of every shell frame.
//
// Process-wide state, main thread only; ResetBenchmarkRunState clears it (start of a run of the program;
// tests). The platform benchmark is reached through the component table: without a table or a benchmark
// component its calls are skipped. The game is reached through BenchmarkHooks; an entry not connected is
// skipped (queries answer -1 for a widget, false for the level change, Default for the game state).
//
// This project's own additions, not part of the run control itself: the start of a run from the command
// line ("-benchmark") and the headless harness that stands in for the benchmark level's action graph
// (begins measuring on the first Playing frame, ends the run after the asked number of measured frames and,
// for a run started from the command line, quits the game once it is back in the menus).
//
// A failed run writes no results: a run whose level never reached Playing (the game went back to the menus
// from Loading, or the level could not be requested) or that a fatal error ended stops the platform
// benchmark with result writing off; a command-line run that failed reports it (reportRunFailed) and quits.
#pragma once

#include <cstdint>

// What a run uses of the rest of the game, one entry per call.
struct BenchmarkHooks {
    // NetManager::RequestLevelChange (level, checkpoint, delay in seconds, fade-out): the request's result.
    bool (*requestLevelChange)(const char* level, const char* checkpoint, float delaySeconds,
                               bool fadeOut) = nullptr;
    void (*returnToMainMenu)(bool flag) = nullptr;                       // NetManager::ReturnToMainMenu
    int32_t (*createWidget)(int32_t type, int32_t rootWidget) = nullptr; // UiWidgetManager::CreateWidget
    void (*openBenchmarkHud)(int32_t widget) = nullptr;                  // UiWidgetBenchmarkHUD::Open
    void (*showWidget)(int32_t widget, float fade) = nullptr;            // qel::UiWidgetBase::Show
    void (*closeWidget)(int32_t widget) = nullptr;                       // closes the HUD widget
    void (*setClipVisible)(int32_t widget, bool visible) = nullptr;      // UiWidgetScaleform::SetClipVisible
    // The harness: the current game state (NetManager::GetCurrentGameStateID) and the shell's quit request
    // (qel::PCGameShell::RequestQuit).
    int32_t (*currentGameState)() = nullptr;
    void (*requestQuit)() = nullptr;
    // A run that failed (its level did not load, or a fatal error ended the game): the failure is told to
    // whoever started the game and the process ends with a failure status (qel::PCGameShell's
    // BenchmarkFailedExitStatus); and whether a fatal error has ended the run
    // (qel::PCGameShell::IsEndedByFatalError).
    void (*reportRunFailed)(const char* message) = nullptr;
    bool (*isEndedByFatalError)() = nullptr;
};

void SetBenchmarkHooks(const BenchmarkHooks& hooks);
const BenchmarkHooks& GetBenchmarkHooks();
// Connects the entries whose implementations exist: the network manager's level change (flag false) and
// return to the menus, the widget manager's HUD widget (created, opened, shown and closed), the game
// state query and the quit request; the HUD's movie clip (no UI movie player yet) keeps what it holds.
void ConnectBenchmarkHooks();

constexpr const char* BenchmarkLevelName = "dd_lantern_festival_010_benchmark";
constexpr const char* BenchmarkCheckpointName = "X_Benchmark_Maps\\checkpoint_000_benchmark";
constexpr const wchar_t* BenchmarkPlatformName = L"QUILM";
constexpr float BenchmarkLevelChangeDelay = 1.0f;
constexpr int32_t BenchmarkHudWidgetType = 166;
constexpr int32_t BenchmarkHudRootWidget = 1;

// One row of the segment table: only the platform benchmark name is used.
struct BenchmarkSegment {
    const char* levelName;
    const wchar_t* platformName;
    char locationName[64];
    float results[4];
};
constexpr BenchmarkSegment BenchmarkSegments[] = {
    {BenchmarkLevelName, BenchmarkPlatformName, "", {0.0f, 0.0f, 0.0f, 0.0f}},
};
constexpr uint32_t BenchmarkSegmentCount = sizeof(BenchmarkSegments) / sizeof(BenchmarkSegments[0]);

// Starts a run: the platform benchmark starts paused and the benchmark level is requested; answers the
// level-change request's result.
bool StartBenchmarkRun();
// The level's signals.
void BeginBenchmarkMeasurement();
void PauseBenchmarkMeasurement();
void ResumeBenchmarkMeasurement();
// Closes the HUD widget; with a run active, ends it (the platform benchmark writes its results when a
// segment was measured), returns to the main menu and stores the result.
void EndBenchmarkRun(bool result);
bool GetLastBenchmarkResult();
void ClearLastBenchmarkResult();
// The last step of the shell frame: gets the running flag, answers the new one.
bool BenchmarkFrame(bool running);
// The per-frame work while a run is active: the next segment begins, and the platform benchmark stops
// when the game is no longer running.
void BenchmarkStep();

// The id of the HUD widget, -1 when none; whether a segment is active.
int32_t GetBenchmarkHudWidget();
bool IsBenchmarkSegmentActive();
void ResetBenchmarkRunState();

// The frame-timing hooks of the render device (engine/render/RenderFrameTiming.h) forwarded to the
// platform benchmark's timers; false (and no timers) while no benchmark component exists.
bool InstallBenchmarkTimers();

// The command line's benchmark switches: "-benchmark" starts a run at start-up; "-benchmarkframes N" (or
// "-benchmarkframes=N") sets the frames the harness measures. Either switch turns the harness on. A value
// that is not a number from 1 to MaxHarnessFrames keeps the default.
struct BenchmarkOptions {
    bool startAtBoot = false;
    bool harness = false;
    uint32_t measuredFrames = 0;
    bool framesValueRejected = false;
};
constexpr uint32_t DefaultHarnessFrames = 100;
constexpr uint32_t MaxHarnessFrames = 1000000;
// The render timers' series lag: the GPU time of a frame arrives two frames later, so the harness measures
// this many frames more than asked, and the results hold the asked number of frames with every series.
constexpr uint32_t BenchmarkTimingLagFrames = 2;
BenchmarkOptions ParseBenchmarkOptions(const char* commandLine);
void SetBenchmarkOptions(const BenchmarkOptions& options);
const BenchmarkOptions& GetBenchmarkOptions();
// When the options ask for a run at start-up: starts it as a command-line run (the game quits once the run
// has ended and the game is back in the menus; a level change that is refused ends the run at once with
// false). Answers whether a run was started and its level requested.
bool StartCommandLineBenchmarkRun();

// Everything start-up connects, in one call (after the platform component table exists, before the first
// frame): the options of the command line, ConnectBenchmarkHooks, InstallBenchmarkTimers and BenchmarkFrame
// as the frame services' benchmark control (the record's other entries are kept). The run itself starts
// with StartCommandLineBenchmarkRun during the game initialisation.
void ConnectBenchmark(const char* commandLine);

namespace qel {
// True from StartBenchmarkRun to EndBenchmarkRun.
bool IsBenchmarkRunning();
} // namespace qel
