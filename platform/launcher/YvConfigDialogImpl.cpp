// The options dialog: showing it, opening the window, the tab pages, the messages and refreshing every
// control from the record. The lists and the changes they make are in YvConfigDialogImpl_Lists.cpp.

#include "platform/launcher/YvConfigDialogImpl.h"

#include "platform/app/IYvApp.h"
#include "platform/app/IYvLocalization.h"
#include "platform/app/IYvRenderer.h"
#include "platform/app/YvComponents.h"
#include "platform/benchmark/IYvBenchmark.h"
#include "platform/launcher/ConfigDialogRunner.h"
#include "platform/launcher/SdlConfigDialogRunner.h"
#include "platform/launcher/YvConfigDialogImplLocal.h"
#include "platform/os/Dialogs.h"
#include "platform/settings/IYvSettings.h"

#include <algorithm>
#include <cmath>

namespace yv {

namespace {

namespace C = ConfigControl;

// The message box of the anti-aliasing warning: the warning icon, the text and an OK button.
constexpr int ConfigWarningTextId = 100;
constexpr int ConfigWarningIconId = 101;
constexpr os::DialogControl ConfigWarningControls[] = {
    {ConfigWarningIconId, os::DialogControlKind::Icon, "", 10, 10, 21, 20},
    {ConfigWarningTextId, os::DialogControlKind::Text, "", 40, 10, 170, 30},
    {os::DialogCommandOk, os::DialogControlKind::DefaultButton, "OK", 160, 48, 50, 14},
};
constexpr os::DialogTemplate ConfigWarningTemplate = {YvConfigDialogImpl::WarningBoxId,
                                                      "",
                                                      220,
                                                      70,
                                                      ConfigWarningControls,
                                                      sizeof(ConfigWarningControls) /
                                                          sizeof(ConfigWarningControls[0])};

class ConfigWarningProcedure : public os::DialogProcedure {
public:
    explicit ConfigWarningProcedure(const String& text) : m_text(text) {}
    void OnInit(os::DialogHost& host) override {
        host.SetCaption("");
        host.SetControlText(ConfigWarningTextId, m_text.c_str());
        host.SetControlIcon(ConfigWarningIconId,
                            os::LoadStandardPicture(os::PictureType::Icon, os::StandardWarningIcon));
        host.SetFocus(os::DialogCommandOk);
    }
    void OnCommand(os::DialogHost& host, int id) override {
        if (id == os::DialogCommandOk || id == os::DialogCommandCancel) {
            host.EndDialog(id);
        }
    }
    void OnTimer(os::DialogHost&, int) override {}

private:
    const String& m_text;
};

} // namespace

YvConfigDialogImpl::YvConfigDialogImpl(IYvResourceLoader* resourceLoader)
    : m_resourceLoader(resourceLoader) {}

YvConfigDialogImpl::~YvConfigDialogImpl() {
    if (m_headerBitmap != nullptr) {
        os::DestroyPicture(m_headerBitmap);
    }
}

bool YvConfigDialogImpl::ShowDialog(DisplaySettings& record, void* owner) {
    if (IYvBenchmark* benchmark = GetBenchmark(); benchmark != nullptr && benchmark->GetSkipConfigDialog()) {
        return true;
    }
    if (m_record != nullptr) {
        // One dialog at a time: a second one would take over the running dialog's record and window.
        return false;
    }
    DisplaySettings copy = record;
    m_owner = owner;
    m_record = &copy;
    const bool confirmed = RunDialog();
    m_record = nullptr;
    m_owner = nullptr;
    if (!confirmed) {
        return false;
    }
    record = copy;
    return true;
}

bool YvConfigDialogImpl::RunDialog() {
    m_headerBitmap =
        m_resourceLoader != nullptr ? m_resourceLoader->LoadBitmap("Config_Bitmap_Header") : nullptr;
    m_window.emplace(GetConfigDialogTemplate());
    ConfigDialogRunner& runner = m_runner != nullptr ? *m_runner : SystemConfigDialogRunner();
    const int code = runner.RunModal(*this, m_owner);
    m_window.reset();
    if (m_headerBitmap != nullptr) {
        os::DestroyPicture(m_headerBitmap);
        m_headerBitmap = nullptr;
    }
    // A window that could not be created (-1) counts as confirmed: the copy is unchanged.
    return code != 0;
}

String YvConfigDialogImpl::Text(const char* key, int category) const {
    String text;
    if (IYvLocalization* localization = GetLocalization()) {
        localization->GetText(text, key, category);
    } else {
        text = "?";
        text += key;
    }
    return text;
}

void YvConfigDialogImpl::Validate() {
    if (IYvApp* app = GetApp()) {
        DisplaySettings validated;
        app->ValidateDisplaySettings(validated, *m_record);
        *m_record = validated;
    }
}

void YvConfigDialogImpl::InitDialog() {
    if (!m_window || m_record == nullptr) {
        return;
    }
    ConfigDialogWindow& w = *m_window;
    w.SetCaption(Text("Launcher_Options_Title"));
    w.SetText(C::Ok, Text("Launcher_Options_Ok"));
    w.SetText(C::Cancel, Text("Launcher_Options_Cancel"));
    w.SetText(C::Reset, Text("Launcher_Options_Reset"));

    w.ClearTabs();
    w.AddTab(Text("SettingsCategory_Display"));
    w.AddTab(Text("SettingsCategory_Graphics"));

    // The Graphics page lies below the tab control in the template: line its preset list up with the
    // Fullscreen check box.
    const ConfigDialogControl* fullscreen = w.Find(C::Fullscreen);
    const ConfigDialogControl* preset = w.Find(C::PresetList);
    const int shift = fullscreen != nullptr && preset != nullptr ? fullscreen->top - preset->top : 0;
    for (const ConfigDialogControl& control : Vector<ConfigDialogControl>(w.GetControls())) {
        if (control.page == ConfigDialogPage::Graphics) {
            w.Move(control.id, control.left, control.top + shift, control.width, control.height);
        }
    }

    // The window ends 10 pixels below the Cancel button.
    if (const ConfigDialogControl* cancel = w.Find(C::Cancel)) {
        w.SetClientHeight(cancel->top + cancel->height + 10);
    }

    // The header picture spans the client width; its height grows by the same factor.
    if (const ConfigDialogControl* header = w.Find(C::Header)) {
        w.SetPicture(C::Header, m_headerBitmap);
        const int width = header->width;
        const int height = header->height;
        const int client = w.GetClientWidth();
        const float factor = width != 0 ? static_cast<float>(client) / static_cast<float>(width) : 1.0f;
        const int grown = height + static_cast<int>((factor - 1.0f) * static_cast<float>(height));
        w.Move(C::Header, 0, 0, client, grown);
    }

    w.Show(C::AdvancedGroup, false);
    SelectTab(0);
    Validate();
    RefreshAll();
}

void YvConfigDialogImpl::SelectTab(int tab) {
    if (!m_window) {
        return;
    }
    m_window->SetSelectedTab(tab);
    for (const ConfigDialogControl& control : Vector<ConfigDialogControl>(m_window->GetControls())) {
        if (control.page == ConfigDialogPage::Display) {
            m_window->Show(control.id, tab == 0);
        } else if (control.page == ConfigDialogPage::Graphics) {
            m_window->Show(control.id, tab == 1);
        }
    }
}

void YvConfigDialogImpl::OnTabSelected(int tab) {
    if (m_window && m_record != nullptr) {
        SelectTab(tab);
    }
}

void YvConfigDialogImpl::OnCommand(int id) {
    if (!m_window || m_record == nullptr) {
        return;
    }
    ConfigDialogWindow& w = *m_window;
    const bool checked = w.IsChecked(id);
    switch (id) {
    case C::Ok:
        w.EndDialog(1);
        return;
    case C::Cancel:
        w.EndDialog(0);
        return;
    case C::Reset:
        Reset();
        return;
    case C::DirectX12:
        OnDirectX12Changed(checked);
        RefreshAll();
        return;
    case C::Fullscreen:
        OnFullscreenChanged(checked);
        RefreshAll();
        return;
    case C::ExclusiveFullscreen:
        OnExclusiveFullscreenChanged(checked);
        return;
    case C::Hdr:
        OnHdrChanged(checked);
        return;
    case C::Cas:
        OnCasChanged(checked);
        return;
    default:
        break;
    }
    for (const ConfigQualityBox& box : ConfigQualityBoxes) {
        if (box.id == id) {
            m_record->*box.field = checked;
            FillPresetCombo();
            return;
        }
    }
}

void YvConfigDialogImpl::OnListChanged(int id) {
    if (!m_window || m_record == nullptr) {
        return;
    }
    const int position = m_window->GetSelection(id);
    if (position < 0) {
        return;
    }
    switch (id) {
    case C::StereoList:
        OnStereoChanged(position);
        return;
    case C::MonitorList:
        OnMonitorChanged(static_cast<uint32_t>(position));
        return;
    case C::ResolutionList:
        OnResolutionChanged(position);
        return;
    case C::RefreshRateList:
        OnRefreshRateChanged(position);
        return;
    case C::DlssList:
        OnDlssChanged(position);
        return;
    case C::VSyncList:
        m_record->VSync = position != 0;
        m_record->ForceHalfRefreshRate = position == 2;
        return;
    case C::AntiAliasingList:
        OnAntiAliasingChanged(position);
        return;
    case C::PresetList:
        OnPresetChanged(position);
        return;
    case C::RayTracingList:
        m_record->RayTracing = static_cast<uint32_t>(position);
        RefreshAll();
        return;
    default:
        break;
    }
    for (const ConfigQualityList& list : ConfigQualityLists) {
        if (list.list == id) {
            m_record->*list.field = static_cast<uint32_t>(position);
            FillPresetCombo();
            return;
        }
    }
}

namespace {

// A scale as a whole percentage (plus an offset), truncated toward zero; 0 for what is not a positive
// number. A thousandth of a percent is added first: a percentage stored as percent x 0.01 in single
// precision often lies just below the whole number (0.4 is 0.39999998), and plain truncation would show and
// store one percent less on every refresh of the dialog.
int ConfigTruncatedPercent(float scale, float offset) {
    const float value = scale * 100.0f + offset + 0.001f;
    if (!(value > 0.0f)) {
        return 0;
    }
    return value >= 1.0e6f ? 1000000 : static_cast<int>(value);
}

} // namespace

void YvConfigDialogImpl::OnScroll(int id, int request, int position) {
    if (!m_window || m_record == nullptr) {
        return;
    }
    const bool up =
        request == ConfigSlider::LineUp || request == ConfigSlider::PageUp || request == ConfigSlider::Top;
    const bool down = request == ConfigSlider::LineDown || request == ConfigSlider::PageDown ||
                      request == ConfigSlider::Bottom;
    const bool thumb = request == ConfigSlider::ThumbPosition;
    // A slider reports positions within its range, 0 to 100.
    const int p = std::clamp(position, 0, 100);
    if (id == C::ResolutionScaleSlider) {
        const int current = static_cast<int>(std::min<uint32_t>(m_record->ResolutionModifier, 1000000u));
        if (up) {
            SetResolutionModifier(static_cast<uint32_t>(std::max(current - 50, 200)));
        } else if (down) {
            SetResolutionModifier(static_cast<uint32_t>(std::min(current + 50, 1000)));
        } else if (thumb) {
            SetResolutionModifier(static_cast<uint32_t>(200 + 8 * p));
        }
    } else if (id == C::HdrScaleSlider) {
        if (up) {
            SetHdrScale(static_cast<uint32_t>(ConfigTruncatedPercent(m_record->HDRScale, -5.0f)));
        } else if (down) {
            SetHdrScale(
                static_cast<uint32_t>(std::min(ConfigTruncatedPercent(m_record->HDRScale, 5.0f), 100)));
        } else if (thumb) {
            SetHdrScale(static_cast<uint32_t>(p));
        }
    }
}

void YvConfigDialogImpl::SetResolutionModifier(uint32_t value) {
    ConfigDialogWindow& w = *m_window;
    m_record->ResolutionModifier = value - value % 50;
    const int modifier = static_cast<int>(std::min<uint32_t>(m_record->ResolutionModifier, 1000000u));
    w.SetPosition(C::ResolutionScaleSlider, (modifier - 200) / 8);
    w.SetText(C::ResolutionScaleValue, ConfigFormat("%u%%", m_record->ResolutionModifier / 10));
    EnablePair(C::DlssList, C::DlssLabel, !m_record->CAS && HasDlssModes());
}

void YvConfigDialogImpl::SetHdrScale(uint32_t percent) {
    ConfigDialogWindow& w = *m_window;
    m_record->HDRScale = static_cast<float>(percent) * 0.01f;
    const int shown = ConfigTruncatedPercent(m_record->HDRScale, 0.0f);
    w.SetPosition(C::HdrScaleSlider, shown);
    w.SetText(C::HdrScaleValue, ConfigFormat("%u%%", static_cast<unsigned>(shown)));
}

void YvConfigDialogImpl::Reset() {
    MakeDefaultDisplaySettings(*m_record);
    if (IYvApp* app = GetApp()) {
        if (IYvRenderer* renderer = app->GetRenderer()) {
            renderer->GetFirstRunDisplaySettings(*m_record);
        }
    }
    RefreshAll();
}

void YvConfigDialogImpl::ShowPerformanceWarning() {
    const String text = Text("PCGraphicsSettings_PerformancePenaltyWarning", 2);
    ConfigWarningProcedure procedure(text);
    os::GetDialogPresenter().RunModal(ConfigWarningTemplate, procedure);
}

void YvConfigDialogImpl::RefreshAll() {
    ConfigDialogWindow& w = *m_window;
    DisplaySettings& r = *m_record;
    IYvApp* app = GetApp();
    const bool dx12Supported = app != nullptr && app->IsDirectX12Supported();
    const bool rayTracingSupported = app != nullptr && app->IsRayTracingSupported();

    // 1. Fullscreen.
    w.SetText(C::Fullscreen, Text("PCDisplaySettings_Fullscreen_launcher"));
    w.SetChecked(C::Fullscreen, r.Fullscreen);
    OnFullscreenChanged(r.Fullscreen);

    // 2. Exclusive fullscreen.
    w.SetText(C::ExclusiveFullscreen, Text("PCDisplaySettings_ExclusiveFullscreen_launcher"));
    w.SetChecked(C::ExclusiveFullscreen, r.IsExclusiveFullscreen());
    OnExclusiveFullscreenChanged(r.ExclusiveFullscreen);
    FillStereoCombo();

    // 3. Resolution scale.
    w.SetText(C::ResolutionScaleLabel, Text("PCDisplaySettings_ResolutionModifier_launcher"));
    SetResolutionModifier(r.ResolutionModifier);
    const bool scalable = !r.MultiMonitorEnabled && r.DLSS == 0;
    w.Enable(C::ResolutionScaleSlider, scalable);
    w.Enable(C::ResolutionScaleLabel, scalable);
    w.Enable(C::ResolutionScaleValue, scalable);

    // 4. Monitor, and through it resolution, refresh rate, DLSS and anti-aliasing.
    FillMonitorCombo();

    // 5. Vertical sync; half rate without vertical sync is cleared.
    const int vsync = !r.VSync ? 0 : r.ForceHalfRefreshRate ? 2 : 1;
    FillKeyCombo(C::VSyncLabel, C::VSyncList, "PCDisplaySettings_VSync_launcher", ConfigVSyncKeys,
                 ConfigVSyncKeyCount, vsync);
    r.VSync = vsync != 0;
    r.ForceHalfRefreshRate = vsync == 2;

    // 6. Direct3D 12.
    w.SetText(C::DirectX12, Text("PCDisplaySettings_DirectX12_launcher"));
    w.SetChecked(C::DirectX12, r.IsDX12Enabled() && dx12Supported);
    OnDirectX12Changed(r.EnableDX12);
    w.Enable(C::DirectX12, dx12Supported);

    // 7. DLSS.
    EnablePair(C::DlssList, C::DlssLabel, HasDlssModes());

    // 8. Sharpening.
    w.SetText(C::Cas, Text("PCDisplaySettings_CAS"));
    w.SetChecked(C::Cas, r.CAS);
    w.Enable(C::Cas, !IsDlssActive());

    // 9. HDR.
    w.SetText(C::Hdr, Text("PCDisplaySettings_HDR"));
    w.SetChecked(C::Hdr, r.HDR);
    w.SetText(C::HdrScaleLabel, Text("PCDisplaySettings_HDR_Scaling_launcher"));
    SetHdrScale(static_cast<uint32_t>(ConfigTruncatedPercent(r.HDRScale, 0.0f)));
    OnHdrChanged(r.HDR);
    const MonitorDesc* monitor = CurrentMonitor();
    EnableHdrControls(r.EnableDX12 && dx12Supported && monitor != nullptr && monitor->hdrSupported);

    // 10. Preset.
    FillPresetCombo();
    EnablePair(C::PresetList, C::PresetLabel, true);

    // 11 to 15. The quality lists and check boxes.
    for (const ConfigQualityList& list : ConfigQualityLists) {
        size_t count = list.count;
        if (list.list == C::AmbientOcclusionList && r.Stereoscopic3DMode != 0) {
            count = 2; // no HBAO+ in stereo
        }
        FillKeyCombo(list.label, list.list, list.labelKey, list.keys, count, static_cast<int>(r.*list.field));
        EnablePair(list.list, list.label, list.list != C::ShadowQualityList || r.RayTracing == 0);
    }
    FillKeyCombo(C::RayTracingLabel, C::RayTracingList, "PCGraphicsSettings_RTShadows_launcher",
                 ConfigRayTracingKeys, ConfigRayTracingKeyCount, static_cast<int>(r.RayTracing));
    EnablePair(C::RayTracingList, C::RayTracingLabel, r.EnableDX12 && rayTracingSupported);
    for (const ConfigQualityBox& box : ConfigQualityBoxes) {
        w.SetText(box.id, Text(box.textKey));
        w.SetChecked(box.id, r.*box.field);
        w.Enable(box.id, true);
    }
}

} // namespace yv
