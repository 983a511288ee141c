// The options dialog's window as its procedure sees it: the controls of the dialog template (ids, kinds,
// texts, rectangles, the tab page each belongs to) with their current texts, visibility, enabled state,
// checks, list entries and selections, slider positions and pictures; the caption, the client size, the
// tab control's items and selection, and how the dialog ended.
//
// A plain value owned by the options dialog for one run; whoever shows it (the SDL view, or a test)
// reads it to draw and writes only what a user changes (check marks, selections, slider positions, the
// tab) before telling the dialog. Rectangles are client pixels: the template's dialog units scaled as the
// 8-point dialog font gives them (1.5 across, 1.625 down). Ids that name no control are ignored. Not
// thread-safe: the thread that runs the dialog owns it.
#pragma once

#include "platform/app/IYvResourceLoader.h"
#include "platform/app/YvAllocator.h"

#include <cstddef>
#include <cstdint>

namespace yv {

// The dialog's control ids.
namespace ConfigControl {
constexpr int Ok = 1;
constexpr int Cancel = 2;
constexpr int Header = 2126;
constexpr int Tabs = 2002;
constexpr int Fullscreen = 2004;
constexpr int ExclusiveFullscreen = 2007;
constexpr int DirectX12 = 104;
constexpr int Hdr = 2145;
constexpr int HdrScaleSlider = 2146;
constexpr int HdrScaleValue = 2148;
constexpr int HdrScaleLabel = 2147;
constexpr int StereoLabel = 107;
constexpr int StereoList = 103;
constexpr int MonitorLabel = 2040;
constexpr int MonitorList = 2039;
constexpr int ResolutionLabel = 2009;
constexpr int ResolutionList = 2008;
constexpr int DlssLabel = 108;
constexpr int DlssList = 2157;
constexpr int ResolutionScaleLabel = 2142;
constexpr int ResolutionScaleSlider = 2141;
constexpr int ResolutionScaleValue = 2143;
constexpr int Cas = 2158;
constexpr int RefreshRateLabel = 2011;
constexpr int RefreshRateList = 2010;
constexpr int VSyncLabel = 2006;
constexpr int VSyncList = 2005;
constexpr int AntiAliasingLabel = 2021;
constexpr int AntiAliasingList = 2020;
constexpr int AdvancedGroup = 2125;
constexpr int PresetLabel = 2014;
constexpr int PresetList = 2013;
constexpr int TextureQualityLabel = 2016;
constexpr int TextureQualityList = 2015;
constexpr int TextureFilteringLabel = 2026;
constexpr int TextureFilteringList = 2025;
constexpr int ShadowQualityLabel = 2018;
constexpr int ShadowQualityList = 2017;
constexpr int RayTracingLabel = 2156;
constexpr int RayTracingList = 2155;
constexpr int DepthOfFieldLabel = 102;
constexpr int DepthOfFieldList = 2012;
constexpr int LevelOfDetailLabel = 106;
constexpr int LevelOfDetailList = 105;
constexpr int AmbientOcclusionLabel = 2130;
constexpr int AmbientOcclusionList = 2022;
constexpr int HairLabel = 2136;
constexpr int HairList = 2135;
constexpr int ContactShadowsLabel = 2036;
constexpr int ContactShadowsList = 2035;
constexpr int MotionBlur = 2031;
constexpr int Bloom = 2027;
constexpr int ScreenSpaceReflections = 2134;
constexpr int LensFlares = 2129;
constexpr int ScreenEffects = 2131;
constexpr int Reset = 1001;
constexpr int VolumetricLighting = 2152;
constexpr int Tessellation = 2139;
} // namespace ConfigControl

enum class ConfigControlKind : uint8_t {
    DefaultButton,
    Button,
    Bitmap,
    TabControl,
    CheckBox,
    Slider, // range 0 to 100
    Text,
    List, // a drop-down list
    GroupBox,
};

// The tab page a control is shown on; Always lies outside the tab control, None is never shown.
enum class ConfigDialogPage : uint8_t { Always, Display, Graphics, None };

struct ConfigControlTemplate {
    int id;
    ConfigControlKind kind;
    const char* text;
    int x, y, width, height; // dialog units
    ConfigDialogPage page;
};

struct ConfigDialogTemplate {
    const char* caption;
    int width, height; // dialog units
    const ConfigControlTemplate* controls;
    size_t controlCount;
};

// The options dialog's template, its controls in template order.
const ConfigDialogTemplate& GetConfigDialogTemplate();

// Dialog units to client pixels.
int ConfigDialogUnitsX(int units);
int ConfigDialogUnitsY(int units);

// Slider requests, as a slider reports a user's action.
namespace ConfigSlider {
constexpr int LineUp = 0;
constexpr int LineDown = 1;
constexpr int PageUp = 2;
constexpr int PageDown = 3;
constexpr int ThumbPosition = 4;
constexpr int ThumbTrack = 5;
constexpr int Top = 6;
constexpr int Bottom = 7;
constexpr int EndTrack = 8;
} // namespace ConfigSlider

struct ConfigDialogControl {
    int id = 0;
    ConfigControlKind kind = ConfigControlKind::Text;
    ConfigDialogPage page = ConfigDialogPage::Always;
    String text;
    int left = 0; // client pixels
    int top = 0;
    int width = 0;
    int height = 0;
    bool visible = true;
    bool enabled = true;
    bool checked = false;
    Vector<String> entries;          // lists
    int selection = -1;              // lists: -1 for none
    int position = 0;                // sliders
    PictureHandle picture = nullptr; // not owned
};

class ConfigDialogWindow {
public:
    // The controls of the template at their template places, texts as in the template.
    explicit ConfigDialogWindow(const ConfigDialogTemplate& dialog);

