#include "game/shell/BenchmarkRun.h"

#include "engine/render/RenderFrameTiming.h"
#include "game/net/NetManager.h"
#include "game/shell/FrameServices.h"
#include "game/shell/PCGameShell.h"
#include "game/ui/UiWidgetManager.h"
#include "platform/app/YvComponentTable.h"
#include "platform/benchmark/IYvBenchmark.h"
#include "platform/log/IYvLog.h"

#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

struct BenchmarkRunState {
    bool benchmarkRunning = false;
    bool segmentActive = false;
    uint32_t segmentIndex = 0;
    int32_t hudWidgetId = -1;
    bool lastRunResult = false;
    // The shell's running flag as the current shell frame handed it to BenchmarkFrame.
    bool shellRunning = true;
    // The harness (this project's addition).
    bool commandLineRun = false;
    bool harnessBegun = false;
    bool frameMeasured = false;
    uint32_t harnessFrames = 0;
    bool quitWhenInMenus = false;
    // The run's level load has begun (the game was seen in Loading), and the run failed: no results.
    bool levelLoadSeen = false;
    bool failed = false;
};

BenchmarkRunState s_benchmarkRun;
BenchmarkHooks s_benchmarkHooks;
BenchmarkOptions s_benchmarkOptions;

yv::IYvBenchmark* PlatformBenchmark() {
    return yv::detail::g_componentTable != nullptr ? yv::GetBenchmark() : nullptr;
}

void SetBenchmarkHudClipVisible(bool visible) {
    if (s_benchmarkRun.hudWidgetId != -1 && s_benchmarkHooks.setClipVisible != nullptr) {
        s_benchmarkHooks.setClipVisible(s_benchmarkRun.hudWidgetId, visible);
    }
}

void SetPlatformBenchmarkPaused(bool paused) {
    if (yv::IYvBenchmark* benchmark = PlatformBenchmark()) {
        benchmark->SetPaused(paused);
    }
}

int32_t BenchmarkGameState() {
    return s_benchmarkHooks.currentGameState != nullptr ? s_benchmarkHooks.currentGameState()
                                                        : GameStateID_Default;
}

void BenchmarkRunLog(const std::string& message);

// A failed run keeps no results: the platform benchmark stops (now or later) with result writing off.
void DropBenchmarkResults() {
    s_benchmarkRun.failed = true;
    if (yv::IYvBenchmark* benchmark = PlatformBenchmark()) {
        benchmark->SetResultOptions(false, false);
    }
}

// The run failed: nothing of it is written; a command-line run tells why and ends the game with a failure
// status once it is back in the menus.
void FailBenchmarkRun(const char* reason) {
    BenchmarkRunLog(reason);
    const bool commandLine = s_benchmarkRun.commandLineRun;
    DropBenchmarkResults();
    EndBenchmarkRun(false);
    if (commandLine && s_benchmarkHooks.reportRunFailed != nullptr) {
        s_benchmarkHooks.reportRunFailed(reason);
    }
}

// The harness's step while a run is active: measuring begins on the first Playing frame; once the platform
// benchmark has measured the asked frames (plus the timers' lag), the run ends normally. A level load that
// ends back in the menus before Playing is a failed run.
void BenchmarkHarnessStep() {
    if (!s_benchmarkOptions.harness || !s_benchmarkRun.benchmarkRunning) {
        return;
    }
    if (!s_benchmarkRun.harnessBegun) {
        const int32_t state = BenchmarkGameState();
        if (state == GameStateID_Loading) {
            s_benchmarkRun.levelLoadSeen = true;
        } else if (state == GameStateID_Menuing && s_benchmarkRun.levelLoadSeen) {
            FailBenchmarkRun("The benchmark level did not load; the benchmark run ends without results.");
            return;
        }
        if (state == GameStateID_Playing) {
            s_benchmarkRun.harnessBegun = true;
            s_benchmarkRun.harnessFrames = 0;
            BeginBenchmarkMeasurement();
        }
        return;
    }
    if (s_benchmarkRun.frameMeasured) {
        ++s_benchmarkRun.harnessFrames;
    }
    if (s_benchmarkRun.harnessFrames >= s_benchmarkOptions.measuredFrames + BenchmarkTimingLagFrames) {
        EndBenchmarkRun(true);
    }
}

// After a command-line run: the game quits once it is back in the menus (at once when nothing can take it
// back there).
void BenchmarkQuitWhenInMenus() {
    if (!s_benchmarkRun.quitWhenInMenus) {
        return;
    }
    if (s_benchmarkHooks.returnToMainMenu == nullptr || BenchmarkGameState() == GameStateID_Menuing) {
        s_benchmarkRun.quitWhenInMenus = false;
        if (s_benchmarkHooks.requestQuit != nullptr) {
            s_benchmarkHooks.requestQuit();
        }
    }
}

