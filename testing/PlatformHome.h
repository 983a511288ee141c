// A temporary user home for tests of the porting layer, and a quick way to bring the platform component
// table up to the point where the log file is open. Header-only, so that only test binaries that use it
// need the platform libraries.
//
// Pre-initialisation redirects standard output and error into the log file: call StartPlatform only in a
// child process (ChildProcess.h).
#pragma once

#include "platform/app/AppConfig.h"
#include "platform/app/YvComponents.h"
#include "testing/ScopedEnv.h"
#include "testing/TempDir.h"

#include <string>

namespace ash::testing {

class PlatformHome {
public:
    PlatformHome()
        : m_home("HOME", m_dir.Path()), m_data("XDG_DATA_HOME", m_dir / "data"),
          m_config("XDG_CONFIG_HOME", m_dir / "config") {}

    const TempDir& Dir() const { return m_dir; }
    // Where the game's documents folder and log file land in this home.
    std::string DocumentsFolder() const { return m_dir / "data/Ashgrove/"; }
    std::string LogPath() const { return DocumentsFolder() + "Ashgrove.log"; }

private:
    TempDir m_dir;
    ScopedEnv m_home;
    ScopedEnv m_data;
    ScopedEnv m_config;
};

// Version 1.0.1.2 of a product called "Ashgrove".
inline const yv::Module& TestModule() {
    static const yv::VersionInfo version = {"Ashgrove", 1, 0, 1, 2};
    static const yv::Module module = {"ashgrove-test", &version};
    return module;
}

// CreateComponents and PreInitialize with the test module; true when both succeed.
inline bool StartPlatform(yv::Allocator::GameInterface* allocator = nullptr, const char* commandLine = "") {
    if (!yv::CreateComponents(allocator)) {
        return false;
    }
    yv::AppConfig config;
    config.instance = &TestModule();
    config.commandLine = commandLine;
    config.appDataSubFolder = L"Korrin Halden\\Ashgrove";
    config.registryKey = "Software\\Korrin Halden\\Ashgrove";
    return yv::PreInitialize(config);
}

} // namespace ash::testing
