#include "platform/launcher/ConfigDialogWindow.h"

#include <algorithm>

namespace yv {

namespace {

using Kind = ConfigControlKind;
using Page = ConfigDialogPage;
namespace C = ConfigControl;

// Template 205 in template order. The Graphics controls lie below the tab control here; opening the
// dialog moves them into it.
constexpr ConfigControlTemplate ConfigDialogControls[] = {
    {C::Ok, Kind::DefaultButton, "$OK", 288, 330, 50, 14, Page::Always},
    {C::Cancel, Kind::Button, "$CANCEL", 342, 330, 50, 14, Page::Always},
    {C::Header, Kind::Bitmap, "", 0, 0, 400, 31, Page::Always},
    {C::Tabs, Kind::TabControl, "", 6, 36, 390, 288, Page::Always},
    {C::Fullscreen, Kind::CheckBox, "$FULLSCREEN", 132, 55, 258, 10, Page::Display},
    {C::ExclusiveFullscreen, Kind::CheckBox, "$EXCLUSIVE_FULLSCREEN", 132, 69, 258, 10, Page::Display},
    {C::DirectX12, Kind::CheckBox, "$DIRECTX12", 132, 83, 258, 10, Page::Display},
    {C::Hdr, Kind::CheckBox, "$HDR", 132, 97, 258, 10, Page::Display},
    {C::HdrScaleSlider, Kind::Slider, "", 124, 115, 130, 24, Page::Display},
    {C::HdrScaleValue, Kind::Text, "", 262, 123, 120, 8, Page::Display},
    {C::HdrScaleLabel, Kind::Text, "$HDRSCALE", 12, 123, 120, 8, Page::Display},
    {C::StereoLabel, Kind::Text, "$STEREOSCOPIC", 12, 166, 120, 8, Page::Display},
    {C::StereoList, Kind::List, "", 132, 164, 150, 90, Page::Display},
    {C::MonitorLabel, Kind::Text, "$DISPLAY", 12, 184, 120, 8, Page::Display},
    {C::MonitorList, Kind::List, "", 132, 182, 150, 90, Page::Display},
    {C::ResolutionLabel, Kind::Text, "$RESOLUTION", 12, 202, 120, 8, Page::Display},
    {C::ResolutionList, Kind::List, "", 132, 200, 150, 90, Page::Display},
    {C::DlssLabel, Kind::Text, "$DLSS", 12, 220, 120, 8, Page::Display},
    {C::DlssList, Kind::List, "", 132, 218, 150, 90, Page::Display},
    {C::ResolutionScaleLabel, Kind::Text, "$RESOLUTIONMODIFIER", 12, 246, 120, 8, Page::Display},
    {C::ResolutionScaleSlider, Kind::Slider, "", 124, 238, 130, 24, Page::Display},
    {C::ResolutionScaleValue, Kind::Text, "", 262, 246, 29, 8, Page::Display},
    {C::Cas, Kind::CheckBox, "$CAS", 292, 246, 100, 10, Page::Display},
    {C::RefreshRateLabel, Kind::Text, "$REFRESH_RATE", 12, 270, 120, 8, Page::Display},
    {C::RefreshRateList, Kind::List, "", 132, 268, 150, 96, Page::Display},
    {C::VSyncLabel, Kind::Text, "$VSYNC", 12, 288, 120, 8, Page::Display},
    {C::VSyncList, Kind::List, "", 132, 286, 150, 84, Page::Display},
    {C::AntiAliasingLabel, Kind::Text, "$SSA", 12, 306, 120, 8, Page::Display},
    {C::AntiAliasingList, Kind::List, "", 132, 304, 150, 144, Page::Display},
    {C::AdvancedGroup, Kind::GroupBox, "Put Advanced options here", 6, 244, 390, 146, Page::None},
    {C::PresetLabel, Kind::Text, "$PRESET", 12, 244, 120, 8, Page::Graphics},
    {C::PresetList, Kind::List, "", 132, 242, 96, 120, Page::Graphics},
    {C::TextureQualityLabel, Kind::Text, "$TEXTUREQUALITY", 12, 270, 120, 8, Page::Graphics},
    {C::TextureQualityList, Kind::List, "", 132, 268, 96, 84, Page::Graphics},
    {C::TextureFilteringLabel, Kind::Text, "$ANISOTROPICFILTER", 12, 286, 120, 8, Page::Graphics},
    {C::TextureFilteringList, Kind::List, "", 132, 284, 96, 96, Page::Graphics},
    {C::ShadowQualityLabel, Kind::Text, "$SHADOWQUALITY", 12, 302, 120, 8, Page::Graphics},
    {C::ShadowQualityList, Kind::List, "", 132, 300, 96, 96, Page::Graphics},
    {C::RayTracingLabel, Kind::Text, "$RAYTRACING", 12, 318, 120, 8, Page::Graphics},
    {C::RayTracingList, Kind::List, "", 132, 316, 96, 96, Page::Graphics},
    {C::DepthOfFieldLabel, Kind::Text, "$DOF", 12, 334, 120, 8, Page::Graphics},
    {C::DepthOfFieldList, Kind::List, "", 132, 332, 96, 144, Page::Graphics},
    {C::LevelOfDetailLabel, Kind::Text, "$LODLEVEL", 12, 350, 120, 8, Page::Graphics},
    {C::LevelOfDetailList, Kind::List, "", 132, 348, 96, 144, Page::Graphics},
    {C::AmbientOcclusionLabel, Kind::Text, "$AMBIENTOCCLUSION", 12, 366, 120, 8, Page::Graphics},
    {C::AmbientOcclusionList, Kind::List, "", 132, 364, 96, 144, Page::Graphics},
    {C::HairLabel, Kind::Text, "$TRESSFX", 12, 382, 120, 8, Page::Graphics},
    {C::HairList, Kind::List, "", 132, 380, 96, 144, Page::Graphics},
    {C::ContactShadowsLabel, Kind::Text, "$SCREENSPACECONTACTSHADOWS", 12, 398, 120, 8, Page::Graphics},
    {C::ContactShadowsList, Kind::List, "", 132, 396, 96, 144, Page::Graphics},
    {C::MotionBlur, Kind::CheckBox, "$MOTIONBLUR", 240, 288, 150, 10, Page::Graphics},
    {C::Bloom, Kind::CheckBox, "$BLOOM", 240, 300, 150, 10, Page::Graphics},
    {C::ScreenSpaceReflections, Kind::CheckBox, "$SCREEN_SPACE_REFLECTIONS", 240, 324, 150, 10,
     Page::Graphics},
    {C::LensFlares, Kind::CheckBox, "$LENSFLARES", 240, 336, 138, 10, Page::Graphics},
    {C::ScreenEffects, Kind::CheckBox, "$SCREEN_EFFECTS", 240, 348, 138, 10, Page::Graphics},
    {C::Reset, Kind::Button, "$RESET", 6, 330, 90, 14, Page::Always},
    {C::VolumetricLighting, Kind::CheckBox, "$VOLUMETRICLIGHTING", 240, 361, 139, 10, Page::Graphics},
    {C::Tessellation, Kind::CheckBox, "$TESSELLATION", 240, 373, 139, 10, Page::Graphics},
};

constexpr ConfigDialogTemplate ConfigDialogTemplate205 = {"$DIALOG_CAPTION", 401, 458, ConfigDialogControls,
                                                          sizeof(ConfigDialogControls) /
                                                              sizeof(ConfigDialogControls[0])};

} // namespace

const ConfigDialogTemplate& GetConfigDialogTemplate() {
    return ConfigDialogTemplate205;
}

int ConfigDialogUnitsX(int units) {
    return units * 3 / 2;
}

int ConfigDialogUnitsY(int units) {
    return units * 13 / 8;
}

ConfigDialogWindow::ConfigDialogWindow(const ConfigDialogTemplate& dialog)
    : m_caption(dialog.caption), m_clientWidth(ConfigDialogUnitsX(dialog.width)),
      m_clientHeight(ConfigDialogUnitsY(dialog.height)) {
    m_controls.reserve(dialog.controlCount);
    for (size_t i = 0; i < dialog.controlCount; ++i) {
        const ConfigControlTemplate& t = dialog.controls[i];
        ConfigDialogControl control;
        control.id = t.id;
        control.kind = t.kind;
        control.page = t.page;
        control.text = t.text;
        control.left = ConfigDialogUnitsX(t.x);
        control.top = ConfigDialogUnitsY(t.y);
        control.width = ConfigDialogUnitsX(t.width);
        control.height = ConfigDialogUnitsY(t.height);
        m_controls.push_back(std::move(control));
    }
}

const ConfigDialogControl* ConfigDialogWindow::Find(int id) const {
    for (const ConfigDialogControl& control : m_controls) {
        if (control.id == id) {
            return &control;
        }
    }
    return nullptr;
}

ConfigDialogControl* ConfigDialogWindow::Find(int id) {
    return const_cast<ConfigDialogControl*>(static_cast<const ConfigDialogWindow*>(this)->Find(id));
}

void ConfigDialogWindow::SetText(int id, const String& text) {
    if (ConfigDialogControl* control = Find(id)) {
        control->text = text;
    }
}

void ConfigDialogWindow::Enable(int id, bool enabled) {
    if (ConfigDialogControl* control = Find(id)) {
        control->enabled = enabled;
    }
}

void ConfigDialogWindow::Show(int id, bool visible) {
    if (ConfigDialogControl* control = Find(id)) {
        control->visible = visible;
    }
}

void ConfigDialogWindow::SetChecked(int id, bool checked) {
    if (ConfigDialogControl* control = Find(id)) {
        control->checked = checked;
    }
}

bool ConfigDialogWindow::IsChecked(int id) const {
    const ConfigDialogControl* control = Find(id);
    return control != nullptr && control->checked;
}

void ConfigDialogWindow::SetEntries(int id, const Vector<String>& entries, int selection) {
    if (ConfigDialogControl* control = Find(id)) {
        control->entries = entries;
        control->selection =
            selection >= 0 && static_cast<size_t>(selection) < entries.size() ? selection : -1;
    }
}

int ConfigDialogWindow::GetSelection(int id) const {
    const ConfigDialogControl* control = Find(id);
    return control != nullptr ? control->selection : -1;
}

void ConfigDialogWindow::SetSelection(int id, int selection) {
    if (ConfigDialogControl* control = Find(id)) {
        const bool inside = selection >= 0 && static_cast<size_t>(selection) < control->entries.size();
        control->selection = inside ? selection : -1;
    }
}

void ConfigDialogWindow::SetPosition(int id, int position) {
    if (ConfigDialogControl* control = Find(id)) {
        control->position = std::clamp(position, 0, 100);
    }
}

int ConfigDialogWindow::GetPosition(int id) const {
    const ConfigDialogControl* control = Find(id);
    return control != nullptr ? control->position : 0;
}

void ConfigDialogWindow::SetPicture(int id, PictureHandle picture) {
    if (ConfigDialogControl* control = Find(id)) {
        control->picture = picture;
        // A picture control takes the size of its picture.
        if (control->kind == ConfigControlKind::Bitmap && picture != nullptr && picture->width > 0 &&
            picture->height > 0) {
            control->width = picture->width;
            control->height = picture->height;
        }
    }
}

void ConfigDialogWindow::Move(int id, int left, int top, int width, int height) {
    if (ConfigDialogControl* control = Find(id)) {
        control->left = left;
        control->top = top;
        control->width = width;
        control->height = height;
    }
}

void ConfigDialogWindow::EndDialog(int code) {
    m_ended = true;
    m_endCode = code;
}

} // namespace yv
