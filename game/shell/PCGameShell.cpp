#include "game/shell/PCGameShell.h"

#include "engine/core/LogChannel.h"
#include "engine/core/thread/Clock.h"
#include "engine/files/DataErrorMessage.h"
#include "engine/stream/PauseManager.h"
#include "game/net/NetManager.h"
#include "game/shell/FrameServices.h"
#include "game/shell/GameFrameState.h"
#include "game/shell/Gameloop.h"
#include "game/shell/ShellGameQueries.h"
#include "game/shell/YvRenderer.h"
#include "game/ui/UiMenuStateManager.h"
#include "platform/app/IYvApp.h"
#include "platform/app/YvComponentTable.h"
#include "platform/app/YvComponents.h"
#include "platform/crash/IYvFailDialog.h"
#include "platform/graphics/IYvSwapChain.h"
#include "platform/log/IYvLog.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <time.h>
#include <unistd.h>

namespace {

struct PCGameShellProcessState {
    qel::PCGameShell* shell = nullptr;
    char dataRoot[64] = {};
    bool running = false;
    bool quitRequested = false;
    char benchmarkPath[qel::PCGameShell::BenchmarkPathSize] = {};
    int32_t setupMode = 0;
    bool gui = false;
    bool focusPauseHeld = false;
    uint32_t backgroundFrames = 0;
};

// The focus pause's requester: only its identity matters to the pause manager.
const char s_focusPauseRequester = 0;
constexpr uint32_t FocusPauseGroup = 11;
constexpr const char* FocusPauseReason = "SystemPause";

// Menu states in which the focus pause never starts (legal, profile load, calibration, the DLC mount
// after the profile load), and the members screen, which blocks it while busy.
constexpr int32_t FocusPauseBlockingMenuStates[] = {0, 3, 46, 48};
constexpr int32_t MembersMenuState = 60;

bool FocusPauseAllowed() {
    const int32_t state = ShellCurrentGameState();
    if (ShellNextGameState() != state) {
        return false;
    }
    bool stateAllows = state == 5; // Playing
    if (state == 2) {              // Menuing
        const int32_t menu = ShellCurrentMenuState();
        stateAllows =
            std::find(std::begin(FocusPauseBlockingMenuStates), std::end(FocusPauseBlockingMenuStates),
                      menu) == std::end(FocusPauseBlockingMenuStates) &&
            !(menu == MembersMenuState && ShellIsMembersScreenBusy());
    }
    if (!stateAllows || ShellIsDeathResetRunning() || ShellIsCoopSession()) {
        return false;
    }
    return !qel::GetPauseManager()->IsLockRecordActive();
}

void FocusPauseSleep100() {
    timespec wait{0, 100000000L};
    nanosleep(&wait, nullptr);
}

PCGameShellProcessState s_shellState;
// Written from any thread by the fatal path, read by the main thread: kept apart from the plain state.
std::atomic<int> s_exitStatus{0};
std::atomic<bool> s_endedByFatalError{false};

// Copies at most size - 1 bytes and ends the copy.
void PCGameShellCopy(char* destination, size_t size, const char* source) {
    std::snprintf(destination, size, "%s", source != nullptr ? source : "");
}

// The swap chain's width over its height; 0 before a swap chain exists.
float PCGameShellSwapChainAspect() {
    yv::IYvSwapChain* swapChain = yv::GetSwapChain();
    if (swapChain == nullptr) {
        return 0.0f;
    }
    const yv::SwapChainDescription description = swapChain->GetDescription();
    return description.height != 0
               ? static_cast<float>(description.width) / static_cast<float>(description.height)
               : 0.0f;
}

void PCGameShellCall(void (*operation)()) {
    if (operation != nullptr) {
        operation();
    }
}

void PCGameShellLog(const char* format, const char* text) {
    if (yv::IYvLog* log = yv::GetLog()) {
        log->Log("Main", format, text);
    }
}

} // namespace

