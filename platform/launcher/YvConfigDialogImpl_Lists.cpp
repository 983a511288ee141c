// The options dialog's lists and the changes they make: stereoscopic 3D, monitor, resolution, refresh rate,
// DLSS, anti-aliasing and preset, and the window-mode, Direct3D 12, HDR and sharpening switches.

#include "platform/app/IYvApp.h"
#include "platform/app/YvComponents.h"
#include "platform/graphics/IYvDLSS.h"
#include "platform/graphics/IYvMonitor.h"
#include "platform/launcher/YvConfigDialogImpl.h"
#include "platform/launcher/YvConfigDialogImplLocal.h"
#include "platform/settings/IYvSettings.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace yv {

namespace {
namespace CL = ConfigControl;
} // namespace

String ConfigFormat(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return length > 0 ? String(text) : String();
}

void YvConfigDialogImpl::FillCombo(int label, int list, const char* labelKey, const Vector<String>& entries,
                                   int selection) {
    m_window->SetText(label, Text(labelKey));
    m_window->SetEntries(list, entries, selection);
}

void YvConfigDialogImpl::FillKeyCombo(int label, int list, const char* labelKey, const char* const* keys,
                                      size_t count, int selection) {
    Vector<String> entries;
    for (size_t i = 0; i < count; ++i) {
        entries.push_back(Text(keys[i]));
    }
    FillCombo(label, list, labelKey, entries, selection);
}

void YvConfigDialogImpl::EnablePair(int list, int label, bool enabled) {
    m_window->Enable(list, enabled);
    m_window->Enable(label, enabled);
}

const MonitorDesc* YvConfigDialogImpl::CurrentMonitor() const {
    const IYvMonitor* monitors = GetMonitor();
    if (monitors == nullptr) {
        return nullptr;
    }
    return monitors->GetMonitor(m_record->Monitor).Get();
}

bool YvConfigDialogImpl::IsDlssActive() const {
    const IYvDLSS* dlss = GetDLSS();
    return m_record->DLSS != 0 && dlss != nullptr && dlss->IsSupported();
}

bool YvConfigDialogImpl::StereoModeFlag() const {
    return m_record->Stereoscopic3DMode == 2 && !m_record->UseDX12;
}

bool YvConfigDialogImpl::HasDlssModes() const {
    const MonitorDesc* monitor = CurrentMonitor();
    if (monitor == nullptr) {
        return false;
    }
    // DLSS modes of the fullscreen size, any stereo kind; with exclusive fullscreen asked for, usable in any
    // window kind, otherwise usable outside exclusive fullscreen.
    for (const DisplayMode& mode : monitor->displayModes) {
        if (mode.width == m_record->FullscreenWidth && mode.height == m_record->FullscreenHeight &&
            mode.dlss && mode.hdr == m_record->HDR &&
            (m_record->ExclusiveFullscreen || mode.exclusivityKind != 1)) {
            return true;
        }
    }
    return false;
}

Vector<uint32_t> YvConfigDialogImpl::RefreshRates() const {
    Vector<uint32_t> rates;
    const MonitorDesc* monitor = CurrentMonitor();
    if (monitor == nullptr) {
        return rates;
    }
    const bool stereo = StereoModeFlag();
    for (const DisplayMode& mode : monitor->displayModes) {
        if (mode.width == m_record->FullscreenWidth && mode.height == m_record->FullscreenHeight &&
            (mode.stereoKind != 0) == stereo && mode.hdr == m_record->HDR) {
            rates.push_back(mode.refreshRate);
        }
    }
    std::sort(rates.begin(), rates.end());
    rates.erase(std::unique(rates.begin(), rates.end()), rates.end());
    return rates;
}

Vector<DisplayMode> YvConfigDialogImpl::ResolutionModes() const {
    const IYvMonitor* monitors = GetMonitor();
    const MonitorDesc* monitor = CurrentMonitor();
    if (monitors == nullptr || monitor == nullptr) {
        return {};
    }
    return monitors->ListModes(*monitor, true, StereoModeFlag(), true, m_record->IsExclusiveFullscreen());
}

