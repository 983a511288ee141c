// The one implementation of yv::IYvConfigDialog: the options dialog's logic over the controls of its window
// (ConfigDialogWindow), shown by a replaceable runner (ConfigDialogRunner; SDL and Dear ImGui unless one is
// installed).
//
// Every change is written into the edited copy at once; changes that can make other values invalid pass
// the copy through the application's ValidateDisplaySettings, quality changes refresh the preset list
// through the settings component's preset finder. Texts are localization keys resolved by the
// localization service ("?" and the key without one). Display choices come from the application object
// and the monitor service's records, upscaling support from the DLSS service; each service is optional
// (a missing one answers "nothing", "unsupported" or "no change"). The SMAA 4x warning is a message box
// shown through the process's dialog presenter (platform/os/Dialogs.h). Nothing is logged here;
// validation logs its corrections.
//
// The record pointer and the window exist only while ShowDialog runs; the message entry points below are
// for the runner and do nothing outside a run. One dialog at a time: ShowDialog while one is open answers
// false at once. Runs entirely on the calling thread; no locks.
#pragma once

#include "platform/app/IYvResourceLoader.h"
#include "platform/graphics/MonitorDesc.h"
#include "platform/launcher/ConfigDialogWindow.h"
#include "platform/launcher/IYvConfigDialog.h"

#include <optional>

namespace yv {

class ConfigDialogRunner;

class YvConfigDialogImpl : public IYvConfigDialog {
public:
    explicit YvConfigDialogImpl(IYvResourceLoader* resourceLoader);
    ~YvConfigDialogImpl() override;
    YvConfigDialogImpl(const YvConfigDialogImpl&) = delete;
    YvConfigDialogImpl& operator=(const YvConfigDialogImpl&) = delete;

    bool ShowDialog(DisplaySettings& record, void* owner) override;

    // The runner that shows the dialog (not owned); null restores the SDL one.
    void SetRunner(ConfigDialogRunner* runner) { m_runner = runner; }

    // While a dialog runs: its window and the copy being edited; null otherwise.
    ConfigDialogWindow* GetWindow() { return m_window ? &*m_window : nullptr; }
    const DisplaySettings* GetRecord() const { return m_record; }
    // The stereoscopic list's values, in list order.
    const Vector<uint32_t>& GetStereoValues() const { return m_stereoValues; }

    // The window's messages. InitDialog: the window was created. OnTabSelected: the tab control's
    // selection changed to that tab. OnCommand: a button was pressed (check boxes have toggled their check
    // mark already). OnListChanged: a list's selection changed (read from the window). OnScroll: a slider
    // request (ConfigSlider), with the thumb position for ThumbPosition and ThumbTrack.
    void InitDialog();
    void OnTabSelected(int tab);
    void OnCommand(int id);
    void OnListChanged(int id);
    void OnScroll(int id, int request, int position);

    // The message box's template id for the anti-aliasing performance warning.
    static constexpr int WarningBoxId = 0;

private:
    bool RunDialog();
    void SelectTab(int tab);
    void RefreshAll();
    void Validate();
    String Text(const char* key, int category = 0) const;
    void FillCombo(int label, int list, const char* labelKey, const Vector<String>& entries, int selection);
    void FillKeyCombo(int label, int list, const char* labelKey, const char* const* keys, size_t count,
                      int selection);
    void EnablePair(int list, int label, bool enabled);

    // The current monitor's record (null without a monitor service) and what it offers.
    const MonitorDesc* CurrentMonitor() const;
    bool IsDlssActive() const;
    bool StereoModeFlag() const;
    bool HasDlssModes() const;
    Vector<uint32_t> RefreshRates() const;
    Vector<DisplayMode> ResolutionModes() const;

    void FillStereoCombo();
    void OnStereoChanged(int position);
    void FillAmbientOcclusionCombo();
    void FillMonitorCombo();
    void OnMonitorChanged(uint32_t index);
    void FillResolutionCombo();
    void OnResolutionChanged(int position);
    void FillRefreshRateCombo();
    void OnRefreshRateChanged(int position);
    void FillDlssCombo();
    void OnDlssChanged(int position);
    void FillAntiAliasingCombo();
    void OnAntiAliasingChanged(int position);
    void FillPresetCombo();
    void OnPresetChanged(int position);
    void OnFullscreenChanged(bool on);
    void OnExclusiveFullscreenChanged(bool on);
    void OnDirectX12Changed(bool on);
    void OnHdrChanged(bool on);
    void EnableHdrControls(bool enable);
    void OnCasChanged(bool on);
    void SetResolutionModifier(uint32_t value);
    void SetHdrScale(uint32_t percent);
    void Reset();
    void ShowPerformanceWarning();

    Vector<uint32_t> m_stereoValues;
    IYvResourceLoader* m_resourceLoader;
    DisplaySettings* m_record = nullptr;
    std::optional<ConfigDialogWindow> m_window;
    void* m_owner = nullptr;
    PictureHandle m_headerBitmap = nullptr;
    ConfigDialogRunner* m_runner = nullptr;
};

} // namespace yv
