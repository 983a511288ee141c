// The process entry of the game.
//
// So far: build the platform component table, hand the platform layer the game's allocator, pre-initialise
// (which opens the log), build the game shell and connect the engine to the platform, then tear everything
// down in order. Start-up failures end the process with exit code 0, as the game always does.

#include "game/AshgroveVersion.h"
#include "game/shell/EngineBridge.h"
#include "game/shell/PCGameShell.h"
#include "game/shell/YvQELAllocator.h"
#include "platform/app/AppConfig.h"
#include "platform/app/IYvApp.h"
#include "platform/app/YvComponents.h"
#include "platform/log/IYvLog.h"

#include <cstdio>
#include <cstring>

namespace {

const yv::VersionInfo s_version = {ASHGROVE_PRODUCT_NAME, ASHGROVE_VERSION_MAJOR, ASHGROVE_VERSION_MINOR,
                                   ASHGROVE_VERSION_BUILD, ASHGROVE_VERSION_REVISION};
const yv::Module s_module = {"ashgrove", &s_version};

qel::PCGameShell* s_gameShell = nullptr;

// The command line as one text, arguments separated by blanks; arguments with blanks are quoted.
yv::String JoinArguments(int argc, char** argv) {
    yv::String line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) {
            line += ' ';
        }
        const bool quote = std::strpbrk(argv[i], " \t") != nullptr;
        if (quote) {
            line += '"';
        }
        line += argv[i];
        if (quote) {
            line += '"';
        }
    }
    return line;
}

void ShutdownGame() {
    DisconnectEngineFromPlatform();
    yv::DestroyComponents();
    delete s_gameShell;
    s_gameShell = nullptr;
}

} // namespace

int main(int argc, char** argv) {
    static YvQELAllocator allocator;
    if (!yv::CreateComponents(&allocator)) {
        std::fprintf(stderr, "[Main] Failed to create YvApp.\n");
        return 0;
    }
    {
        // Scoped: its strings come from the installed allocator and must go before the table does.
        yv::AppConfig config;
        config.instance = &s_module;
        config.commandLine = JoinArguments(argc, argv);
        config.registryKey = "Software\\Korrin Halden\\Ashgrove";
        config.appDataSubFolder = L"Korrin Halden\\Ashgrove";
        if (!yv::PreInitialize(config)) {
            return 0;
        }
    }

    s_gameShell = new qel::PCGameShell;
    ConnectEngineToPlatform(s_gameShell);
    yv::GetLog()->Log("Main", "Starting Ashgrove %s", yv::GetApp()->GetVersionText());

    ShutdownGame();
    return 0;
}
