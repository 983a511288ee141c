#include "platform/launcher/YvConfigDialogImpl.h"

#include "platform/app/IYvRenderer.h"
#include "platform/launcher/tests/ConfigDialogTestSupport.h"
#include "testing/NullRenderer.h"
#include "testing/ScriptedDialogs.h"

#include <algorithm>
#include <cmath>

namespace yv {
namespace {

using namespace config_test;
namespace C = ConfigControl;
using Script = ScriptedRunner::Script;

class YvConfigDialogImplTest : public ConfigDialogFixture {};

TEST_F(YvConfigDialogImplTest, ShowDialogAnswers) {
    // Confirmed without a change: the record this machine keeps comes back as it was.
    DisplaySettings record = m_record;
    EXPECT_TRUE(Run(record, [](YvConfigDialogImpl&, ConfigDialogWindow&) {}));
    EXPECT_TRUE(ChangedFields(record, m_record).empty());
    EXPECT_EQ(m_runner.runs, 1);
    EXPECT_EQ(m_resources.requested, std::vector<std::string>{"Config_Bitmap_Header"});

    // Cancelled after many changes: exactly as it was.
    const Script many = [](YvConfigDialogImpl& dialog, ConfigDialogWindow& window) {
        Toggle(dialog, window, C::Fullscreen);
        Toggle(dialog, window, C::Bloom);
        Pick(dialog, window, C::TextureQualityList, 0);
        Pick(dialog, window, C::PresetList, 0);
        Pick(dialog, window, C::MonitorList, 1);
        dialog.OnScroll(C::ResolutionScaleSlider, ConfigSlider::ThumbPosition, 0);
        dialog.OnCommand(C::Reset);
        EXPECT_NE(*dialog.GetRecord(), DisplaySettings());
    };
    record.WindowMaximized = true;
    const DisplaySettings before = record;
    EXPECT_FALSE(Run(record, many, C::Cancel));
    EXPECT_TRUE(record == before);
    EXPECT_TRUE(ChangedFields(record, before).empty());

    // One dialog at a time: asking for a second while one is open is answered at once, unconfirmed.
    EXPECT_TRUE(Run(record, [this](YvConfigDialogImpl& dialog, ConfigDialogWindow&) {
        DisplaySettings other = m_record;
        EXPECT_FALSE(dialog.ShowDialog(other, nullptr));
        EXPECT_TRUE(other == m_record);
        EXPECT_NE(dialog.GetWindow(), nullptr);
    }));

    // Nothing to edit outside a run; the messages are ignored.
    m_dialog.OnCommand(C::Ok);
    m_dialog.OnListChanged(C::TextureQualityList);
    EXPECT_EQ(m_dialog.GetWindow(), nullptr);
    EXPECT_EQ(m_dialog.GetRecord(), nullptr);

    // Without a header picture the dialog works as usual.
    m_resources.available = false;
    EXPECT_TRUE(Run(record, [](YvConfigDialogImpl&, ConfigDialogWindow& window) {
        EXPECT_EQ(window.Find(C::Header)->picture, nullptr);
    }));
    EXPECT_TRUE(record == before);

    // A window that cannot be created counts as confirmed, with the record unchanged.
    m_runner.script = nullptr;
    EXPECT_TRUE(m_dialog.ShowDialog(record, this));
    EXPECT_TRUE(record == before);
    EXPECT_EQ(m_runner.owners.back(), this);

    // The benchmark can skip the dialog: nothing is shown, the record is unchanged.
    m_benchmark.SetSkipConfigDialog(true);
    const int runs = m_runner.runs;
    EXPECT_TRUE(Run(record, many));
    EXPECT_EQ(m_runner.runs, runs);
    EXPECT_TRUE(record == before);
}

TEST_F(YvConfigDialogImplTest, ConfirmedHdrScaleIsAWholePercentage) {
    DisplaySettings record = m_record;
    record.HDRScale = 0.567f;
    EXPECT_TRUE(Run(record, [](YvConfigDialogImpl&, ConfigDialogWindow&) {}));
    EXPECT_EQ(ChangedFields(record, m_record), std::vector<std::string>{"HDRScale"});
    EXPECT_FLOAT_EQ(record.HDRScale, 0.56f);
}

TEST_F(YvConfigDialogImplTest, OpeningLaysOutTheWindowAndTheTabsSwitchPages) {
    m_texts.texts = {{"Launcher_Options_Title", "Options"},   {"Launcher_Options_Ok", "OK"},
                     {"Launcher_Options_Cancel", "Cancel"},   {"Launcher_Options_Reset", "Reset"},
                     {"SettingsCategory_Display", "Display"}, {"SettingsCategory_Graphics", "Graphics"}};
    m_resources.width = 300;
    m_resources.height = 25;
    DisplaySettings record = m_record;
    Run(record, [](YvConfigDialogImpl& dialog, ConfigDialogWindow& window) {
        EXPECT_EQ(window.GetCaption(), "Options");
        EXPECT_EQ(window.Find(C::Ok)->text, "OK");
        EXPECT_EQ(window.Find(C::Cancel)->text, "Cancel");
        EXPECT_EQ(window.Find(C::Reset)->text, "Reset");
        EXPECT_EQ(window.GetTabs(), (Vector<String>{"Display", "Graphics"}));
        // A key without a text shows "?" and the key.
        EXPECT_EQ(window.Find(C::TextureQualityLabel)->text, "?PCGraphicsSettings_TextureQuality_launcher");

        // The preset list lines up with the Fullscreen check box; every Graphics control moved with it.
        const int shift = ConfigDialogUnitsY(55) - ConfigDialogUnitsY(242);
        EXPECT_EQ(window.Find(C::PresetList)->top, window.Find(C::Fullscreen)->top);
        EXPECT_EQ(window.Find(C::Tessellation)->top, ConfigDialogUnitsY(373) + shift);
        EXPECT_EQ(window.Find(C::Tessellation)->left, ConfigDialogUnitsX(240));
        EXPECT_EQ(window.Find(C::MonitorList)->top, ConfigDialogUnitsY(182)); // Display stays
        // The window ends 10 pixels below Cancel; the header picture spans it and grows in proportion
        // (300 by 25 scaled by 601 / 300: 25 + 25.08 high).
        EXPECT_EQ(window.GetClientHeight(), ConfigDialogUnitsY(330) + ConfigDialogUnitsY(14) + 10);
        const ConfigDialogControl& header = *window.Find(C::Header);
        EXPECT_EQ(window.GetClientWidth(), 601);
        EXPECT_EQ(header.left, 0);
        EXPECT_EQ(header.top, 0);
        EXPECT_EQ(header.width, 601);
        EXPECT_EQ(header.height, 50);
        ASSERT_NE(header.picture, nullptr);
        EXPECT_EQ(header.picture->width, 300);

        const auto shown = [&window](ConfigDialogPage page) {
            int visible = 0;
            for (const ConfigDialogControl& control : window.GetControls()) {
                visible += control.page == page && control.visible ? 1 : 0;
            }
            return visible;
        };
        EXPECT_FALSE(window.Find(C::AdvancedGroup)->visible);
        EXPECT_EQ(window.GetSelectedTab(), 0);
        EXPECT_EQ(shown(ConfigDialogPage::Display), 25);
        EXPECT_EQ(shown(ConfigDialogPage::Graphics), 0);
        dialog.OnTabSelected(1);
        EXPECT_EQ(shown(ConfigDialogPage::Display), 0);
        EXPECT_EQ(shown(ConfigDialogPage::Graphics), 27);
        EXPECT_TRUE(window.Find(C::Ok)->visible);
        EXPECT_FALSE(window.Find(C::AdvancedGroup)->visible);
    });
    for (const auto& [category, key] : m_texts.asked) {
        EXPECT_EQ(category, 0) << key;
    }
}

TEST_F(YvConfigDialogImplTest, ConfirmWritesExactlyWhatTheControlChanges) {
    struct Case {
        const char* name;
        Script script;
        std::vector<std::string> changed;
    };
    const auto toggle = [](int id) {
        return [id](YvConfigDialogImpl& dialog, ConfigDialogWindow& window) { Toggle(dialog, window, id); };
    };
    const auto pick = [](int id, int position) {
        return [id, position](YvConfigDialogImpl& dialog, ConfigDialogWindow& window) {
            Pick(dialog, window, id, position);
        };
    };
    const Case cases[] = {
        {"bloom", toggle(C::Bloom), {"Bloom"}},
        {"motion blur", toggle(C::MotionBlur), {"MotionBlur"}},
        {"lens flares", toggle(C::LensFlares), {"LensFlares"}},
        {"screen effects", toggle(C::ScreenEffects), {"ScreenEffects"}},
        {"reflections", toggle(C::ScreenSpaceReflections), {"ScreenSpaceReflections"}},
        {"tessellation", toggle(C::Tessellation), {"Tessellation"}},
        {"volumetric", toggle(C::VolumetricLighting), {"VolumetricLighting"}},
        {"fullscreen", toggle(C::Fullscreen), {"Fullscreen"}},
        {"exclusive", toggle(C::ExclusiveFullscreen), {"ExclusiveFullscreen"}},
        {"dx12", toggle(C::DirectX12), {"EnableDX12"}},
        {"texture quality", pick(C::TextureQualityList, 0), {"TextureQuality"}},
        {"filtering", pick(C::TextureFilteringList, 4), {"TextureFiltering"}},
        {"shadows", pick(C::ShadowQualityList, 0), {"ShadowQuality"}},
        {"depth of field", pick(C::DepthOfFieldList, 2), {"DOFQuality"}},
        {"detail", pick(C::LevelOfDetailList, 0), {"LevelOfDetail"}},
        {"ambient occlusion", pick(C::AmbientOcclusionList, 2), {"AmbientOcclusionQuality"}},
        {"contact shadows", pick(C::ContactShadowsList, 2), {"ScreenSpaceContactShadows"}},
        {"hair", pick(C::HairList, 0), {"TressFX"}},
        {"anti-aliasing", pick(C::AntiAliasingList, 1), {"AA", "AAPrevious"}},
        {"vsync half", pick(C::VSyncList, 2), {"ForceHalfRefreshRate", "VSync"}},
        {"refresh rate", pick(C::RefreshRateList, 1), {"RefreshRate"}},
        {"resolution", pick(C::ResolutionList, 0), {"FullscreenWidth", "FullscreenHeight"}},
        {"monitor", pick(C::MonitorList, 1), {"Monitor"}},
        {"resolution scale",
         [](YvConfigDialogImpl& dialog, ConfigDialogWindow&) {
             dialog.OnScroll(C::ResolutionScaleSlider, ConfigSlider::LineUp, 0);
         },
         {"ResolutionModifier"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DisplaySettings confirmed = Confirmed(m_record, c.script);
        EXPECT_EQ(ChangedFields(m_record, confirmed), c.changed);
    }
}

TEST_F(YvConfigDialogImplTest, EnableRules) {
    struct Case {
        const char* name;
        std::function<void(DisplaySettings&)> setup;
        bool dx12, rayTracing, nvidiaDlss;
        std::vector<std::pair<int, bool>> enabled;
    };
    const Case cases[] = {
        {"windowed",
         [](DisplaySettings& r) { r.Fullscreen = false; },
         true,
         false,
         false,
         {{C::ExclusiveFullscreen, false},
          {C::ResolutionList, false},
          {C::RefreshRateList, false},
          {C::StereoList, true},
          {C::DirectX12, true},
          {C::Hdr, false},
          {C::DlssList, true},
          {C::AntiAliasingList, true},
          {C::ResolutionScaleSlider, true}}},
        {"exclusive without Direct3D 12",
         [](DisplaySettings& r) { r.ExclusiveFullscreen = true; },
         false,
         false,
         false,
         {{C::ExclusiveFullscreen, true},
          {C::ResolutionList, true},
          {C::RefreshRateList, true},
          {C::RefreshRateLabel, true},
          {C::StereoList, true},
          {C::DirectX12, false},
          {C::RayTracingList, false},
          {C::ShadowQualityList, true}}},
        {"borderless, no ray tracing support",
         [](DisplaySettings&) {},
         true,
         false,
         false,
         {{C::RefreshRateList, false}, {C::StereoList, true}, {C::RayTracingList, false}}},
        {"ray-traced shadows",
         [](DisplaySettings& r) { r.RayTracing = 2; },
         true,
         true,
         false,
         {{C::RayTracingList, true}, {C::ShadowQualityList, false}, {C::ShadowQualityLabel, false}}},
        {"HDR monitor, HDR on",
         [](DisplaySettings& r) {
             r.Monitor = 1;
             r.HDR = true;
         },
         true,
         false,
         false,
         {{C::Hdr, true}, {C::HdrScaleSlider, true}, {C::HdrScaleValue, true}, {C::HdrScaleLabel, true}}},
        {"HDR monitor, HDR off",
         [](DisplaySettings& r) { r.Monitor = 1; },
         true,
         false,
         false,
         {{C::Hdr, true}, {C::HdrScaleSlider, false}, {C::HdrScaleLabel, false}}},
        {"DLSS active",
         [](DisplaySettings& r) { r.DLSS = 3; },
         true,
         false,
         true,
         {{C::DlssList, true},
          {C::AntiAliasingList, false},
          {C::AntiAliasingLabel, false},
          {C::Cas, false},
          {C::ResolutionScaleSlider, false},
          {C::ResolutionScaleValue, false}}},
        {"no DLSS mode of the size",
         [](DisplaySettings& r) { r.FullscreenWidth = 2560, r.FullscreenHeight = 1440; },
         true,
         false,
         true,
         {{C::DlssList, false}, {C::DlssLabel, false}}},
        {"spanned mode",
         [](DisplaySettings& r) {
             r.Monitor = 1;
             r.FullscreenWidth = 5760;
         },
         true,
         false,
         false,
         {{C::ResolutionScaleSlider, false}, {C::ResolutionScaleLabel, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_d3d.dx12 = c.dx12;
        m_d3d.rayTracing = c.rayTracing;
        m_dxgi.vendor = c.nvidiaDlss ? GpuVendor::Nvidia : GpuVendor::Amd;
        m_dlss.supported = c.nvidiaDlss;
        DisplaySettings record = m_record;
        c.setup(record);
        Run(record, [&c](YvConfigDialogImpl&, ConfigDialogWindow& window) {
            for (const auto& [id, enabled] : c.enabled) {
                EXPECT_EQ(Enabled(window, id), enabled) << id;
            }
            if (!c.dx12) {
                EXPECT_FALSE(window.IsChecked(C::DirectX12));
            }
        });
    }
}

TEST_F(YvConfigDialogImplTest, StereoListOffersWhatTheWindowModeAllows) {
    m_texts.texts = {{"PCDisplaySettings_Off", "Off"},
                     {"PCDisplaySettings_Stereoscopic_SideBySide", "Side by side"},
                     {"PCGraphicsSettings_On", "On"}};
    struct Case {
        const char* name;
        bool fullscreen, exclusive, dx12;
        uint32_t monitor;
        std::vector<std::string> entries;
    };
    const Case cases[] = {
        {"windowed, Direct3D 12", false, false, true, 1, {"Off", "On"}},
        {"borderless, Direct3D 12", true, false, true, 1, {"Off", "Side by side", "On"}},
        {"exclusive, Direct3D 12", true, true, true, 1, {"Off", "Side by side"}},
        {"exclusive, Direct3D 11, stereo monitor", true, true, false, 1, {"Off", "Side by side", "On"}},
        {"exclusive, Direct3D 11, plain monitor", true, true, false, 0, {"Off", "Side by side"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_d3d.dx12 = c.dx12;
        DisplaySettings record = m_record;
        record.Fullscreen = c.fullscreen;
        record.ExclusiveFullscreen = c.exclusive;
        record.Monitor = c.monitor;
        record.Stereoscopic3DMode = 2;
        record.VSync = true;
        const bool offered = c.entries.back() == "On";
        Run(record, [&c, offered](YvConfigDialogImpl& dialog, ConfigDialogWindow& window) {
            EXPECT_EQ(Entries(window, C::StereoList), c.entries);
            const int selected = window.GetSelection(C::StereoList);
            ASSERT_GE(selected, 0);
            EXPECT_EQ(dialog.GetStereoValues()[static_cast<size_t>(selected)], offered ? 2u : 0u);
            // No HBAO+ while stereoscopic 3D is on.
            EXPECT_EQ(Entries(window, C::AmbientOcclusionList).size(), offered ? 2u : 3u);
        });
        EXPECT_EQ(record.Stereoscopic3DMode, offered ? 2u : 0u);
    }

    // A position outside the list turns stereoscopic 3D off.
    DisplaySettings record = m_record;
    record.Monitor = 1;
    record.Stereoscopic3DMode = 2;
    record.VSync = true;
    m_d3d.dx12 = true;
    EXPECT_TRUE(Run(record, [](YvConfigDialogImpl& dialog, ConfigDialogWindow& window) {
        ASSERT_NE(window.Find(C::StereoList), nullptr);
        window.Find(C::StereoList)->selection = 7;
        dialog.OnListChanged(C::StereoList);
        EXPECT_EQ(Entries(window, C::AmbientOcclusionList).size(), 3u);
    }));
    EXPECT_EQ(record.Stereoscopic3DMode, 0u);
}

TEST_F(YvConfigDialogImplTest, SlidersStepWithinTheirRanges) {
    struct Case {
        int slider;
        uint32_t start; // thousandths or percent
        int request, position;
        uint32_t value; // after the request
        int thumb;
        const char* text;
    };
    const Case cases[] = {
        {C::ResolutionScaleSlider, 250, ConfigSlider::LineUp, 0, 200, 0, "20%"},
        {C::ResolutionScaleSlider, 200, ConfigSlider::PageUp, 0, 200, 0, "20%"},
        {C::ResolutionScaleSlider, 600, ConfigSlider::Top, 0, 550, 43, "55%"},
        {C::ResolutionScaleSlider, 950, ConfigSlider::LineDown, 0, 1000, 100, "100%"},
        {C::ResolutionScaleSlider, 1000, ConfigSlider::Bottom, 0, 1000, 100, "100%"},
        {C::ResolutionScaleSlider, 1000, ConfigSlider::ThumbPosition, 7, 250, 6, "25%"},
        {C::ResolutionScaleSlider, 1000, ConfigSlider::ThumbTrack, 7, 1000, 100, "100%"},
        {C::ResolutionScaleSlider, 1000, ConfigSlider::EndTrack, 7, 1000, 100, "100%"},
        {C::HdrScaleSlider, 0, ConfigSlider::LineUp, 0, 0, 0, "0%"},
        {C::HdrScaleSlider, 100, ConfigSlider::LineDown, 0, 100, 100, "100%"},
        {C::HdrScaleSlider, 35, ConfigSlider::PageDown, 0, 40, 40, "40%"},
        {C::HdrScaleSlider, 35, ConfigSlider::Top, 0, 30, 30, "30%"},
        {C::HdrScaleSlider, 35, ConfigSlider::ThumbPosition, 55, 55, 55, "55%"},
        {C::HdrScaleSlider, 35, ConfigSlider::ThumbTrack, 55, 35, 35, "35%"},
        // 0.6 in single precision lies just below 0.6: still 60%, not 59%.
        {C::HdrScaleSlider, 60, ConfigSlider::EndTrack, 0, 60, 60, "60%"},
        {C::HdrScaleSlider, 55, ConfigSlider::LineDown, 0, 60, 60, "60%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.slider << " from " << c.start << " request " << c.request);
        DisplaySettings record = m_record;
        const bool resolution = c.slider == C::ResolutionScaleSlider;
        if (resolution) {
            record.ResolutionModifier = c.start;
        } else {
            record.HDRScale = static_cast<float>(c.start) * 0.01f;
        }
        Run(record, [&c, resolution](YvConfigDialogImpl& dialog, ConfigDialogWindow& window) {
            dialog.OnScroll(c.slider, c.request, c.position);
            const DisplaySettings& r = *dialog.GetRecord();
            const uint32_t value =
                resolution ? r.ResolutionModifier : static_cast<uint32_t>(std::lround(r.HDRScale * 100.0f));
            EXPECT_EQ(value, c.value);
            EXPECT_EQ(window.GetPosition(c.slider), c.thumb);
            EXPECT_EQ(window.Find(resolution ? C::ResolutionScaleValue : C::HdrScaleValue)->text, c.text);
        });
    }
}

TEST_F(YvConfigDialogImplTest, DlssKeepsTheAntiAliasingModeAndRestoresIt) {
    m_dxgi.vendor = GpuVendor::Nvidia;
    m_dlss.supported = true;
    m_texts.texts = {{"PCGraphicsSettings_DLSS", "DLSS"}};
    DisplaySettings record = m_record;
    record.AA = 3;
    record.AAPrevious = 3;
    EXPECT_TRUE(Run(record, [](YvConfigDialogImpl& dialog, ConfigDialogWindow& window) {
        const DisplaySettings& r = *dialog.GetRecord();
        Pick(dialog, window, C::DlssList, 2);
        EXPECT_EQ(r.DLSS, 2u);
        EXPECT_EQ(r.DLSSPrevious, 0u);
        EXPECT_EQ(r.AAPrevious, 3u);
        EXPECT_EQ(Entries(window, C::AntiAliasingList), std::vector<std::string>{"DLSS"});
        EXPECT_EQ(window.GetSelection(C::AntiAliasingList), 0);
        EXPECT_FALSE(Enabled(window, C::AntiAliasingList));
        EXPECT_FALSE(Enabled(window, C::Cas));
        EXPECT_FALSE(Enabled(window, C::ResolutionScaleSlider));

        Pick(dialog, window, C::DlssList, 0);
        EXPECT_EQ(r.DLSS, 0u);
        EXPECT_EQ(r.DLSSPrevious, 2u);
        EXPECT_EQ(r.AA, 3u);
        EXPECT_EQ(Entries(window, C::AntiAliasingList).size(), 5u);
        EXPECT_EQ(window.GetSelection(C::AntiAliasingList), 3);
        EXPECT_TRUE(Enabled(window, C::AntiAliasingList));
        EXPECT_TRUE(Enabled(window, C::Cas));
    }));
    EXPECT_EQ(record.AA, 3u);
    EXPECT_EQ(record.DLSS, 0u);

    // A kept mode outside 1 to 4 comes back as off.
    record.AAPrevious = 0;
    EXPECT_TRUE(Run(record, [](YvConfigDialogImpl& dialog, ConfigDialogWindow& window) {
        Pick(dialog, window, C::DlssList, 4);
        window.Find(C::AntiAliasingList)->selection = -1; // a list without a selection changes nothing
        dialog.OnListChanged(C::AntiAliasingList);
        EXPECT_EQ(dialog.GetRecord()->AAPrevious, 3u);
    }));
}

TEST_F(YvConfigDialogImplTest, OnlySmaaFourTimesWarnsOfItsCost) {
    ash::testing::ScriptedDialogPresenter presenter;
    presenter.Script({ash::testing::ScriptedDialogPresenter::Command(os::DialogCommandOk)});
    os::SetDialogPresenter(&presenter);
    m_texts.texts = {{"PCGraphicsSettings_PerformancePenaltyWarning", "Costly"}};
    DisplaySettings record = m_record;
    Run(record, [&presenter](YvConfigDialogImpl& dialog, ConfigDialogWindow& window) {
        for (int position : {0, 1, 2, 3}) {
            Pick(dialog, window, C::AntiAliasingList, position);
        }
        EXPECT_EQ(presenter.Runs(), 0);
        Pick(dialog, window, C::AntiAliasingList, 4);
        EXPECT_EQ(presenter.Runs(), 1);
        EXPECT_EQ(dialog.GetRecord()->AA, 4u);
        EXPECT_EQ(dialog.GetRecord()->AAPrevious, 4u);
    });
    os::SetDialogPresenter(nullptr);
    EXPECT_EQ(presenter.LastTemplateId(), YvConfigDialogImpl::WarningBoxId);
    ASSERT_NE(presenter.LastState(), nullptr);
    EXPECT_EQ(presenter.LastState()->Caption(), "");
    bool text = false;
    for (const os::DialogState::Control& control : presenter.LastState()->Controls()) {
        text = text || control.text == "Costly";
        if (control.control.kind == os::DialogControlKind::Icon) {
            ASSERT_NE(control.icon, nullptr);
            EXPECT_EQ(control.icon->standardId, os::StandardWarningIcon);
        }
    }
    EXPECT_TRUE(text);
    const std::pair<int, std::string> warning{2, "PCGraphicsSettings_PerformancePenaltyWarning"};
    EXPECT_NE(std::find(m_texts.asked.begin(), m_texts.asked.end(), warning), m_texts.asked.end());
}

TEST_F(YvConfigDialogImplTest, PresetListFollowsTheQualityValues) {
    m_texts.texts = {{"PCGraphicsSettings_Custom", "Custom"}};
    m_d3d.rayTracing = true;
    DisplaySettings record = m_record;
    m_settings.ApplyPreset(3, record);
    DisplaySettings lowest = record;
    m_settings.ApplyPreset(0, lowest);
    const uint32_t matching = m_settings.FindPreset(record);
    ASSERT_LT(matching, 5u);
    Run(record, [&](YvConfigDialogImpl& dialog, ConfigDialogWindow& window) {
        const DisplaySettings& r = *dialog.GetRecord();
        EXPECT_EQ(Entries(window, C::PresetList).size(), 5u);
        EXPECT_EQ(window.GetSelection(C::PresetList), static_cast<int>(matching));

        // A value that matches no preset brings the Custom entry, selected.
        Pick(dialog, window, C::LevelOfDetailList, r.LevelOfDetail == 0 ? 4 : 0);
        EXPECT_EQ(Entries(window, C::PresetList).size(), 6u);
        EXPECT_EQ(Entries(window, C::PresetList).back(), "Custom");
        EXPECT_EQ(window.GetSelection(C::PresetList), 5);

        // Choosing Custom changes nothing.
        const DisplaySettings before = r;
        Pick(dialog, window, C::PresetList, 5);
        EXPECT_TRUE(ChangedFields(before, r).empty());
    });

    // Ray-traced shadows force the shadow quality, which no preset has; choosing a preset applies it, turns
    // ray tracing off and refreshes every control.
    record.RayTracing = 1;
    EXPECT_TRUE(Run(record, [&](YvConfigDialogImpl& dialog, ConfigDialogWindow& window) {
        const DisplaySettings& r = *dialog.GetRecord();
        EXPECT_EQ(window.GetSelection(C::PresetList), 5);
        EXPECT_FALSE(Enabled(window, C::ShadowQualityList));
        Pick(dialog, window, C::PresetList, 0);
        EXPECT_EQ(r.RayTracing, 0u);
        EXPECT_EQ(r.TextureQuality, lowest.TextureQuality);
        EXPECT_EQ(r.ShadowQuality, lowest.ShadowQuality);
        EXPECT_EQ(window.GetSelection(C::PresetList), 0);
        EXPECT_EQ(Entries(window, C::PresetList).size(), 5u);
        EXPECT_EQ(window.GetSelection(C::TextureQualityList), static_cast<int>(lowest.TextureQuality));
        EXPECT_EQ(window.GetSelection(C::RayTracingList), 0);
        EXPECT_TRUE(Enabled(window, C::ShadowQualityList));
    }));
    EXPECT_EQ(m_settings.FindPreset(record), 0u);
}

TEST_F(YvConfigDialogImplTest, ResolutionAndRefreshRateLists) {
    DisplaySettings record = m_record;
    record.Monitor = 1;
    Run(record, [](YvConfigDialogImpl&, ConfigDialogWindow& window) {
        EXPECT_EQ(Entries(window, C::MonitorList), (std::vector<std::string>{"1 (Main(1))", "2 (Main(1))"}));
        EXPECT_EQ(window.GetSelection(C::MonitorList), 1);
        EXPECT_EQ(Entries(window, C::ResolutionList),
                  (std::vector<std::string>{"1920 x 1080", "3840 x 1080 Eyefinity", "5760 x 1080 Surround"}));
        EXPECT_EQ(window.GetSelection(C::ResolutionList), 0);
        // Without stereo and HDR modes, ascending.
        EXPECT_EQ(Entries(window, C::RefreshRateList), (std::vector<std::string>{"60 Hz", "100 Hz"}));
        EXPECT_EQ(window.GetSelection(C::RefreshRateList), 0);
    });

    // A size without the stored rate selects its highest rate; the record keeps its rate until a pick.
    record = m_record;
    record.RefreshRate = 144;
    EXPECT_TRUE(Run(record, [](YvConfigDialogImpl& dialog, ConfigDialogWindow& window) {
        EXPECT_EQ(Entries(window, C::RefreshRateList), (std::vector<std::string>{"60 Hz", "144 Hz"}));
        EXPECT_EQ(window.GetSelection(C::RefreshRateList), 1);
        Pick(dialog, window, C::ResolutionList, 2);
        EXPECT_EQ(dialog.GetRecord()->FullscreenWidth, 2560u);
        EXPECT_EQ(Entries(window, C::RefreshRateList), std::vector<std::string>{"60 Hz"});
        EXPECT_EQ(window.GetSelection(C::RefreshRateList), 0);
        EXPECT_EQ(dialog.GetRecord()->RefreshRate, 144u);
        Pick(dialog, window, C::RefreshRateList, 0);
        EXPECT_EQ(dialog.GetRecord()->RefreshRate, 60u);
    }));
    EXPECT_EQ(record.FullscreenHeight, 1440u);
}

class ConfigTestRenderer : public ash::testing::NullRenderer {
public:
    void GetFirstRunDisplaySettings(DisplaySettings& out) override {
        ++calls;
        out.TextureQuality = 0;
        out.ResolutionModifier = 20; // validated to 200
    }
    int calls = 0;
};

TEST_F(YvConfigDialogImplTest, ResetGivesTheDefaultsOrTheGamesFirstRunSettingsValidated) {
    DisplaySettings record = m_record;
    record.TextureQuality = 3;
    record.ResolutionModifier = 500;
    record.Monitor = 1;
    DisplaySettings defaults;
    MakeDefaultDisplaySettings(defaults);

    const Script reset = [](YvConfigDialogImpl& dialog, ConfigDialogWindow&) { dialog.OnCommand(C::Reset); };
    DisplaySettings plain = Confirmed(record, reset);
    EXPECT_EQ(plain.TextureQuality, defaults.TextureQuality);
    EXPECT_EQ(plain.Monitor, 0u);
    EXPECT_EQ(plain.DLSS, 0u); // the default asks for DLSS; validation turned it off on this adapter
    EXPECT_EQ(plain.ResolutionModifier, defaults.ResolutionModifier);

    ConfigTestRenderer renderer;
    m_app.SetRenderer(&renderer);
    m_log.Clear();
    const DisplaySettings firstRun =
        Confirmed(record, [](YvConfigDialogImpl& dialog, ConfigDialogWindow& window) {
            dialog.OnCommand(C::Reset);
            EXPECT_EQ(window.GetSelection(C::TextureQualityList), 0);
            EXPECT_EQ(window.Find(C::ResolutionScaleValue)->text, "20%");
        });
    m_app.SetRenderer(nullptr);
    EXPECT_EQ(renderer.calls, 1);
    EXPECT_EQ(firstRun.TextureQuality, 0u);
    EXPECT_EQ(firstRun.ResolutionModifier, 200u);
    EXPECT_EQ(m_log.Texts("Validate Settings").empty(), false);
}

} // namespace
} // namespace yv