    const String& GetCaption() const { return m_caption; }
    void SetCaption(const String& text) { m_caption = text; }
    int GetClientWidth() const { return m_clientWidth; }
    int GetClientHeight() const { return m_clientHeight; }
    void SetClientHeight(int height) { m_clientHeight = height; }

    const Vector<ConfigDialogControl>& GetControls() const { return m_controls; }
    // Null when no control has the id.
    const ConfigDialogControl* Find(int id) const;
    ConfigDialogControl* Find(int id);

    void SetText(int id, const String& text);
    void Enable(int id, bool enabled);
    void Show(int id, bool visible);
    void SetChecked(int id, bool checked);
    bool IsChecked(int id) const;
    // Empties a list and adds the entries; the selection is the entry at that position, none when the
    // position is outside the list.
    void SetEntries(int id, const Vector<String>& entries, int selection);
    // -1 when the list has no selection (or no such list).
    int GetSelection(int id) const;
    void SetSelection(int id, int selection);
    void SetPosition(int id, int position); // kept within 0 to 100
    int GetPosition(int id) const;
    // A picture control (Bitmap) takes the picture's size; null leaves it without a picture.
    void SetPicture(int id, PictureHandle picture);
    void Move(int id, int left, int top, int width, int height);

    // The tab control's items and its selected item.
    void ClearTabs() { m_tabs.clear(); }
    void AddTab(const String& text) { m_tabs.push_back(text); }
    const Vector<String>& GetTabs() const { return m_tabs; }
    int GetSelectedTab() const { return m_selectedTab; }
    void SetSelectedTab(int tab) { m_selectedTab = tab; }

    // Ends the dialog with a code: the loop running it stops once the current message is handled.
    void EndDialog(int code);
    bool IsEnded() const { return m_ended; }
    int GetEndCode() const { return m_endCode; }

private:
    String m_caption;
    int m_clientWidth;
    int m_clientHeight;
    Vector<ConfigDialogControl> m_controls;
    Vector<String> m_tabs;
    int m_selectedTab = 0;
    bool m_ended = false;
    int m_endCode = 0;
};

} // namespace yv
