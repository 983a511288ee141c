// The platform application object: configuration, command-line switches, product name and version, the
// user's folders, the system description, the display settings with their validation and changes, and the
// start-up (StartUp, CreateWindowAndRenderer), frame update and shutdown around the game window.
// Implemented once by yv::YvAppImpl, reached through yv::GetApp. Pre-initialisation, validation and the
// per-frame work run on the main thread; the getters may be called from any thread once pre-initialisation
// has run. Lock and Unlock guard what callers share with the render side.
#pragma once

#include "platform/app/AppConfig.h"
#include "platform/graphics/IYvSwapChain.h"

#include <cstdint>

namespace yv {

class IYvRenderer;

// What the system description knows of the machine, for the log, the benchmark and crash reports.
struct SystemDescription {
    String processorName = "Unknown processor";
    String userRegion = "Unknown";
    String gpuDriverVersionRaw; // as the driver reports it
    String gpuDriverVersion;    // in the vendor's own form
    String gpuDriverDescription;
    uint32_t videoMemoryMB = 0;
    uint32_t systemMemoryMB = 0;
};

// A viewport: position and size in pixels and the pixel aspect ratio.
struct AspectViewport {
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    float pixelAspect = 1.0f;
    float aspect = 0.0f; // written by FitAspectRect
};

class IYvApp {
public:
    virtual ~IYvApp() = default;

    virtual bool IsPorvikMode() const = 0;
    // Switches, version and folders, crash handling, the log, the settings, the store services and the
    // swap chain's preparation. False on the first failing step.
    virtual bool PreInit(const AppConfig& config) = 0;
    virtual void ParseCommandLine(const char* text) = 0;
    virtual bool IsStarted() const = 0;
    virtual void SetStarted(bool started) = 0;
    // Ends the message thread, when there is one, and waits for it.
    virtual void StopMessageThread() = 0;
    // Presents the frame on the internal render thread and waits for it; the swap chain's answer.
    virtual uint8_t Present() = 0;
    virtual void Lock() = 0;
    virtual void Unlock() = 0;

    virtual const char* GetProductName() const = 0;
    // Folders end with a separator; empty when not available.
    virtual const wchar_t* GetDocumentsFolder() const = 0;
    virtual const wchar_t* GetAppDataFolder() const = 0;
    virtual uint32_t GetVersionNumber() const = 0;
    virtual const char* GetVersionText() const = 0;

    // The display settings in use.
    virtual const DisplaySettings& GetDisplaySettings() const = 0;
    // Writes the copy of in corrected for this machine to out and returns out; logs every correction.
    virtual DisplaySettings& ValidateDisplaySettings(DisplaySettings& out, const DisplaySettings& in) = 0;
    // Writes the record to the log under "Settings".
    virtual void DumpDisplaySettings(const DisplaySettings& settings) = 0;
    virtual void SetPreEnforceCallback(DisplaySettingsCallback callback) = 0;
    virtual void SetPostEnforceCallback(DisplaySettingsCallback callback) = 0;
    virtual void SetRenderThreadEnforceCallback(DisplaySettingsCallback callback) = 0;

    // Display-settings changes: a request is validated and, when it differs from the current record,
    // becomes the pending record (a later request replaces it). The main thread enforces it once per frame
    // (EnforceDisplaySettings) together with the render side (EnforceOnRenderThread), which applies it;
    // the two wait for each other without limit, so the pre-enforce callback must make the render side run.
    virtual void RequestDisplaySettings(const DisplaySettings& settings) = 0;
    virtual bool IsDisplayChangePending() const = 0;
    // The record a pending change will apply (the last one requested).
    virtual const DisplaySettings& GetPendingDisplaySettings() const = 0;
    virtual bool IsApplyingDisplaySettings() const = 0;
    // A change for a focus change: written to the pending record as it is and not saved once applied.
    virtual void SetTemporaryDisplayMode(bool exclusive, uint32_t stereoMode, bool hdr) = 0;
    virtual void SetWindowVisible(bool visible) = 0;
    // Main thread: false when nothing was pending.
    virtual bool EnforceDisplaySettings() = 0;
    // Render side: with wait false returns at once when no enforcement was requested.
    virtual void EnforceOnRenderThread(bool wait) = 0;
    // The game's renderer interface (null before start-up).
    virtual IYvRenderer* GetRenderer() const = 0;
    // The game window's close message: asks the game once until it answers (see the frame update).
    virtual void RequestClose(uint64_t a, uint64_t b, uint64_t c) = 0;

    // Start-up after pre-initialisation: decides whether the game can run (stores, first run, stored
    // settings, launcher, GPU and driver) and creates the device on the internal render thread. False means
    // the game must exit. The renderer is kept (not owned) until Shutdown.
    virtual bool StartUp(IYvRenderer* renderer) = 0;
    // Opens the game window on the message thread (flags: GameWindowToolWindow, GameWindowVisible), creates
    // the swap chain and lets the game initialise its renderer. False when the swap chain failed.
    virtual bool CreateWindowAndRenderer(void* parent, uint64_t flags) = 0;
    // Main thread, once per frame: false ends the main loop.
    virtual bool UpdateFrame(float seconds) = 0;
    // Asks the game window to quit: the next frame update answers false.
    virtual void RequestQuit() = 0;
    // Ends the threads and restores what start-up changed; the second call does nothing. The render side of
    // display-settings changes must have stopped: the events it waits on are closed here.
    virtual void Shutdown() = 0;

