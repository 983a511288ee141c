// The one implementation of yv::IYvApp: the switches, the version information, the folders,
// pre-initialisation, the system description, display-settings validation and the settings log, start-up,
// the frame update and shutdown. Construction asks for the Direct3D runtimes (RenderRuntime.h): without
// Direct3D 11 it shows a message box and start-up fails.
// Services are reached through the component table's accessors; a missing table or component is treated
// as absent (its query answers the default).
// Two threads of its own: the internal render thread runs the numbered render commands one at a time for
// any sender (each sender blocks until its command is done); the message thread creates the game window
// and pumps its messages. Both end before the object is destroyed.
#pragma once

#include <utility>

#include "platform/app/IYvApp.h"
#include "platform/app/IYvRenderer.h"
#include "platform/app/RenderRuntime.h"
#include "platform/graphics/MonitorDesc.h"
#include "platform/os/Event.h"
#include "platform/os/NativeThread.h"
#include "platform/settings/DisplaySettings.h"

#include <atomic>
#include <cstdarg>
#include <memory>
#include <mutex>

namespace yv {

// The numbered commands of the internal render thread.
enum RenderCommand : uint32_t {
    RenderCommandCreateDevice = 1,
    RenderCommandRecreateProbeDevice = 2,
    RenderCommandCreateSwapChain = 3,
    RenderCommandApplySettings = 4,
    RenderCommandPresent = 5,
    RenderCommandEnd = 6,
};

class YvAppImpl : public IYvApp {
public:
    YvAppImpl();
    ~YvAppImpl() override;

    bool IsPorvikMode() const override { return m_porvikMode; }
    bool PreInit(const AppConfig& config) override;
    void ParseCommandLine(const char* text) override;
    bool IsStarted() const override { return m_started; }
    void SetStarted(bool started) override { m_started = started; }
    void StopMessageThread() override;
    uint8_t Present() override { return SendRenderCommand(RenderCommandPresent); }
    void Lock() override { m_lock.lock(); }
    void Unlock() override { m_lock.unlock(); }

    const char* GetProductName() const override { return m_productName.c_str(); }
    const wchar_t* GetDocumentsFolder() const override { return m_documentsFolder.c_str(); }
    const wchar_t* GetAppDataFolder() const override { return m_appDataFolder.c_str(); }
    uint32_t GetVersionNumber() const override { return m_versionNumber; }
    const char* GetVersionText() const override { return m_versionText.c_str(); }

    const DisplaySettings& GetDisplaySettings() const override { return m_displaySettings; }
    DisplaySettings& ValidateDisplaySettings(DisplaySettings& out, const DisplaySettings& in) override;
    void DumpDisplaySettings(const DisplaySettings& settings) override;
    void SetPreEnforceCallback(DisplaySettingsCallback callback) override { m_preEnforce = callback; }
    void SetPostEnforceCallback(DisplaySettingsCallback callback) override { m_postEnforce = callback; }
    void SetRenderThreadEnforceCallback(DisplaySettingsCallback callback) override {
        m_renderThreadEnforce = callback;
    }
    void RequestDisplaySettings(const DisplaySettings& settings) override;
    bool IsDisplayChangePending() const override { return m_changePending.load(); }
    const DisplaySettings& GetPendingDisplaySettings() const override { return m_pendingSettings; }
    bool IsApplyingDisplaySettings() const override { return m_applying.load(); }
    void SetTemporaryDisplayMode(bool exclusive, uint32_t stereoMode, bool hdr) override;
    void SetWindowVisible(bool visible) override;
    bool EnforceDisplaySettings() override;
    void EnforceOnRenderThread(bool wait) override;
    IYvRenderer* GetRenderer() const override { return m_renderer; }
    void RequestClose(uint64_t a, uint64_t b, uint64_t c) override;
    bool IsCloseRequested() const { return m_closeRequested; }
    bool StartUp(IYvRenderer* renderer) override;
    bool CreateWindowAndRenderer(void* parent, uint64_t flags) override;
    bool UpdateFrame(float seconds) override;
    void RequestQuit() override;
    void Shutdown() override;