namespace qel {

UpdateLoopCallback::~UpdateLoopCallback() {
    PCGameShell::RemoveFrameCallback(this);
}

PCGameShell::PCGameShell() {
    PCGameShellCopy(m_argumentFileName, sizeof(m_argumentFileName), ArgumentFileName);
    s_shellState.shell = this;
}

PCGameShell::~PCGameShell() {
    if (s_shellState.shell == this) {
        s_shellState.shell = nullptr;
    }
}

int PCGameShell::ShowFailDialog(const char* message, int code) {
    yv::IYvFailDialog* dialog = yv::GetFailDialog();
    const int answer = code > 9 ? dialog->ShowError(message) : dialog->ShowAssert(message);
    if (!dialog->WasLastDialogShown()) {
        return FailDialogNotShown;
    }
    switch (answer) {
    case 0:
    case 3:
        return 1;
    case 2:
        return 0;
    case 4:
        return 2;
    default:
        return 3;
    }
}

void PCGameShell::GetResourcePath(char* buffer, const char* name) const {
    BuildResourcePath(buffer, name);
}

float GetActiveViewAspectRatio() {
    // The active view covers the whole swap chain.
    return PCGameShellSwapChainAspect();
}

float PCGameShell::GetAspectRatio() const {
    return PCGameShellSwapChainAspect();
}

void PCGameShell::EndRunAfterFatalError(const char* message) {
    const bool first = !s_endedByFatalError.exchange(true);
    SetFailureExitStatus(FatalErrorExitStatus);
    yv::IYvLog* log = yv::detail::g_componentTable != nullptr ? yv::GetLog() : nullptr;
    const std::string line = std::string("Fatal error: ") + (message != nullptr ? message : "");
    if (log != nullptr) {
        log->WriteToStandardError(line.c_str());
        if (first) {
            log->Log("Main", "%s", "No one could answer the fatal error: the game quits");
        }
    } else {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
}

int PCGameShell::GetExitStatus() {
    return s_exitStatus.load();
}

void PCGameShell::SetFailureExitStatus(int status) {
    int none = 0;
    s_exitStatus.compare_exchange_strong(none, status);
}

bool PCGameShell::IsEndedByFatalError() {
    return s_endedByFatalError.load();
}

void PCGameShell::ReportDataError(const char* details) {
    // The data-error text is shown as text, never used as a format.
    ReportFatalError("%s\n%s", GetDataErrorMessage(), details != nullptr ? details : "");
}

bool PCGameShell::InitRenderSettings() {
    if (yv::IYvApp* app = yv::detail::g_componentTable != nullptr ? yv::GetApp() : nullptr) {
        ConvertDisplaySettings(app->GetDisplaySettings(), renderSettings);
    }
    return true;
}

void PCGameShell::ResetCachedValues() {
    cachedValueA = -1.0f;
    cachedValueB = -1.0f;
}

void PCGameShell::RequestExit() {
    if (m_exitBlocks == 0) {
        SetExitRequested(true);
    }
}

void PCGameShell::RemoveExitBlocks(uint32_t mask) {
    m_exitBlocks &= ~mask;
    if (m_exitBlocks == 0 && IsExitRequested()) {
        SetExitRequested(true);
    }
}

void PCGameShell::SetExitRequested(bool requested) {
    if (requested != m_exitRequested) {
        m_exitRequestTime = static_cast<uint32_t>(GetTimeMs());
    }
    m_exitRequested = requested;
}

bool PCGameShell::Update(float seconds) {
    // Without the component table (outside the game's run) there is no application to update.
    yv::IYvApp* app = yv::detail::g_componentTable != nullptr ? yv::GetApp() : nullptr;
    const bool ok = app != nullptr && app->UpdateFrame(seconds);
    if (!ok) {
        SetExitRequested(true);
    }
    qel::PauseManager* pauses = qel::GetPauseManager();
    const bool pauseAllowed = FocusPauseAllowed();
    if (pauseAllowed && !ShellIsGameWindowInForeground()) {
        if (!s_shellState.focusPauseHeld) {
            if (GetGameFrameState().loopMode == LoopMode_PhotoMode) {
                s_shellState.backgroundFrames = 0;
                return ok;
            }
            pauses->RequestPause(&s_focusPauseRequester, FocusPauseGroup, FocusPauseReason);
            pauses->Update();
            s_shellState.focusPauseHeld = true;
        }
        // From the second background frame on the main thread waits for the window, stepping the frame
        // time so that the game's clock does not see the wait as one long frame.
        if (!ShellIsGameWindowInForeground()) {
            ++s_shellState.backgroundFrames;
        }
        if (s_shellState.backgroundFrames < 2) {
            return ok;
        }
        while (!ShellIsGameWindowInForeground()) {
            FocusPauseSleep100();
            Gameloop::FrameStep();
        }
        return ok;
    }
    if (s_shellState.focusPauseHeld) {
        pauses->ReleasePause(&s_focusPauseRequester, FocusPauseGroup, FocusPauseReason);
        pauses->Update();
        s_shellState.focusPauseHeld = false;
    }
    s_shellState.backgroundFrames = 0;
    return ok;
}

void PCGameShell::SetStartUnitName(const char* name) {
    PCGameShellCopy(m_startUnitName, sizeof(m_startUnitName), name);
}

PCGameShell* PCGameShell::Get() {
    return s_shellState.shell;
}

void PCGameShell::ParseCommandLine(const char* text) {
    if (text == nullptr) {
        text = "";
    }
    if (PCGameShell* shell = Get()) {
        PCGameShellCopy(shell->m_commandLine, sizeof(shell->m_commandLine), text);
    }
    char directory[260] = {};
    if (getcwd(directory, sizeof(directory)) == nullptr) {
        directory[0] = '\0';
    }
    PCGameShellLog("Current directory: %s", directory);

    if (const char* at = std::strstr(text, "-benchmarkini")) {
        const char* cursor = at + std::strlen("-benchmarkini");
        bool quoted = false;
        while (*cursor == ' ' || *cursor == '\t' || *cursor == '"') {
            quoted = quoted || *cursor == '"';
            ++cursor;
        }
        const char* end = cursor;
        if (quoted) {
            while (*end != '\0' && *end != '"') {
                ++end;
            }
        } else {
            while (*end != '\0' && *end != ' ' && *end != '\t') {
                ++end;
            }
        }
        const size_t length =
            std::min(static_cast<size_t>(end - cursor), sizeof(s_shellState.benchmarkPath) - 1);
        if (length == 0) {
            PCGameShellCopy(s_shellState.benchmarkPath, sizeof(s_shellState.benchmarkPath),
                            "no filename specified");
        } else {
            std::memcpy(s_shellState.benchmarkPath, cursor, length);
            s_shellState.benchmarkPath[length] = '\0';
        }
    }
    if (std::strstr(text, "-setup") != nullptr) {
        s_shellState.setupMode = 1;
    }
    if (std::strstr(text, "-config") != nullptr) {
        s_shellState.setupMode = 2;
    }
    s_shellState.gui = strcasecmp(text, "GUI") == 0;
    PCGameShellLog("Working directory: %s", directory);
}

const char* PCGameShell::GetBenchmarkSettingsPath() {
    return s_shellState.benchmarkPath;
}

int32_t PCGameShell::GetSetupMode() {
    return s_shellState.setupMode;
}

bool PCGameShell::IsGuiMode() {
    return s_shellState.gui;
}

bool PCGameShell::Frame(float step) {
    const FrameServices& services = GetFrameServices();
    // Object zone loading is spread over frames: each frame carries out the zone requests queued since the
    // last one, for at most its time budget.
    PCGameShellCall(services.processObjectZoneRequests);
    PCGameShellCall(services.updateSoundManager);
    PCGameShellCall(services.wakeSoundUpdateControl);
    const float seconds = step * 0.033333335f;
    if (services.updateInputDevices != nullptr) {
        services.updateInputDevices(seconds);
    }
    PCGameShellCall(services.updateSoundQueue);
    PCGameShellCall(services.processDelayedInstanceDeaths);
    if (services.updateScripts != nullptr) {
        services.updateScripts(seconds);
    }
    PCGameShell* shell = Get();
    if (shell != nullptr && shell->fullCollectPending) {
        // A stream unit was dumped: collect everything at once.
        shell->fullCollectPending = false;
        PCGameShellCall(services.collectAllGarbage);
    } else if (services.getGarbageObjectCount != nullptr) {
        const uint32_t objects = services.getGarbageObjectCount();
        PCGameShellCall(services.startGarbageCycle);
        if (services.stepGarbage != nullptr) {
            services.stepGarbage(GarbageStepUnits(objects));
        }
    }
    if (services.sceneExists != nullptr && services.sceneExists()) {
        PCGameShellCall(services.flushSceneJobs);
    }
    if (shell == nullptr) {
        s_shellState.running = false;
        return false;
    }
    // A callback may remove itself while it runs: walk a copy.
    const std::vector<UpdateLoopCallback*> callbacks = shell->m_frameCallbacks;
    for (UpdateLoopCallback* callback : callbacks) {
        if (std::find(shell->m_frameCallbacks.begin(), shell->m_frameCallbacks.end(), callback) !=
            shell->m_frameCallbacks.end()) {
            callback->Update();
        }
    }
    PCGameShellCall(services.flushChangedScriptMaps);
    const bool updated = shell->Update(seconds);
    s_shellState.running = updated && !s_shellState.quitRequested && !s_endedByFatalError.load();
    if (services.benchmarkFrame != nullptr) {
        s_shellState.running = services.benchmarkFrame(s_shellState.running);
    }
    return s_shellState.running;
}

uint32_t PCGameShell::GarbageStepUnits(uint32_t objectCount) {
    const uint32_t units = objectCount / 16;
    return units > 100 ? units : 100;
}

bool PCGameShell::WaitFrame(float step) {
    const FrameServices& services = GetFrameServices();
    const float seconds = step * 0.033333335f;
    if (services.setBirthBudget != nullptr) {
        const bool moviePlaying = services.isMoviePlaying != nullptr && services.isMoviePlaying();
        services.setBirthBudget(moviePlaying ? 10000 : 2000);
    }
    if (services.updateInputDevices != nullptr) {
        services.updateInputDevices(seconds);
    }
    PCGameShellCall(services.updateSoundQueue);
    PCGameShellCall(services.collectAllGarbage);
    PCGameShellCall(services.updateUiInput);
    UiMenuStateManager::Get().Update();
    PCGameShellCall(services.updateWidgets);
    PCGameShellCall(services.updateMovieManager);
    PCGameShellCall(services.updateUsers);
    PCGameShellCall(services.updateSaveBackEnd);
    PCGameShellCall(services.updateNotificationDisplay);
    PCGameShell* shell = Get();
    s_shellState.running = shell != nullptr && shell->Update(seconds) && !s_shellState.quitRequested &&
                           !s_endedByFatalError.load();
    if (NetManager::Get() != nullptr) {
        NetManager::Update(true);
    }
    return s_shellState.running;
}

bool PCGameShell::IsRunning() {
    return s_shellState.running && !s_endedByFatalError.load();
}

void PCGameShell::RequestQuit() {
    s_shellState.quitRequested = true;
}

bool PCGameShell::IsFocusPauseHeld() {
    return s_shellState.focusPauseHeld;
}

bool PCGameShell::IsQuitRequested() {
    return s_shellState.quitRequested;
}

void PCGameShell::AddFrameCallback(UpdateLoopCallback* callback) {
    if (PCGameShell* shell = Get(); shell != nullptr && callback != nullptr) {
        shell->m_frameCallbacks.push_back(callback);
    }
}

void PCGameShell::RemoveFrameCallback(UpdateLoopCallback* callback) {
    if (PCGameShell* shell = Get()) {
        auto& list = shell->m_frameCallbacks;
        list.erase(std::remove(list.begin(), list.end(), callback), list.end());
    }
}

void PCGameShell::SetDataRoot(const char* rootName) {
    std::snprintf(s_shellState.dataRoot, sizeof(s_shellState.dataRoot), "%s\\",
                  rootName != nullptr ? rootName : "");
}

const char* PCGameShell::GetDataRoot() {
    return s_shellState.dataRoot;
}

void PCGameShell::BuildResourcePath(char* buffer, const char* name) {
    std::snprintf(buffer, PathBufferSize, "%s%s.drm", s_shellState.dataRoot, name);
}

bool PCGameShell::GetResourceName(char* buffer, const char* path) {
    const size_t rootLength = std::strlen(s_shellState.dataRoot);
    if (std::strncmp(path, s_shellState.dataRoot, rootLength) != 0) {
        return false;
    }
    const char* rest = path + rootLength;
    const char* dot = std::strchr(rest, '.');
    if (std::strchr(rest, '\\') != nullptr || dot == nullptr || dot == rest || strcasecmp(dot, ".drm") != 0) {
        return false;
    }
    const size_t length = std::min(static_cast<size_t>(dot - rest), static_cast<size_t>(PathBufferSize - 1));
    std::memcpy(buffer, rest, length);
    buffer[length] = '\0';
    return true;
}

void PCGameShell::BuildStreamGroupPath(char* buffer, const char* name) {
    std::snprintf(buffer, PathBufferSize, "%sStreamGroups\\%s.drm", s_shellState.dataRoot, name);
}

void PCGameShell::BuildStreamLayerPath(char* buffer, const char* name) {
    const char* prefix = strncasecmp(name, "streamlayers\\", 13) == 0 ? "" : "StreamLayers\\";
    const char* format = std::strchr(name, '.') != nullptr ? "%s%s%s" : "%s%s%s.drm";
    std::snprintf(buffer, PathBufferSize, format, s_shellState.dataRoot, prefix, name);
}

void PCGameShell::BuildPadShockPath(char* buffer, const char* fileName) {
    std::snprintf(buffer, PathBufferSize, "%spadshock\\%s", s_shellState.dataRoot, fileName);
}

void PCGameShell::ResetProcessState() {
    PCGameShell* shell = s_shellState.shell;
    s_shellState = PCGameShellProcessState();
    s_shellState.shell = shell;
    s_exitStatus = 0;
    s_endedByFatalError = false;
}

} // namespace qel
