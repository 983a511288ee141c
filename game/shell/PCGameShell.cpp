#include "game/shell/PCGameShell.h"

#include "engine/core/thread/Clock.h"
#include "platform/app/IYvApp.h"
#include "platform/app/YvComponents.h"
#include "platform/crash/IYvFailDialog.h"
#include "platform/log/IYvLog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>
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
};

PCGameShellProcessState s_shellState;

// Copies at most size - 1 bytes and ends the copy.
void PCGameShellCopy(char* destination, size_t size, const char* source) {
    std::snprintf(destination, size, "%s", source != nullptr ? source : "");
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
    yv::IYvApp* app = yv::GetApp();
    const bool ok = app != nullptr && app->UpdateFrame(seconds);
    if (!ok) {
        SetExitRequested(true);
    }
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
    const float seconds = step * 0.033333335f;
    PCGameShell* shell = Get();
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
    const bool updated = shell->Update(seconds);
    s_shellState.running = updated && !s_shellState.quitRequested;
    return s_shellState.running;
}

bool PCGameShell::WaitFrame(float step) {
    const float seconds = step * 0.033333335f;
    PCGameShell* shell = Get();
    s_shellState.running = shell != nullptr && shell->Update(seconds) && !s_shellState.quitRequested;
    return s_shellState.running;
}

bool PCGameShell::IsRunning() {
    return s_shellState.running;
}

void PCGameShell::RequestQuit() {
    s_shellState.quitRequested = true;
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
}

} // namespace qel