    uint32_t GetMonitorCount() const override;
    const char* GetMonitorName(uint32_t index) const override;
    AspectViewport& FitAspectRect(AspectViewport& out, const AspectViewport& viewport) const override;
    bool IsDirectX12Supported() const override;
    bool IsRayTracingSupported() const override;
    void GetDisplayGrid(uint32_t& across, uint32_t& down) const override;
    bool HasStereoMonitor() override;
    bool IsStereoEnabled() const override { return m_displaySettings.Stereoscopic3DMode != 0; }
    bool IsStereoSideBySide() const override { return m_displaySettings.Stereoscopic3DMode == 3; }
    uint32_t GetStoredValue() const override { return m_storedValue; }
    void SetStoredValue(uint32_t value) override { m_storedValue = value; }
    bool IsDLSSActive() const override;
    bool IsDesktopSpanned() const override { return m_desktopMode.kind != 0; }
    bool IsDesktopSpannedKind1() const override { return m_desktopMode.kind == 1; }
    bool IsDesktopSpannedKind2() const override { return m_desktopMode.kind == 2; }
    bool IsDesktopBezelCorrected() const override { return m_desktopMode.bezelCorrected; }
    int32_t ScaleByShadowQuality(float value) const override;
    uint32_t GetAnisotropy(uint32_t defaultValue) const override;

    bool IsBenchmarkMode() const override { return m_benchmarkMode; }
    const AppConfig& GetConfig() const override { return m_config; }

    uint32_t GetGpuCount() const override;
    const char* GetDriverVersion() const override { return m_system.gpuDriverVersionRaw.c_str(); }
    void GetVendorDriverVersion(String& out) const override;
    const char* GetDriverDescription() const override { return m_system.gpuDriverDescription.c_str(); }
    const char* GetCpuName() const override { return m_system.processorName.c_str(); }
    uint32_t GetInstalledMemoryMB() const override { return m_system.systemMemoryMB; }
    uint32_t GetVideoMemoryMB() const override;
    const char* GetOsDescription() const override { return m_osDescription.c_str(); }
    const char* GetRegion() const override { return m_system.userRegion.c_str(); }
    void QueryGPUDriverInfo(const DisplaySettings* settings) override;
    void SetCrashAnnotation(const char* key, const char* value) override;

    bool IsRendererStarted() const override { return m_rendererStarted; }
    const SystemDescription& GetSystemDescription() const override { return m_system; }

    SwapChainOutput GetSwapChainOutput(uint32_t index) const override;
    void PrePresent(uint32_t eye) override;
    bool IsSwapChainApiKind1() const override { return SwapChainApiKind() == 1; }
    bool IsSwapChainApiKind2() const override { return SwapChainApiKind() == 2; }
    bool HasMultipleOutputs() const override;
    SwapChainDescription GetSwapChainDescription() const override;
    SwapChainOutput GetCurrentOutputDesc() const override;
    void RequestExit() override { RequestQuit(); }
    bool IsFocusLost() const override;
    bool IsWindowActive() const override;
    void* GetWindowHandle() const override;
    bool IsFormatSupported(uint32_t format, uint32_t requiredSupport) const override;
    uint32_t GetAmdGpuCount() const override;
    void SetStereoEye(uint32_t eye) override;
    bool IgnoresStereoNotices() const override;
    void* GetProbeDevice() const override;
    bool ReservedTrue() const override { return true; }
    bool ReservedFalseA() const override { return false; }
    bool ReservedFalseB() const override { return false; }
    bool TakeReservedFlagA() override { return std::exchange(m_reservedFlagA, false); }
    bool TakeReservedFlagB() override { return std::exchange(m_reservedFlagB, false); }
    uint32_t ReservedZero() const override { return 0; }

    bool IsLauncherEnabled() const { return m_launcherEnabled; }
    bool IsDriverWarningEnabled() const { return m_driverWarningEnabled; }
    bool DirectoryCreationFailed() const { return m_directoryCreationFailed; }
    bool IsShutdownNeeded() const { return m_shutdownNeeded; }
    bool IsDescriptionChanged() const { return m_descriptionChanged; }
    const SpannedModeInfo& GetDesktopMode() const { return m_desktopMode; }
    DisplaySettingsCallback GetPreEnforceCallback() const { return m_preEnforce; }
    DisplaySettingsCallback GetPostEnforceCallback() const { return m_postEnforce; }
    DisplaySettingsCallback GetRenderThreadEnforceCallback() const { return m_renderThreadEnforce; }
    // Replaces the settings in use (the display-settings changes and tests).
    void SetDisplaySettings(const DisplaySettings& settings) { m_displaySettings = settings; }
    // Root of /proc, /sys and /usr/share for the system description ("" for the running system).
    void SetSystemRoot(const char* root) {
        m_systemRoot = root;
        ReadSystemDescription();
    }

