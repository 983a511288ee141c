// The application object's start-up, frame update and shutdown, the probe devices and the frame latency.
#include "platform/app/IYvGameState.h"
#include "platform/app/YvAppImpl.h"
#include "platform/app/YvAppImplLocal.h"
#include "platform/crash/IYvExceptions.h"
#include "platform/graphics/IYvADL.h"
#include "platform/graphics/IYvAnsel.h"
#include "platform/graphics/IYvD3D.h"
#include "platform/graphics/IYvDLSS.h"
#include "platform/graphics/IYvDXGI.h"
#include "platform/graphics/IYvMonitor.h"
#include "platform/graphics/IYvNvShadowPlay.h"
#include "platform/graphics/IYvNvidia.h"
#include "platform/launcher/IYvLauncher.h"
#include "platform/os/MessageBox.h"
#include "platform/settings/IYvSettings.h"
#include "platform/store/IYvEpic.h"
#include "platform/store/IYvSteam.h"
#include "platform/window/IYvGameWindow.h"

#include <cstdlib>

namespace yv {

namespace {

// The message box of a probe device that could not be created (fixed English texts).
constexpr const char* ProbeDeviceFailedCaption = "Unable to create DirectX 11 device";
constexpr const char* ProbeDeviceFailedText =
    "Error!\n\nUnable to create DirectX 11 device. Your GPU needs to support D3D_FEATURE_LEVEL_11_0 (Shader "
    "Model 5.0) or above to play Ashgrove.";

// Reads up to three dot-separated integers from the start of a version text; missing parts stay 0.
void ParseDriverVersion(const char* text, long parts[3]) {
    parts[0] = parts[1] = parts[2] = 0;
    if (text == nullptr) {
        return;
    }
    const char* at = text;
    for (int i = 0; i < 3; ++i) {
        parts[i] = std::strtol(at, nullptr, 10);
        while (*at != '\0' && *at != '.') {
            ++at;
        }
        if (*at == '\0') {
            return;
        }
        ++at;
    }
}

} // namespace

bool YvAppImpl::IsAmdDriverTooOld(const char* version) {
    long v[3];
    ParseDriverVersion(version, v);
    return v[0] < 18 || (v[0] == 18 && (v[1] < 8 || (v[1] == 8 && v[2] < 2)));
}

bool YvAppImpl::IsNvidiaDriverTooOld(const char* version) {
    long v[3];
    ParseDriverVersion(version, v);
    return v[0] < 471 || (v[0] == 471 && v[1] < 96);
}

bool YvAppImpl::StartUp(IYvRenderer* renderer) {
    m_renderer = renderer;
    if (!m_renderRuntime.d3d11Loaded) {
        return false;
    }
    // A store whose client is expected but did not start ends the run (its service logged why).
    if (IYvEpic* epic = detail::AppService(&detail::ComponentTable::epic)) {
        if (epic->IsAvailable() && !epic->StartupSucceeded()) {
            return false;
        }
    }
    IYvSteam* steam = detail::AppService(&detail::ComponentTable::steam);
    if (steam != nullptr && steam->IsEnabled() && !steam->StartupSucceeded()) {
        return false;
    }

    IYvSettings* settings = detail::AppService(&detail::ComponentTable::settings);
    bool firstRun = true;
    if (settings != nullptr) {
        const bool defaultFirstRun = true;
        settings->GetBoolOrDefault("FirstRun", SettingsGroupGeneral, firstRun, &defaultFirstRun);
    }
    if (renderer != nullptr && renderer->ForceFirstRun()) {
        firstRun = true;
    }

    DisplaySettings s;
    MakeDefaultDisplaySettings(s);
    if (!firstRun && settings != nullptr) {
        settings->ReadDisplaySettings(s, false);
    }
    if (!CreateProbeDevice(s)) {
        return false;
    }
    IYvD3D* d3d = detail::AppService(&detail::ComponentTable::d3d);
    IYvDXGI* dxgi = detail::AppService(&detail::ComponentTable::dxgi);
    IYvNvidia* nvidia = detail::AppService(&detail::ComponentTable::nvidia);
    if (nvidia != nullptr && nvidia->IsAvailable() && dxgi != nullptr && d3d != nullptr &&
        dxgi->GetVendor(s.Monitor) == GpuVendor::Nvidia) {
        nvidia->SetProbeDevice(d3d->GetProbeDevice());
        if (IYvDLSS* dlss = detail::AppService(&detail::ComponentTable::dlss)) {
            dlss->SetProbeDevice(d3d->GetProbeDevice());
        }
    }
    ProbeDirectX12(s);

    bool showLauncher = m_launcherEnabled;
    if (steam != nullptr && steam->IsBigPictureMode()) {
        showLauncher = false;
        s.Fullscreen = true;
    }
    if (firstRun) {
        if (renderer != nullptr) {
            renderer->GetFirstRunDisplaySettings(s);
        }
        if (settings != nullptr) {
            settings->WriteDisplaySettings(s, false);
        }
    }
    DisplaySettings validated;
    ValidateDisplaySettings(validated, s);
    s = validated;
    QueryGPUDriverInfo(&s);

    if (m_system.gpuDriverVersionRaw.empty() && m_system.gpuDriverDescription.empty()) {
        String caption;
        String text;
        LocalizedText(caption, "Launcher_NoGpuInstalled");
        LocalizedText(text, "Launcher_NoGpuInstalledDesc");
        if (os::ShowMessageBox(nullptr, text.c_str(), caption.c_str(), os::MessageBoxIcon::Warning,
                               os::MessageBoxButtons::OkCancel) == os::MessageBoxCancel) {
            return false;
        }
    }
    if (m_directoryCreationFailed) {
        String caption;
        String text;
        LocalizedText(caption, "PCWarning_DirectoryCreationFailed");
        LocalizedText(text, "PCWarning_DirectoryCreationFailedDesc");
        text += WideToUtf8(m_documentsRoot);
        os::ShowMessageBox(nullptr, text.c_str(), caption.c_str(), os::MessageBoxIcon::Error,
                           os::MessageBoxButtons::Ok);
    }
    if (showLauncher) {
        IYvLauncher* launcher = detail::AppService(&detail::ComponentTable::launcher);
        if (launcher == nullptr || launcher->RunLauncher(&s) != Launcher::ResultPlay) {
            return false;
        }
    }
    CheckDriverVersions(s);
    // The desktop offers no sticky-keys, mouse-trails or mouse-sonar settings to turn off here: nothing is
    // saved, so Shutdown has nothing to restore.

    ValidateDisplaySettings(validated, s);
    m_displaySettings = validated;
    m_pendingSettings = validated;

    m_anselEnabled = !(validated.EnableDX12 && IsDirectX12Supported() && HasStereoMonitor());
    bool forceAnsel = false;
    if (settings != nullptr) {
        const bool defaultForceAnsel = false;
        settings->GetBoolOrDefault("ForceAnsel", SettingsGroupGraphics, forceAnsel, &defaultForceAnsel);
    }
    if (forceAnsel) {
        m_anselEnabled = true;
    }
    // The capture kit's library does not exist here; enabling it loads nothing.

    bool result = false;
    if (d3d != nullptr && d3d->CreateDriver(validated.UseDX12 ? 3 : 2, 0)) {
        if (validated.EnableDX12 && d3d->GetApi() == 2) {
            d3d->SetDirectX12Supported(false);
        }
        if (StartInternalRenderThread()) {
            result = SendRenderCommand(RenderCommandCreateDevice) != 0;
            if (result) {
                QueryGPUDriverInfo(&m_displaySettings);
                LogTagged("YvApp", "Driver Desc: %s", m_system.gpuDriverDescription.c_str());
                LogTagged("YvApp", "Driver Version: %s", m_system.gpuDriverVersionRaw.c_str());
                DumpDisplaySettings(m_displaySettings);
            }
        }
    }
    m_shutdownNeeded = true;
    return result;
}

void YvAppImpl::CheckDriverVersions(const DisplaySettings& settings) {
    const IYvDXGI* dxgi = detail::AppService(&detail::ComponentTable::dxgi);
    if (dxgi == nullptr) {
        return;
    }
    const char* tag = nullptr;
    String version;
    GetVendorDriverVersion(version);
    if (dxgi->NeedsAmdDriverCheck(settings.Monitor)) {
        if (IsAmdDriverTooOld(version.c_str())) {
            tag = "YvApp";
        }
    } else if (dxgi->GetVendor(settings.Monitor) == GpuVendor::Nvidia && m_driverWarningEnabled) {
        if (IsNvidiaDriverTooOld(version.c_str())) {
            tag = "YvD3D";
        }
    }
    if (tag == nullptr) {
        return;
    }
    LogTagged(tag, "Old Driver detected. Driver version: %s", version.c_str());
    String text;
    LocalizedText(text, "launcher_olddriverdesc");
    if (!text.empty() && text[0] == '?') {
        return; // the text is missing: logged only
    }
    IYvGameWindow* window = detail::AppService(&detail::ComponentTable::gameWindow);
    os::ShowMessageBox(window != nullptr ? window->GetHandle() : nullptr, text.c_str(), m_productName.c_str(),
                       os::MessageBoxIcon::Warning, os::MessageBoxButtons::Ok);
}

bool YvAppImpl::CreateProbeDevice(const DisplaySettings& settings) {
    if (IYvAnsel* ansel = detail::AppService(&detail::ComponentTable::ansel)) {
        if (ansel->IsCaptureActive()) {
            ansel->SetActive(false);
        }
    }
    IYvD3D* d3d = detail::AppService(&detail::ComponentTable::d3d);
    if (!m_renderRuntime.hasD3D11CreateDevice || d3d == nullptr || !d3d->HasD3D11CreateDevice()) {
        return false;
    }
    IYvMonitor* monitors = detail::AppService(&detail::ComponentTable::monitor);
    if (monitors == nullptr || monitors->GetCount() == 0) {
        LogTagged("YvApp", "No monitors detected");
        return false;
    }
    d3d->ReleaseProbeDevice();
    IDXGIAdapter* adapter = nullptr;
    if (settings.Monitor < monitors->GetCount()) {
        const MonitorDescPtr& monitor = monitors->GetMonitor(settings.Monitor);
        adapter = monitor ? monitor->adapter : nullptr;
    }
    if (d3d->CreateProbeDevice(adapter)) {
        return true;
    }
    LogTagged("YvApp", "Failed to create Dummy D3D11CreateDevice");
    IYvGameWindow* window = detail::AppService(&detail::ComponentTable::gameWindow);
    os::ShowMessageBox(window != nullptr ? window->GetHandle() : nullptr, ProbeDeviceFailedText,
                       ProbeDeviceFailedCaption, os::MessageBoxIcon::Warning, os::MessageBoxButtons::Ok);
    return false;
}

void YvAppImpl::ProbeDirectX12(const DisplaySettings& settings) {
    IYvD3D* d3d = detail::AppService(&detail::ComponentTable::d3d);
    if (d3d == nullptr) {
        return;
    }
    bool supported = false;
    bool rayTracing = false;
    const IYvMonitor* monitors = detail::AppService(&detail::ComponentTable::monitor);
    if (m_renderRuntime.hasD3D12CreateDevice && monitors != nullptr &&
        settings.Monitor < monitors->GetCount()) {
        const MonitorDescPtr& monitor = monitors->GetMonitor(settings.Monitor);
        if (monitor && monitor->adapter != nullptr) {
            supported = d3d->ProbeDirectX12Device(monitor->adapter, rayTracing);
        }
    }
    d3d->SetDirectX12Supported(supported);
    d3d->SetRayTracingSupported(supported && rayTracing);
}

bool YvAppImpl::CreateWindowAndRenderer(void* parent, uint64_t flags) {
    LogTagged("YvApp", "Creating window...");
    // Waits until the window was created or failed; which one is not asked here.
    StartMessageThread(parent, flags);
    LogTagged("YvApp", "Window created.");
    LogTagged("YvApp", "Initializing swapchain...");
    CreateEnforcementEvents();
    m_swapChainReady = SendRenderCommand(RenderCommandCreateSwapChain) != 0;
    if (!m_swapChainReady) {
        StopMessageThread();
        return false;
    }
    LogTagged("YvApp", "Swapchain initialized");
    LogTagged("YvApp", "Initializing renderer...");
    IYvD3D* d3d = detail::AppService(&detail::ComponentTable::d3d);
    void* device = d3d != nullptr && d3d->GetApi() != 3 ? d3d->GetDevice11() : nullptr;
    if (m_renderer != nullptr) {
        m_renderer->Initialize(&device);
    }
    if (IYvGameState* gameState = detail::AppService(&detail::ComponentTable::gameState)) {
        gameState->Initialize();
    }
    LogTagged("YvApp", "Renderer initialized");
    m_rendererStarted = true;
    SetStarted(true);
    ApplyMaxFrameLatency();
    if (IYvSettings* settings = detail::AppService(&detail::ComponentTable::settings)) {
        settings->SetBool("FirstRun", SettingsGroupGeneral, false);
    }
    return true;
}

void YvAppImpl::ApplyMaxFrameLatency() {
    IYvD3D* d3d = detail::AppService(&detail::ComponentTable::d3d);
    if (d3d == nullptr || d3d->GetApi() == 3) {
        return;
    }
    if (IYvADL* adl = detail::AppService(&detail::ComponentTable::adl);
        adl != nullptr && adl->IsAvailable()) {
        adl->ApplyMonitorSettings(m_displaySettings.Monitor);
    }
    if (IYvNvidia* nvidia = detail::AppService(&detail::ComponentTable::nvidia);
        nvidia != nullptr && nvidia->IsAvailable()) {
        nvidia->ConfigureDevice(d3d->GetDevice11());
    }
    if (d3d->GetDevice11() == nullptr) {
        return;
    }
    uint32_t latency = 0;
    if (IYvSettings* settings = detail::AppService(&detail::ComponentTable::settings)) {
        const uint32_t defaultLatency = 0;
        settings->GetUIntOrDefault("MaxFrameLatency", SettingsGroupGraphics, latency, &defaultLatency);
    }
    d3d->SetMaximumFrameLatency(latency != 0 ? latency : GetGpuCount() + 1);
}

bool YvAppImpl::UpdateFrame(float seconds) {
    if (!m_started) {
        return true;
    }
    // Start-up is over: the settings writes it gathered are written (nothing after the first frame).
    if (IYvSettings* settings = detail::AppService(&detail::ComponentTable::settings)) {
        settings->EndWriteGathering();
    }
    if (m_closeRequested) {
        const int32_t state = m_renderer != nullptr ? m_renderer->GetCloseState() : 0;
        if (state == 1) {
            return false;
        }
        if (state == 2) {
            m_closeRequested = false;
        }
    }
    if (m_descriptionChanged) {
        if (IYvExceptions* exceptions = detail::AppService(&detail::ComponentTable::exceptions)) {
            exceptions->RefreshAnnotations();
        }
        m_descriptionChanged = false;
    }
    if (IYvGameState* gameState = detail::AppService(&detail::ComponentTable::gameState)) {
        gameState->Update(seconds);
    }
    if (IYvSteam* steam = detail::AppService(&detail::ComponentTable::steam)) {
        steam->DispatchCallbacks();
    }
    if (IYvEpic* epic = detail::AppService(&detail::ComponentTable::epic)) {
        epic->Tick();
    }
    if (IYvNvShadowPlay* highlights = detail::AppService(&detail::ComponentTable::nvShadowPlay)) {
        highlights->Update();
    }

    // The adapters changed (a GPU added or removed): the factory and the monitor list are made again.
    IYvDXGI* dxgi = detail::AppService(&detail::ComponentTable::dxgi);
    const IYvD3D* d3d = detail::AppService(&detail::ComponentTable::d3d);
    if (dxgi != nullptr && dxgi->IsFactoryStale() && m_displaySettings.Stereoscopic3DMode != 2 &&
        d3d != nullptr && d3d->GetNodeCount() == 1) {
        LogTagged("YvAppImpl", "DXGI isn't the current one, recreating!");
        m_changePending = true;
        EnforceDisplaySettings();
        LogTagged("YvAppImpl", "Recreating DXGI");
        dxgi->RecreateFactory(m_displaySettings.UseDX12 ? 3 : 2);
        DisplaySettings request = m_displaySettings;
        if (!dxgi->OutputMatchesDesktopMode(m_displaySettings.Monitor)) {
            m_changePending = true;
            LogTagged("YvAppImpl", "Force swap chain recreate");
            m_pendingSettings.ForceSwapChainRecreate = true;
            // A request replaces a pending record: the copy of the current one carries the flag too.
            request.ForceSwapChainRecreate = true;
        }
        RequestDisplaySettings(request);
    }
    EnforceDisplaySettings();

    IYvGameWindow* window = detail::AppService(&detail::ComponentTable::gameWindow);
    return window != nullptr ? window->ProcessMessages(seconds) : true;
}

void YvAppImpl::RequestClose(uint64_t a, uint64_t b, uint64_t c) {
    // The game opens its quit confirmation once; the frame update polls its answer.
    if (!m_closeRequested) {
        if (m_renderer != nullptr) {
            m_renderer->OnCloseRequested(a, b, c);
        }
        m_closeRequested = true;
    }
}

void YvAppImpl::RequestQuit() {
    if (IYvGameWindow* window = detail::AppService(&detail::ComponentTable::gameWindow)) {
        window->SetQuitRequested(true);
    }
}

void YvAppImpl::Shutdown() {
    if (!m_shutdownNeeded) {
        return;
    }
    m_shutdownNeeded = false;
    // Start-up saved no accessibility settings here (see StartUp), so none are restored.
    StopInternalRenderThread();
    m_enforceRequested.reset();
    m_renderSideDone.reset();
    m_mainSideDone.reset();
    if (m_renderer != nullptr) {
        m_renderer->OnShutdown();
    }
}

} // namespace yv