void BenchmarkRunLog(const std::string& message) {
    if (yv::detail::g_componentTable != nullptr) {
        if (yv::IYvLog* log = yv::GetLog()) {
            log->Log("Benchmark", "%s", message.c_str());
        }
    }
}

// The value of "-benchmarkframes": 0 when it is not a whole number from 1 to MaxHarnessFrames.
uint32_t ParseHarnessFrames(const std::string& text) {
    if (text.empty() || text[0] < '0' || text[0] > '9') {
        return 0;
    }
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value == 0 || value > MaxHarnessFrames) {
        return 0;
    }
    return static_cast<uint32_t>(value);
}

// The blank-separated arguments of a command line; double quotes group an argument with blanks.
std::string NextBenchmarkArgument(const char*& cursor) {
    while (*cursor == ' ' || *cursor == '\t') {
        ++cursor;
    }
    std::string argument;
    bool quoted = false;
    for (; *cursor != '\0'; ++cursor) {
        if (*cursor == '"') {
            quoted = !quoted;
        } else if (!quoted && (*cursor == ' ' || *cursor == '\t')) {
            break;
        } else {
            argument += *cursor;
        }
    }
    return argument;
}

} // namespace

void SetBenchmarkHooks(const BenchmarkHooks& hooks) {
    s_benchmarkHooks = hooks;
}

const BenchmarkHooks& GetBenchmarkHooks() {
    return s_benchmarkHooks;
}

void ConnectBenchmarkHooks() {
    BenchmarkHooks hooks = s_benchmarkHooks;
    hooks.requestLevelChange = [](const char* level, const char* checkpoint, float delaySeconds,
                                  bool fadeOut) {
        return NetManager::RequestLevelChange(level, false, checkpoint, delaySeconds, fadeOut);
    };
    hooks.returnToMainMenu = &NetManager::ReturnToMainMenu;
    hooks.createWidget = [](int32_t type, int32_t rootWidget) {
        UiWidgetManager& widgets = UiWidgetManager::GetInstance();
        return widgets.CreateWidget(type, -1, widgets.GetRootWidgetId(rootWidget));
    };
    // The HUD's own open is the widget's open until the HUD widget has behaviour of its own.
    hooks.openBenchmarkHud = [](int32_t widget) {
        if (qel::UiWidgetBase* hud = UiWidgetManager::GetInstance().FindWidget(widget)) {
            hud->Open();
        }
    };
    hooks.showWidget = [](int32_t widget, float fade) {
        if (qel::UiWidgetBase* hud = UiWidgetManager::GetInstance().FindWidget(widget)) {
            hud->Show(fade, false);
        }
    };
    hooks.closeWidget = [](int32_t widget) {
        if (qel::UiWidgetBase* hud = UiWidgetManager::GetInstance().FindWidget(widget)) {
            hud->Close();
        }
    };
    hooks.currentGameState = [] { return static_cast<int32_t>(NetManager::GetCurrentGameStateID()); };
    hooks.requestQuit = &qel::PCGameShell::RequestQuit;
    hooks.reportRunFailed = [](const char* message) {
        qel::PCGameShell::SetFailureExitStatus(qel::PCGameShell::BenchmarkFailedExitStatus);
        if (yv::detail::g_componentTable != nullptr) {
            if (yv::IYvLog* log = yv::GetLog()) {
                log->WriteToStandardError(message);
            }
        }
    };
    hooks.isEndedByFatalError = &qel::PCGameShell::IsEndedByFatalError;
    SetBenchmarkHooks(hooks);
}

bool StartBenchmarkRun() {
    s_benchmarkRun.benchmarkRunning = true;
    s_benchmarkRun.segmentIndex = 0;
    s_benchmarkRun.harnessBegun = false;
    s_benchmarkRun.harnessFrames = 0;
    s_benchmarkRun.levelLoadSeen = false;
    s_benchmarkRun.failed = false;
    if (yv::IYvBenchmark* benchmark = PlatformBenchmark()) {
        benchmark->Start(0.0f, 0, 0.0f);
    }
    SetBenchmarkHudClipVisible(false);
    // The platform counts no time until the level begins measuring.
    SetPlatformBenchmarkPaused(true);
    if (s_benchmarkHooks.requestLevelChange == nullptr) {
        return false;
    }
    return s_benchmarkHooks.requestLevelChange(BenchmarkSegments[0].levelName, BenchmarkCheckpointName,
                                               BenchmarkLevelChangeDelay, true);
}

