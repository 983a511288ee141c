#include "platform/settings/DisplaySettings.h"

#include "platform/app/YvComponentTable.h"
#include "platform/graphics/IYvMonitor.h"
#include "platform/os/Screen.h"

namespace yv {

namespace {

// Equal unless one is less or greater than the other (so two NaNs are equal).
bool SameSettingFloat(float a, float b) {
    return !(a < b) && !(a > b);
}

} // namespace

bool DisplaySettings::operator==(const DisplaySettings& o) const {
    return Fullscreen == o.Fullscreen && ExclusiveFullscreen == o.ExclusiveFullscreen &&
           Monitor == o.Monitor && WindowLeft == o.WindowLeft && WindowTop == o.WindowTop &&
           WindowWidth == o.WindowWidth && WindowHeight == o.WindowHeight &&
           UserWindowWidth == o.UserWindowWidth && UserWindowHeight == o.UserWindowHeight &&
           WindowMaximized == o.WindowMaximized && MultiMonitorEnabled == o.MultiMonitorEnabled &&
           IsBezelCorrected == o.IsBezelCorrected && SameSettingFloat(AspectRatio, o.AspectRatio) &&
           FullscreenWidth == o.FullscreenWidth && FullscreenHeight == o.FullscreenHeight &&
           RefreshRate == o.RefreshRate && ForceHalfRefreshRate == o.ForceHalfRefreshRate &&
           VSync == o.VSync && HighPrecisionRT == o.HighPrecisionRT &&
           SameSettingFloat(FOVCorrection, o.FOVCorrection) &&
           SameSettingFloat(NormalizedGammaDecodingPower, o.NormalizedGammaDecodingPower) &&
           ResolutionModifier == o.ResolutionModifier && TextureQuality == o.TextureQuality &&
           TextureFiltering == o.TextureFiltering && ShadowQuality == o.ShadowQuality &&
           DOFQuality == o.DOFQuality && AmbientOcclusionQuality == o.AmbientOcclusionQuality &&
           MotionBlur == o.MotionBlur && Bloom == o.Bloom && LevelOfDetail == o.LevelOfDetail &&
           Tessellation == o.Tessellation && LensFlares == o.LensFlares && ScreenEffects == o.ScreenEffects &&
           ScreenSpaceReflections == o.ScreenSpaceReflections && TressFX == o.TressFX && AA == o.AA &&
           AAPrevious == o.AAPrevious && SpecularReflectionQuality == o.SpecularReflectionQuality &&
           ScreenSpaceContactShadows == o.ScreenSpaceContactShadows &&
           VolumetricLighting == o.VolumetricLighting && TranslucencyQuality == o.TranslucencyQuality &&
           ReservedFlags[0] == o.ReservedFlags[0] && ReservedFlags[1] == o.ReservedFlags[1] &&
           ReservedFlags[2] == o.ReservedFlags[2] && AsyncCompute == o.AsyncCompute &&
           MaxMultiGPUCount == o.MaxMultiGPUCount && EnableDX12 == o.EnableDX12 &&
           RayTracing == o.RayTracing && RTDenoiseMethod == o.RTDenoiseMethod && DLSS == o.DLSS &&
           DLSSPrevious == o.DLSSPrevious && CAS == o.CAS && Stereoscopic3DMode == o.Stereoscopic3DMode &&
           SameSettingFloat(StereoSeparation, o.StereoSeparation) &&
           SameSettingFloat(StereoPopOut, o.StereoPopOut) &&
           SameSettingFloat(StereoNearSeparationMultiplier, o.StereoNearSeparationMultiplier) &&
           StereoFlag == o.StereoFlag && HDR == o.HDR && SameSettingFloat(HDRScale, o.HDRScale) &&
           SameSettingFloat(HDRContrast, o.HDRContrast) && ForceSwapChainRecreate == o.ForceSwapChainRecreate;
}

void MakeDefaultDisplaySettings(DisplaySettings& settings) {
    settings = DisplaySettings();
    // The largest resolution of monitor 0; the system metrics' screen size before the monitor service
    // exists (the component table makes it after the components that build these defaults first).
    os::ScreenSize screen = os::GetPrimaryScreenSize();
    const IYvMonitor* monitors =
        detail::g_componentTable != nullptr ? detail::g_componentTable->monitor : nullptr;
    if (monitors != nullptr && monitors->GetCount() > 0) {
        if (const MonitorDescPtr& monitor = monitors->GetMonitor(0)) {
            const Vector<DisplayMode> modes = monitors->ListModes(*monitor, false, false, false, false);
            if (!modes.empty()) {
                screen.width = static_cast<int>(modes.back().width);
                screen.height = static_cast<int>(modes.back().height);
            }
        }
    }
    const int width = screen.width;
    const int height = screen.height;
    int windowWidth;
    int windowHeight;
    if (height > 0 && static_cast<float>(width) / static_cast<float>(height) >= 1.7777778f) {
        windowHeight = 3 * height / 4;
        windowWidth = windowHeight * 16 / 9;
    } else {
        windowWidth = 3 * width / 4;
        windowHeight = windowWidth * 9 / 16;
    }
    settings.WindowLeft = (width - windowWidth) / 2;
    settings.WindowTop = (height - windowHeight) / 2;
    settings.WindowWidth = static_cast<uint32_t>(windowWidth);
    settings.WindowHeight = static_cast<uint32_t>(windowHeight);
    settings.UserWindowWidth = settings.WindowWidth;
    settings.UserWindowHeight = settings.WindowHeight;
    settings.FullscreenWidth = static_cast<uint32_t>(width);
    settings.FullscreenHeight = static_cast<uint32_t>(height);
}

} // namespace yv
