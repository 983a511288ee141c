#include "game/shell/EngineBridge.h"

#include "engine/core/GameShell.h"
#include "engine/core/PlatformLog.h"
#include "platform/app/YvComponents.h"
#include "platform/log/IYvLog.h"

namespace {

void ForwardToPlatformLog(const char* tag, const char* text) {
    yv::GetLog()->Log(tag, "%s", text);
}

} // namespace

void ConnectEngineToPlatform(qel::GameShell* shell) {
    qel::SetPlatformLogSink(&ForwardToPlatformLog);
    qel::SetGameShell(shell);
}

void DisconnectEngineFromPlatform() {
    qel::SetGameShell(nullptr);
    qel::SetPlatformLogSink(nullptr);
}