void BeginBenchmarkMeasurement() {
    SetBenchmarkHudClipVisible(true);
    SetPlatformBenchmarkPaused(false);
    if (s_benchmarkRun.hudWidgetId == -1) {
        s_benchmarkRun.hudWidgetId =
            s_benchmarkHooks.createWidget != nullptr
                ? s_benchmarkHooks.createWidget(BenchmarkHudWidgetType, BenchmarkHudRootWidget)
                : -1;
        if (s_benchmarkRun.hudWidgetId != -1) {
            if (s_benchmarkHooks.openBenchmarkHud != nullptr) {
                s_benchmarkHooks.openBenchmarkHud(s_benchmarkRun.hudWidgetId);
            }
            if (s_benchmarkHooks.showWidget != nullptr) {
                s_benchmarkHooks.showWidget(s_benchmarkRun.hudWidgetId, 0.0f);
            }
        }
    }
}

void PauseBenchmarkMeasurement() {
    SetBenchmarkHudClipVisible(false);
    SetPlatformBenchmarkPaused(true);
}

void ResumeBenchmarkMeasurement() {
    SetBenchmarkHudClipVisible(true);
    SetPlatformBenchmarkPaused(false);
}

void EndBenchmarkRun(bool result) {
    if (s_benchmarkRun.hudWidgetId != -1) {
        if (s_benchmarkHooks.closeWidget != nullptr) {
            s_benchmarkHooks.closeWidget(s_benchmarkRun.hudWidgetId);
        }
        s_benchmarkRun.hudWidgetId = -1;
    }
    if (!s_benchmarkRun.benchmarkRunning) {
        return;
    }
    s_benchmarkRun.benchmarkRunning = false;
    if (s_benchmarkRun.segmentActive) {
        if (yv::IYvBenchmark* benchmark = PlatformBenchmark()) {
            benchmark->Stop();
        }
        s_benchmarkRun.segmentActive = false;
    }
    if (s_benchmarkRun.commandLineRun) {
        s_benchmarkRun.commandLineRun = false;
        s_benchmarkRun.quitWhenInMenus = true;
    }
    if (s_benchmarkHooks.returnToMainMenu != nullptr) {
        s_benchmarkHooks.returnToMainMenu(true);
    }
    s_benchmarkRun.lastRunResult = result;
}

bool GetLastBenchmarkResult() {
    return s_benchmarkRun.lastRunResult;
}

void ClearLastBenchmarkResult() {
    s_benchmarkRun.lastRunResult = false;
}

void BenchmarkStep() {
    if (!s_benchmarkRun.benchmarkRunning) {
        return;
    }
    yv::IYvBenchmark* benchmark = PlatformBenchmark();
    if (!s_benchmarkRun.segmentActive && s_benchmarkRun.segmentIndex < BenchmarkSegmentCount &&
        BenchmarkSegments[s_benchmarkRun.segmentIndex].platformName != nullptr) {
        if (benchmark != nullptr) {
            benchmark->SetResultsName(BenchmarkSegments[s_benchmarkRun.segmentIndex].platformName);
            benchmark->SetResultOptions(!s_benchmarkRun.failed, false);
        }
        ++s_benchmarkRun.segmentIndex;
        s_benchmarkRun.segmentActive = true;
    }
    if (!s_benchmarkRun.shellRunning && benchmark != nullptr && benchmark->IsRunning()) {
        benchmark->Stop();
    }
    BenchmarkHarnessStep();
}

bool BenchmarkFrame(bool running) {
    s_benchmarkRun.shellRunning = running;
    if (!s_benchmarkRun.failed && s_benchmarkHooks.isEndedByFatalError != nullptr &&
        s_benchmarkHooks.isEndedByFatalError()) {
        // What was measured ran on data known to be bad.
        DropBenchmarkResults();
    }
    yv::IYvBenchmark* benchmark = PlatformBenchmark();
    if (s_benchmarkRun.benchmarkRunning) {
        s_benchmarkRun.frameMeasured = false;
        if (benchmark != nullptr && benchmark->IsRunning()) {
            benchmark->Frame();
            s_benchmarkRun.frameMeasured = true;
        }
        BenchmarkStep();
        if (s_benchmarkRun.benchmarkRunning) {
            return running;
        }
    }
    if (benchmark != nullptr && benchmark->IsRunning()) {
        benchmark->Frame();
    }
    BenchmarkQuitWhenInMenus();
    if (running) {
        return running;
    }
    if (benchmark != nullptr && benchmark->IsRunning()) {
        benchmark->Stop();
    }
    return false;
}

int32_t GetBenchmarkHudWidget() {
    return s_benchmarkRun.hudWidgetId;
}

