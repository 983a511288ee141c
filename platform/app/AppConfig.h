// The platform configuration record the game fills before pre-initialisation; the application object
// keeps a copy. Fields for services not built yet (store options, display-change callbacks) join the
// record with those services.
#pragma once

#include "platform/app/Module.h"
#include "platform/app/YvAllocator.h"

#include <cstdint>

namespace yv {

struct AppConfig {
    ModuleHandle instance = nullptr; // the executable's module record, whose version information is read
    String commandLine;              // UTF-8, as given to the process
    String registryKey;              // key of the user settings, such as "Software\Korrin Halden\Ashgrove"
    WString appDataSubFolder;        // created below the user's application-data folder; empty for none
    uint32_t storeAppId = 0;
};

} // namespace yv
