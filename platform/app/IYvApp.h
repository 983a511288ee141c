// The platform application object: configuration, command-line switches, product name and version, the
// user's folders and the system description; later its start-up, threads and display settings.
// Implemented once by yv::YvAppImpl, reached through yv::GetApp. Pre-initialisation runs on the main
// thread; the getters may be called from any thread once it has run.
#pragma once

#include "platform/app/AppConfig.h"

#include <cstdint>

namespace yv {

struct DisplaySettings;

// What the system description knows of the machine, for the log, the benchmark and crash reports.
struct SystemDescription {
    String processorName = "Unknown processor";
    String userRegion = "Unknown";
    String gpuDriverVersionRaw;
    String gpuDriverVersion;
    String gpuDriverDescription;
    uint32_t videoMemoryMB = 0;
    uint32_t systemMemoryMB = 0;
};

class IYvApp {
public:
    virtual ~IYvApp() = default;

    virtual bool IsPorvikMode() const = 0;
    // Reads the switches, the version information and the folders, opens the log. False on the first
    // failing step.
    virtual bool PreInit(const AppConfig& config) = 0;
    virtual void ParseCommandLine(const char* text) = 0;
    // Ends the message thread, when there is one, and waits for it.
    virtual void StopMessageThread() = 0;

    virtual const char* GetProductName() const = 0;
    // Folders end with a separator; empty when not available.
    virtual const wchar_t* GetDocumentsFolder() const = 0;
    virtual const wchar_t* GetAppDataFolder() const = 0;
    virtual uint32_t GetVersionNumber() const = 0;
    virtual const char* GetVersionText() const = 0;

    virtual bool IsBenchmarkMode() const = 0;
    virtual const AppConfig& GetConfig() const = 0;
    virtual const char* GetOsDescription() const = 0;

    // True once start-up has created the renderer.
    virtual bool IsRendererStarted() const = 0;
    virtual const SystemDescription& GetSystemDescription() const = 0;
    // The display settings in use.
    virtual const DisplaySettings& GetDisplaySettings() const = 0;
    // Writes the copy of in corrected for this machine to out and returns out.
    virtual DisplaySettings& ValidateDisplaySettings(DisplaySettings& out, const DisplaySettings& in) = 0;
};

} // namespace yv