    // Starts the internal render thread and waits until it runs; false when it could not be started.
    bool StartInternalRenderThread();
    // Runs one render command on the internal render thread and returns its result; 0 for an unknown
    // number and when the thread does not run (never started, or ended).
    uint8_t SendRenderCommand(uint32_t command);
    // Sends the end command and waits up to two seconds for the thread to end.
    void StopInternalRenderThread();
    bool IsInternalRenderThreadRunning() const { return m_renderThreadRunning.load(); }
    // Starts the message thread, which creates the game window with the parent and flags, and waits until
    // the window was created or failed. False when the thread or SDL's event queue could not start.
    bool StartMessageThread(void* parent, uint64_t flags);
    bool IsMessageThreadRunning() const { return m_messageThread.IsStarted(); }
    // Proves the settings' adapter can run the game with a fresh probe device; false with a log line (and
    // a message box when the device itself failed).
    bool CreateProbeDevice(const DisplaySettings& settings) override;
    // Records in the Direct3D service whether the settings' adapter runs Direct3D 12 and ray tracing.
    void ProbeDirectX12(const DisplaySettings& settings);
    // The Direct3D 11 device's frame latency: the "MaxFrameLatency" setting, or the GPU count + 1 for 0.
    void ApplyMaxFrameLatency();
    // What construction found of the Direct3D runtimes.
    const RenderRuntime& GetRenderRuntime() const { return m_renderRuntime; }
    bool IsAnselEnabled() const override { return m_anselEnabled; }
    bool IsSwapChainReady() const { return m_swapChainReady; }
    // The driver-version checks of start-up: true when the version text is older than the oldest
    // supported driver (AMD: major.minor.patch below 18.8.2; NVIDIA: major.minor below 471.96).
    static bool IsAmdDriverTooOld(const char* version);
    static bool IsNvidiaDriverTooOld(const char* version);
    DisplaySettings& GetPendingSettings() { return m_pendingSettings; }
    // The three events of the enforcement handshake (made again on each call).
    void CreateEnforcementEvents();
    // Applies the new record on the render side; the game window's answer.
    bool ApplyDisplaySettings(const DisplaySettings& settings);
    // The game's renderer (start-up hands it over; not owned).
    void SetRenderer(IYvRenderer* renderer) { m_renderer = renderer; }

    // The version number and text of a version record (the number wraps in 32 bits).
    static uint32_t ComputeVersionNumber(const VersionInfo& version);
    static String FormatVersionText(const VersionInfo& version);

private:
    // The swap chain's API kind; 0 without a swap-chain service.
    uint32_t SwapChainApiKind() const;

    bool ReadVersionInfo(ModuleHandle instance);
    void ReadSystemDescription();
    void LogTagged(const char* tag, const char* format, ...) __attribute__((format(printf, 3, 4)));
    static uint32_t InternalRenderThreadProc(void* start);
    static uint32_t MessageThreadProc(void* start);
    uint8_t RunRenderCommand(uint32_t command);
    void CheckDriverVersions(const DisplaySettings& settings);
    void LocalizedText(String& out, const char* key) const;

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

    std::recursive_mutex m_lock;
    bool m_shutdownNeeded = false;
    bool m_descriptionChanged = true;
    bool m_started = false;

    DisplaySettings m_displaySettings;
    DisplaySettings m_pendingSettings;
    DisplaySettingsCallback m_preEnforce = nullptr;
    DisplaySettingsCallback m_postEnforce = nullptr;
    DisplaySettingsCallback m_renderThreadEnforce = nullptr;

    uint32_t m_storedValue = 0;
    // Flags of the interface that nothing on this platform sets.
    bool m_reservedFlagA = false;
    bool m_reservedFlagB = false;
    bool m_stereoMonitor = false;
    bool m_stereoMonitorKnown = false;
    SpannedModeInfo m_desktopMode;
    AppConfig m_config;

    // Display-settings changes.
    std::atomic<bool> m_changePending{false};
    std::atomic<bool> m_applying{false};
    bool m_temporaryMode = false;
    bool m_logNextSettings = true;
    std::unique_ptr<os::Event> m_enforceRequested;
    std::unique_ptr<os::Event> m_renderSideDone;
    std::unique_ptr<os::Event> m_mainSideDone;
    IYvRenderer* m_renderer = nullptr;
    bool m_closeRequested = false;

    // The render-command channel: the number, the result and the two events, guarded by the command lock.
    std::recursive_mutex m_commandLock;
    std::unique_ptr<os::Event> m_commandEvent;
    std::unique_ptr<os::Event> m_doneEvent;
    uint32_t m_command = 0;
    uint8_t m_commandResult = 0;
    std::atomic<bool> m_renderThreadRunning{false};
    os::NativeThread m_renderThread;

    os::NativeThread m_messageThread;
    std::unique_ptr<os::Event> m_messageThreadEnded;
    bool m_messageQueueStarted = false;

    RenderRuntime m_renderRuntime;
    bool m_anselEnabled = false;
    bool m_swapChainReady = false;
    bool m_rendererStarted = false;

    String m_osDescription;
    String m_systemRoot;
    SystemDescription m_system;
};

} // namespace yv
