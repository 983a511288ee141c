// Display-settings validation and the settings log of the application object.

#include "platform/app/YvAppImpl.h"
#include "platform/app/YvAppImplLocal.h"
#include "platform/graphics/IYvD3D.h"
#include "platform/graphics/IYvDLSS.h"
#include "platform/graphics/IYvDXGI.h"
#include "platform/graphics/IYvMonitor.h"
#include "platform/os/Screen.h"

#include <algorithm>
#include <cmath>

namespace yv {

namespace {

const char* ValidationYesNo(bool value) {
    return value ? "true" : "false";
}

bool RectanglesIntersect(int64_t left, int64_t top, int64_t width, int64_t height, int64_t otherWidth,
                         int64_t otherHeight) {
    return left < otherWidth && left + width > 0 && top < otherHeight && top + height > 0 && width > 0 &&
           height > 0 && otherWidth > 0 && otherHeight > 0;
}

const char* DenoiseMethodName(uint32_t method) {
    switch (method) {
    case 0:
        return "Auto";
    case 1:
        return "Nvidia";
    case 2:
        return "FidelityFX";
    default:
        return "???";
    }
}

const char* DlssQualityName(uint32_t quality) {
    static constexpr const char* Names[] = {"Off", "Performance", "Balanced", "Quality", "Ultra Performance"};
    return quality < 5 ? Names[quality] : "";
}

} // namespace

DisplaySettings& YvAppImpl::ValidateDisplaySettings(DisplaySettings& out, const DisplaySettings& in) {
    static constexpr const char* Tag = "Validate Settings";
    DisplaySettings s = in;
    DisplaySettings d;
    MakeDefaultDisplaySettings(d);
    const IYvMonitor* monitors = detail::AppService(&detail::ComponentTable::monitor);
    const IYvDXGI* dxgi = detail::AppService(&detail::ComponentTable::dxgi);
    const IYvDLSS* dlss = detail::AppService(&detail::ComponentTable::dlss);

    // 1. Monitor.
    if (s.Monitor >= GetMonitorCount()) {
        s.Monitor = d.Monitor;
        LogTagged(Tag, "Selected monitor was invalid, using default monitor.");
    }
    MonitorDescPtr monitor;
    if (monitors != nullptr) {
        CloneMonitorDesc(monitor, monitors->GetMonitor(s.Monitor));
    }
    if (!monitor) {
        // No monitor service: nothing to check against.
        NewMonitorDesc(monitor);
        if (!monitor) {
            out = s;
            return out;
        }
    }

    // 2. Direct3D 12.
    const bool dx12Supported = IsDirectX12Supported();
    s.UseDX12 = s.EnableDX12 && dx12Supported;
    if (s.EnableDX12 && !dx12Supported) {
        LogTagged(Tag, "DirectX12 has been disabled, it is not supported.");
    }

    // 3. Stereoscopic 3D.
    if (s.Stereoscopic3DMode == 3) {
        s.Stereoscopic3DMode = 0;
    } else if (s.Stereoscopic3DMode != 0) {
        if (!s.VSync) {
            s.VSync = true;
            s.ForceHalfRefreshRate = false;
            LogTagged(Tag, "Double buffering has been enabled for Stereoscopic 3D.");
        }
        if (s.AmbientOcclusionQuality == 2) {
            s.AmbientOcclusionQuality = 1;
            LogTagged(Tag, "HBAO+ has been disabled because of compatability issues with Stereoscopic 3D");
        }
        if (s.Stereoscopic3DMode == 2) {
            if (s.UseDX12 && s.IsExclusiveFullscreen()) {
                s.Stereoscopic3DMode = 0;
                LogTagged(
                    Tag,
                    "Stereoscopic 3D has been disabled because exclusive fullscreen was enabled (DX12).");
            } else if (!s.UseDX12 && !s.IsExclusiveFullscreen()) {
                s.Stereoscopic3DMode = 0;
                LogTagged(Tag,
                          "Stereoscopic 3D has been disabled because exclusive fullscreen was not enabled.");
            } else if (!s.UseDX12 && !monitor->stereoSupported) {
                s.Stereoscopic3DMode = 0;
                LogTagged(
                    Tag, "Stereoscopic 3D has been disabled because no monitor that supports stereoscopic 3D "
                         "could be found.");
            }
        }
    }

    // 4. HDR.
    if (s.HDR) {
        if (!monitor->hdrSupported) {
            s.HDR = false;
            LogTagged(Tag, "HDR output has been disabled because the current monitor does not support HDR.");
        } else if (!s.UseDX12) {
            s.HDR = false;
            LogTagged(Tag, "HDR output has been disabled because the game is running in DX11");
        } else if (!s.DefaultMaxNitsSet && s.HDRScale > 0.99f) {
            const float nits = monitor->hdr.maxLuminance;
            s.HDRScale =
                nits >= 600.0f ? (nits - 600.0f) * 0.00055555557f + 0.5f : (nits - 200.0f) * 0.00125f;
            s.DefaultMaxNitsSet = true;
        }
    }

    // 5. Window sizes.
    if (s.WindowWidth < 256 || s.WindowWidth > 16383) {
        s.WindowWidth = d.WindowWidth;
        LogTagged(Tag, "The window width has been changed because it was outside of its valid range.");
    }
    if (s.WindowHeight < 192 || s.WindowHeight > 16383) {
        s.WindowHeight = d.WindowHeight;
        LogTagged(Tag, "The window height has been changed because it was outside of its valid range.");
    }
    if (s.UserWindowWidth < 256 || s.UserWindowWidth > 16383) {
        s.UserWindowWidth = d.WindowWidth;
        LogTagged(Tag, "The user window width has been changed because it was outside of its valid range.");
    }
    if (s.UserWindowHeight < 192 || s.UserWindowHeight > 16383) {
        s.UserWindowHeight = d.WindowHeight;
        LogTagged(Tag, "The user window height has been changed because it was outside of its valid range.");
    }

    // 6. Visibility against the monitor's work area.
    const int64_t workWidth = int64_t{monitor->workArea.right} - monitor->workArea.left;
    const int64_t workHeight = int64_t{monitor->workArea.bottom} - monitor->workArea.top;
    if (!RectanglesIntersect(s.WindowLeft, s.WindowTop, s.WindowWidth, s.WindowHeight, workWidth,
                             workHeight)) {
        s.Monitor = d.Monitor;
        s.WindowLeft = d.WindowLeft;
        s.WindowTop = d.WindowTop;
        s.WindowWidth = d.WindowWidth;
        s.WindowHeight = d.WindowHeight;
        s.UserWindowWidth = d.UserWindowWidth;
        s.UserWindowHeight = d.UserWindowHeight;
        LogTagged(Tag, "The window rect has been changed to its default because it was deemed invisible.");
    }

    // 7. Upscaling.
    if (s.DLSS != 0) {
        if (dxgi == nullptr || dxgi->GetVendor(s.Monitor) != GpuVendor::Nvidia) {
            s.DLSS = 0;
            LogTagged(Tag, "Disabling DLSS as it is not supported on non Nvidia cards");
        } else if (dlss == nullptr || !dlss->IsSupported()) {
            s.DLSS = 0;
            LogTagged(Tag, "Disabling DLSS as it is not supported on this Nvidia gpu");
        }
        if (s.DLSS != 0 && s.CAS) {
            s.CAS = false;
            LogTagged(Tag, "Disabling CAS as it cannot run alongside DLSS");
        }
    }

    // 8. The fullscreen display mode.
    const bool stereo = s.Stereoscopic3DMode == 2;
    DisplayMode m;
    bool found = monitors != nullptr &&
                 monitors->FindDisplayMode(*monitor, s.FullscreenWidth, s.FullscreenHeight, s.RefreshRate,
                                           stereo, s.IsExclusiveFullscreen(), s.HDR, s.DLSS != 0, m);
    if (!found && s.DLSS != 0 && monitors != nullptr) {
        LogTagged(Tag,
                  "The requested display mode (ResX:%u ResY:%u Hz:%u 3D:%u Exclusive: %s) with DLSS was not "
                  "available. Trying without DLSS.",
                  s.FullscreenWidth, s.FullscreenHeight, s.RefreshRate, s.Stereoscopic3DMode,
                  ValidationYesNo(s.ExclusiveFullscreen));
        if (monitors->FindDisplayMode(*monitor, s.FullscreenWidth, s.FullscreenHeight, s.RefreshRate, stereo,
                                      s.ExclusiveFullscreen, false, false, m)) {
            LogTagged(Tag, "Found requested display mode without DLSS. Disabling DLSS.");
            s.DLSS = 0;
            found = true;
        }
    }
    if (!found) {
        LogTagged(
            Tag,
            "The requested display mode (ResX:%u ResY:%u Hz:%u 3D:%u Exclusive: %s, HDR: %s, DLSS: %s) was "
            "not available, finding the best alternative... ",
            s.FullscreenWidth, s.FullscreenHeight, s.RefreshRate, s.Stereoscopic3DMode,
            ValidationYesNo(s.ExclusiveFullscreen), ValidationYesNo(s.HDR), ValidationYesNo(s.DLSS != 0));
        LogTagged(Tag, "Attempting to find a display mode with a different refresh rate or not exclusive...");
        Vector<DisplayMode> candidates;
        if (monitors != nullptr) {
            candidates = monitors->ListModesOfSize(*monitor, s.FullscreenWidth, s.FullscreenHeight, true,
                                                   stereo, s.IsExclusiveFullscreen(), s.HDR, s.DLSS != 0);
            if (candidates.empty()) {
                LogTagged(Tag, "Attempting to find a display mode with a different resolution...");
                candidates = monitors->ListModes(*monitor, true, stereo, true, s.IsExclusiveFullscreen());
            }
            if (candidates.empty() && stereo) {
                LogTagged(Tag, "Attempting to find a display mode without stereoscopic 3D...");
                candidates = monitors->ListModes(*monitor, true, false, true, s.IsExclusiveFullscreen());
            }
        }
        const int32_t nearest = monitors != nullptr
                                    ? monitors->NearestMode(candidates, s.FullscreenWidth, s.FullscreenHeight)
                                    : -1;
        if (nearest < 0) {
            LogTagged(Tag, "Could not find any display mode...");
            out = s;
            return out;
        }
        m = candidates[static_cast<size_t>(nearest)];
        if (m.exclusivityKind == 2 && s.IsExclusiveFullscreen()) {
            s.ExclusiveFullscreen = false;
            LogTagged(Tag, "Found mode doesn't support exclusive fullscreen. Disabling.");
        }
        s.FullscreenWidth = m.width;
        s.FullscreenHeight = m.height;
        s.RefreshRate = m.refreshRate;
        s.Stereoscopic3DMode = (m.stereoKind == 3 || m.stereoKind == 4) ? 2 : 0;
        s.HDR = m.hdr;
        LogTagged(Tag, "Changed display mode. (ResX:%u ResY:%u Hz:%u 3D:%u HDR:%s DLSS:%s)",
                  s.FullscreenWidth, s.FullscreenHeight, s.RefreshRate, s.Stereoscopic3DMode,
                  ValidationYesNo(s.HDR), ValidationYesNo(s.DLSS != 0));
    }

    // 9. Spanning.
    s.MultiMonitorEnabled = m.spannedMode.kind != 0;
    s.IsBezelCorrected = m.spannedMode.bezelCorrected;

    // 10. What upscaling replaces.
    if (s.DLSS != 0) {
        if (s.CAS) {
            s.CAS = false;
            LogTagged("Validate settings", "CAS disabled because DLSS is enabled");
        }
        if (s.AA != 0) {
            s.AAPrevious = s.AA;
            s.AA = 0;
            LogTagged("Validate settings", "AA disabled because DLSS is enabled");
        }
    }

    // 11. Upscaling qualities.
    s.DLSS = std::min(s.DLSS, 4u);
    if (s.DLSS != in.DLSS) {
        LogTagged(Tag, "Changed DLSS quality.");
    }
    s.DLSSPrevious = std::min(s.DLSSPrevious, 4u);
    if (s.DLSSPrevious != in.DLSSPrevious) {
        LogTagged(Tag, "Changed Previous DLSS quality.");
    }

    // 12. Resolution modifier.
    s.ResolutionModifier = s.MultiMonitorEnabled ? 1000 : std::clamp(s.ResolutionModifier, 200u, 1000u);
    if (s.ResolutionModifier != in.ResolutionModifier) {
        LogTagged(Tag, "Changed resolution modifier.");
    }

    // 13. The desktop's display mode.
    const os::ScreenSize screen = os::GetPrimaryScreenSize();
    DisplayMode desktop;
    if (monitors != nullptr &&
        monitors->FindDisplayMode(*monitor, static_cast<uint32_t>(screen.width),
                                  static_cast<uint32_t>(screen.height), s.RefreshRate, stereo,
                                  s.IsExclusiveFullscreen(), s.HDR, s.DLSS != 0, desktop)) {
        m_desktopMode = desktop.spannedMode;
        LogTagged(Tag, "Monitor #%i", static_cast<int>(s.Monitor));
        LogTagged(Tag,
                  "Desktop settings (Resolution: %i x %i, Refresh rate: %ihz, Multi-monitor: %s, Bezel "
                  "correction: %s)",
                  screen.width, screen.height, static_cast<int>(s.RefreshRate),
                  s.MultiMonitorEnabled ? "on" : "off", s.IsBezelCorrected ? "on" : "off");
    } else {
        LogTagged(Tag, "No valid display mode could be found for the desktop.");
        m_desktopMode = m.spannedMode;
    }

    // 14, 15. Ray tracing.
    if (s.RayTracing != 0) {
        if (!s.UseDX12) {
            s.RayTracing = 0;
            LogTagged(Tag, "Ray tracing disabled as it is not supported on DX11");
        } else if (!IsRayTracingSupported()) {
            s.RayTracing = 0;
            LogTagged(Tag, "Ray tracing disabled as it is not supported on this setup");
        } else {
            s.ShadowQuality = 4;
        }
    }
    if (s.RTDenoiseMethod > 2) {
        s.RTDenoiseMethod = 0;
        LogTagged(Tag, "Invalid ray tracing denoise method value. Falling back to auto mode.");
    }

    // 16. Clamps, reported against the caller's values.
    s.AspectRatio = std::fabs(s.AspectRatio);
    if (s.AspectRatio != in.AspectRatio) {
        LogTagged(Tag, "Changed aspect ratio.");
    }
    const auto clampFloat = [this](float& value, float low, float high, float original, const char* message) {
        value = std::clamp(value, low, high);
        if (value < original || value > original) {
            LogTagged(Tag, "%s", message);
        }
    };
    const auto clampUInt = [this](uint32_t& value, uint32_t high, uint32_t original, const char* message) {
        value = std::min(value, high);
        if (value != original) {
            LogTagged(Tag, "%s", message);
        }
    };
    clampFloat(s.FOVCorrection, 0.75f, 1.25f, in.FOVCorrection, "Changed FOV.");
    clampFloat(s.NormalizedGammaDecodingPower, 0.0f, 1.0f, in.NormalizedGammaDecodingPower, "Changed gamma.");
    clampUInt(s.ShadowQuality, 4, in.ShadowQuality, "Changed shadow resolution.");
    clampUInt(s.TextureFiltering, 4, in.TextureFiltering, "Changed texture filtering.");
    clampUInt(s.AA, 4, in.AA, "Changed AA quality.");
    clampUInt(s.AAPrevious, 4, in.AAPrevious, "Changed previous AA quality.");
    clampFloat(s.StereoSeparation, 0.0f, 0.3f, in.StereoSeparation, "Changed stereo separation.");
    clampFloat(s.StereoPopOut, 0.0f, 16.0f, in.StereoPopOut, "Changed stereo popout.");
    clampFloat(s.StereoNearSeparationMultiplier, 0.0f, 1.0f, in.StereoNearSeparationMultiplier,
               "Changed stereo near separation multiplier.");
    clampUInt(s.LevelOfDetail, 4, in.LevelOfDetail, "Changed level of detail.");
    clampUInt(s.ScreenSpaceContactShadows, 2, in.ScreenSpaceContactShadows, "Changed SSCS.");
    clampUInt(s.SpecularReflectionQuality, 2, in.SpecularReflectionQuality,
              "Changed specular reflection quality.");
    clampUInt(s.TressFX, 1, in.TressFX, "Changed TressFX quality.");
    clampUInt(s.TranslucencyQuality, 2, in.TranslucencyQuality, "Changed translucency quality");
    clampUInt(s.AmbientOcclusionQuality, 2, in.AmbientOcclusionQuality, "Changed ambient occlusion quality");

    // 17. Side by side needs fullscreen.
    if (!s.Fullscreen && s.Stereoscopic3DMode == 1) {
        s.Stereoscopic3DMode = 0;
        LogTagged(Tag, "Disabling side-by-side stereoscopic 3d mode, we're running in windowed mode.");
    }
    out = s;
    return out;
}

void YvAppImpl::DumpDisplaySettings(const DisplaySettings& s) {
    static constexpr const char* Tag = "Settings";
    const IYvD3D* d3d = detail::AppService(&detail::ComponentTable::d3d);
    const IYvMonitor* monitors = detail::AppService(&detail::ComponentTable::monitor);
    MonitorDesc empty;
    const MonitorDescPtr* handle = monitors != nullptr ? &monitors->GetMonitor(s.Monitor) : nullptr;
    const MonitorDesc& monitor = handle != nullptr && *handle ? **handle : empty;
    const auto width = [](const Rect& r) { return static_cast<uint32_t>(r.right - r.left); };
    const auto height = [](const Rect& r) { return static_cast<uint32_t>(r.bottom - r.top); };

    LogTagged(Tag, "DirectX Version: %s", d3d != nullptr && d3d->GetApi() == 3 ? "12" : "11");
    LogTagged(Tag, "Window mode:");
    LogTagged(Tag, "\tFullscreen: %u", s.Fullscreen ? 1u : 0u);
    LogTagged(Tag, "\tExcl.Fullscreen: %u", s.IsExclusiveFullscreen() ? 1u : 0u);
    LogTagged(Tag, "\tMonitor: %u", s.Monitor);
    LogTagged(Tag, "\t\tMonitor Rect: x: %i y: %i w: %u h: %u", monitor.monitorRect.left,
              monitor.monitorRect.top, width(monitor.monitorRect), height(monitor.monitorRect));
    LogTagged(Tag, "\t\tWorkspace Rect: x: %i y: %i w: %u h: %u", monitor.workArea.left, monitor.workArea.top,
              width(monitor.workArea), height(monitor.workArea));
    LogTagged(Tag, "\t\tAspect Ratio: %f (Pixel Aspect Ratio: %f)", static_cast<double>(monitor.aspectRatio),
              static_cast<double>(monitor.pixelAspectRatio));
    LogTagged(Tag, "Fullscreen display mode:");
    LogTagged(Tag, "\tDisplay mode: %ux%u@%u", s.FullscreenWidth, s.FullscreenHeight, s.RefreshRate);
    LogTagged(Tag, "\t\tVSync: %u", s.VSync ? 1u : 0u);
    LogTagged(Tag, "\t\tMultiMonitor: %u", s.MultiMonitorEnabled ? 1u : 0u);
    LogTagged(Tag, "\t\tBezelCorrected: %u", s.IsBezelCorrected ? 1u : 0u);
    LogTagged(Tag, "\t\tStereoscopic3D: %u", s.Stereoscopic3DMode);
    LogTagged(Tag, "\t\tSHDR: %u", s.HDR ? 1u : 0u);
    LogTagged(Tag, "Window settings:");
    LogTagged(Tag, "\tWindow rect: x: %i y: %i w: %u h: %u", s.WindowLeft, s.WindowTop, s.WindowWidth,
              s.WindowHeight);
    LogTagged(Tag, "\tUser window: w: %u h: %u", s.UserWindowWidth, s.UserWindowHeight);
    LogTagged(Tag, "\tWindow maximized: %u", s.WindowMaximized ? 1u : 0u);
    LogTagged(Tag, "Graphics Options:");
    LogTagged(Tag, "\tTextureQuality: %u, TextureFiltering: %u, ShadowQuality: %u", s.TextureQuality,
              s.TextureFiltering, s.ShadowQuality);
    LogTagged(Tag, "\tRT: %u", s.RayTracing);
    LogTagged(Tag, "\tRTDenoiseMethod: %s", DenoiseMethodName(s.RTDenoiseMethod));
    LogTagged(Tag, "\tAO: %u, DOF: %u, AA: %u, Bloom: %u", s.AmbientOcclusionQuality, s.DOFQuality, s.AA,
              s.Bloom ? 1u : 0u);
    LogTagged(Tag, "\tMotionBlur: %u Tessellation: %u", s.MotionBlur ? 1u : 0u, s.Tessellation ? 1u : 0u);
    LogTagged(Tag, "\tLensFlares: %u ScreenFX: %u SSR: %u HairQuality: %u", s.LensFlares ? 1u : 0u,
              s.ScreenEffects ? 1u : 0u, s.ScreenSpaceReflections ? 1u : 0u, s.TressFX);
    LogTagged(Tag, "\tSpecular Reflection Quality: %u", s.SpecularReflectionQuality);
    LogTagged(Tag, "\tFOVCorrection :%f", static_cast<double>(s.FOVCorrection));
    LogTagged(Tag, "\tLevelOfDetail: %u", s.LevelOfDetail);
    LogTagged(Tag, "\tStereoSeparation: %f", static_cast<double>(s.StereoSeparation));
    LogTagged(Tag, "\tStereoPopOut: %f", static_cast<double>(s.StereoPopOut));
    LogTagged(Tag, "\tStereoNearSeparationMultiplier :%f",
              static_cast<double>(s.StereoNearSeparationMultiplier));
    LogTagged(Tag, "\tHDR luminance :%f", static_cast<double>(s.HDRScale));
    LogTagged(Tag, "\tDLSS: %s", DlssQualityName(s.DLSS));
}

} // namespace yv