void YvConfigDialogImpl::FillStereoCombo() {
    const DisplaySettings& r = *m_record;
    const bool exclusive = r.IsExclusiveFullscreen();
    const MonitorDesc* monitor = CurrentMonitor();
    const bool monitorStereo = monitor != nullptr && monitor->stereoSupported;
    m_stereoValues.clear();
    Vector<String> entries;
    m_stereoValues.push_back(0);
    entries.push_back(Text("PCDisplaySettings_Off"));
    if (r.Fullscreen) {
        m_stereoValues.push_back(1);
        entries.push_back(Text("PCDisplaySettings_Stereoscopic_SideBySide"));
    }
    if ((r.UseDX12 && !exclusive) || (!r.UseDX12 && exclusive && monitorStereo)) {
        m_stereoValues.push_back(2);
        entries.push_back(Text("PCGraphicsSettings_On"));
    }
    auto found = std::find(m_stereoValues.begin(), m_stereoValues.end(), r.Stereoscopic3DMode);
    if (found == m_stereoValues.end()) {
        m_record->Stereoscopic3DMode = 0;
        found = m_stereoValues.begin();
    }
    const int position = static_cast<int>(found - m_stereoValues.begin());
    FillCombo(CL::StereoLabel, CL::StereoList, "PCDisplaySettings_Stereoscopic_launcher", entries, position);
    OnStereoChanged(position);
}

void YvConfigDialogImpl::FillAmbientOcclusionCombo() {
    const size_t count = m_record->Stereoscopic3DMode == 0 ? 3 : 2;
    FillKeyCombo(CL::AmbientOcclusionLabel, CL::AmbientOcclusionList, "PCGraphicsSettings_AO_launcher",
                 ConfigAmbientOcclusionKeys, count, static_cast<int>(m_record->AmbientOcclusionQuality));
    EnablePair(CL::AmbientOcclusionList, CL::AmbientOcclusionLabel, true);
}

void YvConfigDialogImpl::OnStereoChanged(int position) {
    const bool inside = position >= 0 && static_cast<size_t>(position) < m_stereoValues.size();
    m_record->Stereoscopic3DMode = inside ? m_stereoValues[static_cast<size_t>(position)] : 0;
    Validate();
    FillAmbientOcclusionCombo();
}

void YvConfigDialogImpl::FillMonitorCombo() {
    const IYvApp* app = GetApp();
    Vector<String> entries;
    const uint32_t count = app != nullptr ? app->GetMonitorCount() : 0;
    for (uint32_t i = 0; i < count; ++i) {
        const char* name = app->GetMonitorName(i);
        entries.push_back(name != nullptr ? String(name) : String());
    }
    FillCombo(CL::MonitorLabel, CL::MonitorList, "PCDisplaySettings_Monitor_launcher", entries,
              static_cast<int>(std::min<uint32_t>(m_record->Monitor, 0x7FFFFFFFu)));
    OnMonitorChanged(m_record->Monitor);
}

void YvConfigDialogImpl::OnMonitorChanged(uint32_t index) {
    m_record->Monitor = index;
    Validate();
    const bool exclusive = m_record->IsExclusiveFullscreen();
    EnablePair(CL::StereoList, CL::StereoLabel, exclusive || m_record->UseDX12);
    FillStereoCombo();
    EnablePair(CL::RefreshRateList, CL::RefreshRateLabel, m_record->IsExclusiveFullscreen());
    const MonitorDesc* monitor = CurrentMonitor();
    EnableHdrControls(m_record->UseDX12 && monitor != nullptr && monitor->hdrSupported);
    m_window->SetText(CL::Hdr, Text("PCDisplaySettings_HDR"));
    m_window->SetChecked(CL::Hdr, m_record->HDR);
    FillResolutionCombo();
}