    virtual uint32_t GetMonitorCount() const = 0;
    // Null when the index is not below the count.
    virtual const char* GetMonitorName(uint32_t index) const = 0;
    // The largest 16:9 part of the viewport, centred (see the implementation for the arithmetic).
    virtual AspectViewport& FitAspectRect(AspectViewport& out, const AspectViewport& viewport) const = 0;
    virtual bool IsDirectX12Supported() const = 0;
    virtual bool IsRayTracingSupported() const = 0;
    // Displays across and down of the current spanned mode; both 1 when it is not spanned.
    virtual void GetDisplayGrid(uint32_t& across, uint32_t& down) const = 0;
    // Whether any monitor supports stereoscopic 3D; the first answer is kept for the run.
    virtual bool HasStereoMonitor() = 0;
    virtual bool IsStereoEnabled() const = 0;
    virtual bool IsStereoSideBySide() const = 0;
    virtual uint32_t GetStoredValue() const = 0;
    virtual void SetStoredValue(uint32_t value) = 0;
    virtual bool IsDLSSActive() const = 0;
    // The spanned-display information of the desktop mode found by the last validation.
    virtual bool IsDesktopSpanned() const = 0;
    virtual bool IsDesktopSpannedKind1() const = 0;
    virtual bool IsDesktopSpannedKind2() const = 0;
    virtual bool IsDesktopBezelCorrected() const = 0;
    // value × the current shadow quality's factor (0.25, 0.5, 1, 1.3; else 1), rounded.
    virtual int32_t ScaleByShadowQuality(float value) const = 0;
    // 1, 4, 8, 16 for texture filtering 0, 2, 3, 4; the argument for any other value.
    virtual uint32_t GetAnisotropy(uint32_t defaultValue) const = 0;

    virtual bool IsBenchmarkMode() const = 0;
    // Whether the photo capture may be used (the capture kit and its settings allow it).
    virtual bool IsAnselEnabled() const = 0;
    virtual const AppConfig& GetConfig() const = 0;

    // The system description.
    virtual uint32_t GetGpuCount() const = 0;
    virtual const char* GetDriverVersion() const = 0;
    virtual void GetVendorDriverVersion(String& out) const = 0;
    virtual const char* GetDriverDescription() const = 0;
    virtual const char* GetCpuName() const = 0;
    virtual uint32_t GetInstalledMemoryMB() const = 0;
    virtual uint32_t GetVideoMemoryMB() const = 0;
    virtual const char* GetOsDescription() const = 0;
    virtual const char* GetRegion() const = 0;
    // Finds the adapter that drives the settings' monitor (the current settings' when null) and its
    // driver; logs the adapters found.
    virtual void QueryGPUDriverInfo(const DisplaySettings* settings) = 0;
    // Hands the pair to the crash service; the annotations are refreshed by the next frame update.
    virtual void SetCrashAnnotation(const char* key, const char* value) = 0;

    // True once CreateWindowAndRenderer has initialised the game's renderer.
    virtual bool IsRendererStarted() const = 0;
    // The system description's strings and figures in one record.
    virtual const SystemDescription& GetSystemDescription() const = 0;

    // Forwarders to the swap chain: an output of its adapter by index, the per-eye preparation that both
    // render back ends call with 0 right before every Present, its API kind (1 and 2), whether its adapter
    // has more than one output, and its current description and output.
    virtual SwapChainOutput GetSwapChainOutput(uint32_t index) const = 0;
    virtual void PrePresent(uint32_t eye) = 0;
    virtual bool IsSwapChainApiKind1() const = 0;
    virtual bool IsSwapChainApiKind2() const = 0;
    virtual bool HasMultipleOutputs() const = 0;
    virtual SwapChainDescription GetSwapChainDescription() const = 0;
    virtual SwapChainOutput GetCurrentOutputDesc() const = 0;
    // The second entry of the quit request: the same as RequestQuit.
    virtual void RequestExit() = 0;
    // True when the game window is not the active window or the store's overlay is shown.
    virtual bool IsFocusLost() const = 0;
    virtual bool IsWindowActive() const = 0;
    virtual void* GetWindowHandle() const = 0;
    // Whether the device supports the pixel format with all the required support bits (Direct3D 11), or
    // whether a device exists at all (Direct3D 12).
    virtual bool IsFormatSupported(uint32_t format, uint32_t requiredSupport) const = 0;
    // Vendor forwarders: the AMD library's linked-GPU count (0 unless the library is ready), the eye the
    // NVIDIA stereo driver renders next (only while its stereo is on), and whether that driver's stereo
    // notices are to be ignored.
    virtual uint32_t GetAmdGpuCount() const = 0;
    virtual void SetStereoEye(uint32_t eye) = 0;
    virtual bool IgnoresStereoNotices() const = 0;
    // The probe device (an opaque handle, null without one) and its creation for the settings' adapter.
    virtual void* GetProbeDevice() const = 0;
    virtual bool CreateProbeDevice(const DisplaySettings& settings) = 0;
    // Entries kept in the interface's order that have nothing to report on this platform: constant
    // answers, and two flags that nothing sets (each read clears it).
    virtual bool ReservedTrue() const = 0;
    virtual bool ReservedFalseA() const = 0;
    virtual bool ReservedFalseB() const = 0;
    virtual bool TakeReservedFlagA() = 0;
    virtual bool TakeReservedFlagB() = 0;
    virtual uint32_t ReservedZero() const = 0;
};

} // namespace yv
