// The platform configuration record the game fills before pre-initialisation; the application object
// keeps a copy (yv::IYvApp::GetConfig). The Epic options hold secrets: they are handed to the store
// service and never logged.
#pragma once

#include "platform/app/Module.h"
#include "platform/app/YvAllocator.h"
#include "platform/store/EpicPlatformOptions.h"

#include <cstdint>

namespace yv {

struct DisplaySettings;
// What a display-settings change alters; defined with the display-settings changes.
struct DisplaySettingsChange;

// Called with the settings being applied and what changes.
using DisplaySettingsCallback = void (*)(const DisplaySettings& settings,
                                         const DisplaySettingsChange& change);

struct AppConfig {
    ModuleHandle instance = nullptr; // the executable's module record, whose version information is read
    String commandLine;              // UTF-8, as given to the process
    String registryKey;              // key of the user settings, such as "Software\Korrin Halden\Ashgrove"
    WString appDataSubFolder;        // created below the user's application-data folder; empty for none
    uint32_t storeAppId = 0;         // handed to the Steam service's start-up
    EpicPlatformOptions epicOptions; // handed to the Epic service's start-up by copy
    // Main thread, when a display-settings change starts; null for none.
    DisplaySettingsCallback preEnforceCallback = nullptr;
    // Main thread, after the render side applied the change.
    DisplaySettingsCallback postEnforceCallback = nullptr;
    // Render side, right after the change was applied.
    DisplaySettingsCallback renderThreadEnforceCallback = nullptr;
};

} // namespace yv