void YvConfigDialogImpl::FillResolutionCombo() {
    const Vector<DisplayMode> modes = ResolutionModes();
    Vector<String> entries;
    int selection = -1;
    for (size_t i = 0; i < modes.size(); ++i) {
        const DisplayMode& mode = modes[i];
        const char* span = mode.spannedMode.kind == 1   ? " Surround"
                           : mode.spannedMode.kind == 2 ? " Eyefinity"
                                                        : "";
        entries.push_back(
            ConfigFormat("%i x %i%s", static_cast<int>(mode.width), static_cast<int>(mode.height), span));
        if (mode.width == m_record->FullscreenWidth && mode.height == m_record->FullscreenHeight &&
            selection < 0) {
            selection = static_cast<int>(i);
        }
    }
    selection = std::max(selection, 0);
    FillCombo(CL::ResolutionLabel, CL::ResolutionList, "PCDisplaySettings_DisplayResolution_launcher",
              entries, selection);
    OnResolutionChanged(selection);
}

void YvConfigDialogImpl::OnResolutionChanged(int position) {
    const Vector<DisplayMode> modes = ResolutionModes();
    if (position >= 0 && static_cast<size_t>(position) < modes.size()) {
        m_record->FullscreenWidth = modes[static_cast<size_t>(position)].width;
        m_record->FullscreenHeight = modes[static_cast<size_t>(position)].height;
    }
    EnablePair(CL::DlssList, CL::DlssLabel, HasDlssModes());
    FillRefreshRateCombo();
    FillAntiAliasingCombo();
}

void YvConfigDialogImpl::FillRefreshRateCombo() {
    const Vector<uint32_t> rates = RefreshRates();
    Vector<String> entries;
    for (uint32_t rate : rates) {
        entries.push_back(ConfigFormat("%i Hz", static_cast<int>(rate)));
    }
    // The stored rate when it is offered, else the highest; the record keeps its rate until a pick.
    const auto found = std::find(rates.begin(), rates.end(), m_record->RefreshRate);
    const int selection =
        found != rates.end() ? static_cast<int>(found - rates.begin()) : static_cast<int>(rates.size()) - 1;
    FillCombo(CL::RefreshRateLabel, CL::RefreshRateList, "PCDisplaySettings_RefreshRate_launcher", entries,
              selection);
    FillDlssCombo();
}

void YvConfigDialogImpl::OnRefreshRateChanged(int position) {
    const Vector<uint32_t> rates = RefreshRates();
    if (position >= 0 && static_cast<size_t>(position) < rates.size()) {
        m_record->RefreshRate = rates[static_cast<size_t>(position)];
    }
}

void YvConfigDialogImpl::FillDlssCombo() {
    const int selection = m_record->DLSS < ConfigDlssKeyCount ? static_cast<int>(m_record->DLSS) : 0;
    FillKeyCombo(CL::DlssLabel, CL::DlssList, "PCDisplaySettings_DLSS", ConfigDlssKeys, ConfigDlssKeyCount,
                 selection);
}

void YvConfigDialogImpl::OnDlssChanged(int position) {
    if (position < 0 || static_cast<size_t>(position) >= ConfigDlssKeyCount) {
        return;
    }
    DisplaySettings& r = *m_record;
    const uint32_t previous = r.DLSS;
    r.DLSSPrevious = previous;
    r.DLSS = static_cast<uint32_t>(position);
    const bool active = IsDlssActive();
    m_window->Enable(CL::Cas, !active);
    m_window->Enable(CL::ResolutionScaleSlider, !active);
    m_window->Enable(CL::ResolutionScaleLabel, !active);
    m_window->Enable(CL::ResolutionScaleValue, !active);
    if (previous == 0 && r.DLSS != 0) {
        r.AAPrevious = r.AA;
    } else if (previous != 0 && r.DLSS == 0) {
        r.AA = r.AAPrevious >= 1 && r.AAPrevious <= 4 ? r.AAPrevious : 0;
        r.AAPrevious = r.AA;
        FillPresetCombo();
    }
    FillAntiAliasingCombo();
}

void YvConfigDialogImpl::FillAntiAliasingCombo() {
    if (IsDlssActive()) {
        FillCombo(CL::AntiAliasingLabel, CL::AntiAliasingList, "PCGraphicsSettings_SSAA_launcher",
                  Vector<String>{Text("PCGraphicsSettings_DLSS")}, 0);
        EnablePair(CL::AntiAliasingList, CL::AntiAliasingLabel, false);
        return;
    }
    const uint32_t aa = m_record->AA;
    FillKeyCombo(CL::AntiAliasingLabel, CL::AntiAliasingList, "PCGraphicsSettings_SSAA_launcher",
                 ConfigAntiAliasingKeys, ConfigAntiAliasingKeyCount,
                 aa >= 1 && aa <= 4 ? static_cast<int>(aa) : 0);
    EnablePair(CL::AntiAliasingList, CL::AntiAliasingLabel, true);
}