bool IsBenchmarkSegmentActive() {
    return s_benchmarkRun.segmentActive;
}

void ResetBenchmarkRunState() {
    s_benchmarkRun = BenchmarkRunState();
}

bool InstallBenchmarkTimers() {
    if (PlatformBenchmark() == nullptr) {
        qel::SetRenderFrameTimingHooks(qel::RenderFrameTimingHooks());
        return false;
    }
    // Each call looks the component up again: the table may be gone by the device's last frames.
    qel::RenderFrameTimingHooks hooks;
    hooks.endGame = [] {
        if (yv::IYvBenchmark* benchmark = PlatformBenchmark()) {
            benchmark->EndGameTimer();
        }
    };
    hooks.beginGame = [](uint32_t frame) {
        if (yv::IYvBenchmark* benchmark = PlatformBenchmark()) {
            benchmark->BeginGameTimer(frame);
        }
    };
    hooks.beginRender = [](uint32_t frame) {
        if (yv::IYvBenchmark* benchmark = PlatformBenchmark()) {
            benchmark->BeginRenderTimer(frame);
        }
    };
    hooks.endRender = [] {
        if (yv::IYvBenchmark* benchmark = PlatformBenchmark()) {
            benchmark->EndRenderTimer();
        }
    };
    hooks.addGpuTime = [](uint32_t frame, uint64_t micros) {
        if (yv::IYvBenchmark* benchmark = PlatformBenchmark()) {
            benchmark->AddGpuTime(frame, micros);
        }
    };
    hooks.endPresent = [] {
        if (yv::IYvBenchmark* benchmark = PlatformBenchmark()) {
            benchmark->EndPresentTimer();
        }
    };
    hooks.beginPresent = [](uint32_t frame) {
        if (yv::IYvBenchmark* benchmark = PlatformBenchmark()) {
            benchmark->BeginPresentTimer(frame);
        }
    };
    qel::SetRenderFrameTimingHooks(hooks);
    return true;
}

BenchmarkOptions ParseBenchmarkOptions(const char* commandLine) {
    BenchmarkOptions options;
    options.measuredFrames = DefaultHarnessFrames;
    const char* cursor = commandLine != nullptr ? commandLine : "";
    static constexpr const char FramesSwitch[] = "-benchmarkframes";
    constexpr size_t FramesSwitchLength = sizeof(FramesSwitch) - 1;
    while (*cursor != '\0') {
        const std::string argument = NextBenchmarkArgument(cursor);
        if (argument == "-benchmark") {
            options.startAtBoot = true;
            options.harness = true;
        } else if (argument.compare(0, FramesSwitchLength, FramesSwitch) == 0 &&
                   (argument.size() == FramesSwitchLength || argument[FramesSwitchLength] == '=')) {
            options.harness = true;
            std::string value;
            if (argument.size() > FramesSwitchLength) {
                value = argument.substr(FramesSwitchLength + 1);
            } else {
                // The value is the next argument unless that is another switch.
                const char* next = cursor;
                const std::string following = NextBenchmarkArgument(next);
                if (!following.empty() && following[0] != '-') {
                    value = following;
                    cursor = next;
                }
            }
            const uint32_t frames = ParseHarnessFrames(value);
            options.framesValueRejected = frames == 0;
            options.measuredFrames = frames != 0 ? frames : DefaultHarnessFrames;
            if (frames == 0) {
                BenchmarkRunLog("-benchmarkframes needs a number of frames from 1 to " +
                                std::to_string(MaxHarnessFrames) + ", not \"" + value +
                                "\"; the default number is measured");
            }
        }
    }
    return options;
}

void SetBenchmarkOptions(const BenchmarkOptions& options) {
    s_benchmarkOptions = options;
}

const BenchmarkOptions& GetBenchmarkOptions() {
    return s_benchmarkOptions;
}

bool StartCommandLineBenchmarkRun() {
    if (!s_benchmarkOptions.startAtBoot || s_benchmarkRun.benchmarkRunning) {
        return false;
    }
    s_benchmarkRun.commandLineRun = true;
    if (StartBenchmarkRun()) {
        return true;
    }
    FailBenchmarkRun("The benchmark level could not be requested; the benchmark run ends.");
    return false;
}

void ConnectBenchmark(const char* commandLine) {
    SetBenchmarkOptions(ParseBenchmarkOptions(commandLine));
    ConnectBenchmarkHooks();
    InstallBenchmarkTimers();
    FrameServices services = GetFrameServices();
    services.benchmarkFrame = &BenchmarkFrame;
    SetFrameServices(services);
}

namespace qel {

bool IsBenchmarkRunning() {
    return s_benchmarkRun.benchmarkRunning;
}

} // namespace qel
