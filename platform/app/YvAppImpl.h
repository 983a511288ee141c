// The one implementation of yv::IYvApp, so far: the switches, the version information, the folders,
// the operating-system description and the part of pre-initialisation that opens the log.
#pragma once

#include "platform/app/IYvApp.h"
#include "platform/settings/DisplaySettings.h"

namespace yv {

class YvAppImpl : public IYvApp {
public:
    YvAppImpl();

    bool IsPorvikMode() const override { return m_porvikMode; }
    bool PreInit(const AppConfig& config) override;
    void ParseCommandLine(const char* text) override;
    void StopMessageThread() override {}

    const char* GetProductName() const override { return m_productName.c_str(); }
    const wchar_t* GetDocumentsFolder() const override { return m_documentsFolder.c_str(); }
    const wchar_t* GetAppDataFolder() const override { return m_appDataFolder.c_str(); }
    uint32_t GetVersionNumber() const override { return m_versionNumber; }
    const char* GetVersionText() const override { return m_versionText.c_str(); }

    bool IsBenchmarkMode() const override { return m_benchmarkMode; }
    const AppConfig& GetConfig() const override { return m_config; }
    const char* GetOsDescription() const override { return m_osDescription.c_str(); }

    // The renderer and the machine's description come with start-up and the system description; until
    // then there is no renderer and the description holds its defaults.
    bool IsRendererStarted() const override { return false; }
    const SystemDescription& GetSystemDescription() const override { return m_systemDescription; }
    const DisplaySettings& GetDisplaySettings() const override { return m_displaySettings; }
    // Corrections against the machine's monitors and capabilities come with the display-settings
    // validation; until then the record is taken as given.
    DisplaySettings& ValidateDisplaySettings(DisplaySettings& out, const DisplaySettings& in) override {
        out = in;
        return out;
    }

    bool IsLauncherEnabled() const { return m_launcherEnabled; }
    bool IsDriverWarningEnabled() const { return m_driverWarningEnabled; }
    bool DirectoryCreationFailed() const { return m_directoryCreationFailed; }
    bool IsShutdownNeeded() const { return m_shutdownNeeded; }

    // The version number and text of a version record (the number wraps in 32 bits).
    static uint32_t ComputeVersionNumber(const VersionInfo& version);
    static String FormatVersionText(const VersionInfo& version);

private:
    bool ReadVersionInfo(ModuleHandle instance);

    bool m_porvikMode = false;
    bool m_launcherEnabled = true;
    bool m_benchmarkMode = false;
    bool m_driverWarningEnabled = true;

    String m_productName;
    String m_versionText;
    uint32_t m_versionNumber = 0;

    WString m_documentsRoot;
    WString m_documentsFolder;
    WString m_appDataFolder;
    bool m_directoryCreationFailed = false;

    bool m_shutdownNeeded = false;
    String m_osDescription;
    AppConfig m_config;
    DisplaySettings m_displaySettings;
    SystemDescription m_systemDescription;
};

} // namespace yv