void YvConfigDialogImpl::OnAntiAliasingChanged(int position) {
    m_record->AA = position >= 1 && position <= 4 ? static_cast<uint32_t>(position) : 0;
    if (m_record->AA == 4) {
        ShowPerformanceWarning();
    }
    m_record->AAPrevious = m_record->AA;
    FillPresetCombo();
}

void YvConfigDialogImpl::FillPresetCombo() {
    IYvSettings* settings = GetSettings();
    uint32_t preset = settings != nullptr ? settings->FindPreset(*m_record) : ConfigCustomPreset;
    if (preset > ConfigCustomPreset) {
        preset = ConfigCustomPreset;
    }
    const size_t count = preset == ConfigCustomPreset ? 6 : 5;
    FillKeyCombo(CL::PresetLabel, CL::PresetList, "PCGraphicsSettings_Preset_launcher", ConfigPresetKeys,
                 count, static_cast<int>(preset));
}

void YvConfigDialogImpl::OnPresetChanged(int position) {
    if (position < 0 || static_cast<uint32_t>(position) >= ConfigCustomPreset) {
        return; // Custom, or no preset
    }
    if (IYvSettings* settings = GetSettings()) {
        settings->ApplyPreset(static_cast<uint32_t>(position), *m_record);
    }
    RefreshAll();
}

void YvConfigDialogImpl::OnFullscreenChanged(bool on) {
    m_record->Fullscreen = on;
    m_window->Enable(CL::ExclusiveFullscreen, m_record->Fullscreen);
    FillStereoCombo();
    EnablePair(CL::StereoList, CL::StereoLabel, m_record->IsExclusiveFullscreen() || m_record->UseDX12);
    EnablePair(CL::ResolutionList, CL::ResolutionLabel, m_record->Fullscreen);
    FillResolutionCombo();
}

void YvConfigDialogImpl::OnExclusiveFullscreenChanged(bool on) {
    m_record->ExclusiveFullscreen = on;
    Validate();
    FillStereoCombo();
    EnablePair(CL::StereoList, CL::StereoLabel, m_record->IsExclusiveFullscreen() || m_record->UseDX12);
    EnablePair(CL::RefreshRateList, CL::RefreshRateLabel, m_record->IsExclusiveFullscreen());
    FillResolutionCombo();
}

void YvConfigDialogImpl::OnDirectX12Changed(bool on) {
    m_record->EnableDX12 = on;
    Validate();
    FillAmbientOcclusionCombo();
    OnExclusiveFullscreenChanged(m_record->ExclusiveFullscreen);
    m_window->Enable(CL::ExclusiveFullscreen, m_record->Fullscreen);
    FillStereoCombo();
    EnablePair(CL::StereoList, CL::StereoLabel, m_record->IsExclusiveFullscreen() || m_record->UseDX12);
    const MonitorDesc* monitor = CurrentMonitor();
    EnableHdrControls(m_record->UseDX12 && monitor != nullptr && monitor->hdrSupported);
}

void YvConfigDialogImpl::OnHdrChanged(bool on) {
    m_record->HDR = on;
    const MonitorDesc* monitor = CurrentMonitor();
    EnableHdrControls(m_record->UseDX12 && monitor != nullptr && monitor->hdrSupported);
}

void YvConfigDialogImpl::EnableHdrControls(bool enable) {
    m_window->Enable(CL::Hdr, enable);
    const bool scale = enable && m_record->HDR;
    m_window->Enable(CL::HdrScaleSlider, scale);
    m_window->Enable(CL::HdrScaleValue, scale);
    m_window->Enable(CL::HdrScaleLabel, scale);
}

void YvConfigDialogImpl::OnCasChanged(bool on) {
    m_record->CAS = on;
    Validate();
}

} // namespace yv
