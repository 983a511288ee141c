// Display-settings changes: requests make a pending record, which the main thread and the render side
// enforce together once per frame through three auto-reset events.
#include "platform/app/DisplaySettingsChange.h"
#include "platform/app/YvAppImpl.h"
#include "platform/app/YvAppImplLocal.h"
#include "platform/graphics/IYvDXGI.h"
#include "platform/graphics/IYvNvidia.h"
#include "platform/graphics/IYvSwapChain.h"
#include "platform/settings/IYvSettings.h"
#include "platform/window/IYvGameWindow.h"

namespace yv {

namespace {

// The stereo driver takes the separation in percent of its own scale.
constexpr float StereoSeparationToDriver = 333.33331f;

DisplaySettingsChange MakeDisplaySettingsChange(const DisplaySettings& current) {
    DisplaySettingsChange change;
    if (IYvSwapChain* swapChain = detail::AppService(&detail::ComponentTable::swapChain)) {
        change.swapChain = swapChain->GetDescription();
    }
    change.settings = current;
    return change;
}

} // namespace

void YvAppImpl::CreateEnforcementEvents() {
    m_enforceRequested = std::make_unique<os::Event>(false);
    m_renderSideDone = std::make_unique<os::Event>(false);
    m_mainSideDone = std::make_unique<os::Event>(false);
}

void YvAppImpl::RequestDisplaySettings(const DisplaySettings& settings) {
    DisplaySettings validated;
    ValidateDisplaySettings(validated, settings);
    // The current record again changes nothing, unless another change is pending: then, as any later
    // request, it replaces that change (a toggle and its undo in one frame leave the settings as they were).
    if (validated == m_displaySettings && !m_changePending.load()) {
        return;
    }
    m_descriptionChanged = true;
    m_pendingSettings = validated;
    m_changePending = true;
}

void YvAppImpl::SetTemporaryDisplayMode(bool exclusive, uint32_t stereoMode, bool hdr) {
    m_pendingSettings.ExclusiveFullscreen = exclusive;
    m_pendingSettings.Stereoscopic3DMode = stereoMode;
    m_pendingSettings.HDR = hdr;
    m_temporaryMode = true;
    m_changePending = true;
}

void YvAppImpl::SetWindowVisible(bool visible) {
    IYvGameWindow* window = detail::AppService(&detail::ComponentTable::gameWindow);
    if (window != nullptr && window->IsVisible() == visible) {
        return;
    }
    if (m_displaySettings.IsExclusiveFullscreen()) {
        DisplaySettings windowed = m_displaySettings;
        windowed.ExclusiveFullscreen = false;
        RequestDisplaySettings(windowed);
    }
    if (window != nullptr) {
        window->UpdateState(m_displaySettings, visible);
    }
}

bool YvAppImpl::EnforceDisplaySettings() {
    // Without the handshake's events (no window and renderer yet) there is no render side to meet.
    if (!m_changePending.load() || m_enforceRequested == nullptr) {
        return false;
    }
    const DisplaySettingsChange change = MakeDisplaySettingsChange(m_displaySettings);
    m_enforceRequested->Set();
    if (m_preEnforce != nullptr) {
        m_preEnforce(change.settings, change);
    }
    m_renderSideDone->Wait();
    if (m_postEnforce != nullptr) {
        m_postEnforce(change.settings, change);
    }
    if (m_temporaryMode) {
        if (IYvGameWindow* window = detail::AppService(&detail::ComponentTable::gameWindow)) {
            window->PostFocusUpdate();
        }
        m_temporaryMode = false;
    } else if (IYvSettings* settings = detail::AppService(&detail::ComponentTable::settings)) {
        settings->WriteDisplaySettings(m_displaySettings, false);
    }
    LogTagged("YvApp", "Finished enforcing display settings");
    m_changePending = false;
    m_mainSideDone->Set();
    if (m_renderer != nullptr) {
        m_renderer->OnDisplaySettingsApplied(m_displaySettings);
    }
    return true;
}

void YvAppImpl::EnforceOnRenderThread(bool wait) {
    if (m_enforceRequested == nullptr) {
        return;
    }
    if (!m_enforceRequested->Wait(wait ? os::WaitForever : 0)) {
        return;
    }
    const DisplaySettingsChange change = MakeDisplaySettingsChange(m_displaySettings);
    // The main thread leaves the pending record alone until this side is done.
    const DisplaySettings pending = m_pendingSettings;
    ApplyDisplaySettings(pending);
    if (m_renderThreadEnforce != nullptr) {
        m_renderThreadEnforce(change.settings, change);
    }
    LogTagged("YvApp (Render Thread)", "Finished enforcing display settings");
    m_renderSideDone->Set();
    m_mainSideDone->Wait();
}

bool YvAppImpl::ApplyDisplaySettings(const DisplaySettings& settings) {
    m_applying = true;
    if (settings.Monitor != m_displaySettings.Monitor) {
        // The probe device is made for the current record, which still names the previous monitor.
        SendRenderCommand(RenderCommandRecreateProbeDevice);
    }
    SendRenderCommand(RenderCommandApplySettings);
    bool answer = true;
    if (IYvGameWindow* window = detail::AppService(&detail::ComponentTable::gameWindow)) {
        answer = window->ApplySettingsChange(m_displaySettings, settings);
    }
    // Mouse trails do not exist here, so exclusive fullscreen has none to turn off.
    if (settings.Stereoscopic3DMode == 2 && settings.StereoSeparation != m_displaySettings.StereoSeparation) {
        IYvDXGI* dxgi = detail::AppService(&detail::ComponentTable::dxgi);
        IYvNvidia* nvidia = detail::AppService(&detail::ComponentTable::nvidia);
        if (dxgi != nullptr && nvidia != nullptr && dxgi->GetVendor(settings.Monitor) == GpuVendor::Nvidia) {
            nvidia->SetStereoSeparation(settings.StereoSeparation * StereoSeparationToDriver);
        }
    }

    // Moves of the window and the values players tune while they play are applied without a log entry.
    DisplaySettings compared = settings;
    compared.WindowLeft = m_displaySettings.WindowLeft;
    compared.WindowTop = m_displaySettings.WindowTop;
    compared.FOVCorrection = m_displaySettings.FOVCorrection;
    compared.NormalizedGammaDecodingPower = m_displaySettings.NormalizedGammaDecodingPower;
    compared.LevelOfDetail = m_displaySettings.LevelOfDetail;
    compared.StereoSeparation = m_displaySettings.StereoSeparation;
    compared.StereoPopOut = m_displaySettings.StereoPopOut;
    compared.StereoNearSeparationMultiplier = m_displaySettings.StereoNearSeparationMultiplier;
    if (m_logNextSettings || !(compared == m_displaySettings)) {
        m_logNextSettings = false;
        LogTagged("Settings", "New display settings are:");
        DumpDisplaySettings(settings);
        LogTagged("Settings", "End of settings.");
    }

    m_displaySettings = settings;
    // The frame latency and the driver settings follow the new record, as at start-up.
    ApplyMaxFrameLatency();
    m_applying = false;
    return answer;
}

} // namespace yv
