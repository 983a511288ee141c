// The display-settings record: how the game is displayed and rendered (window and fullscreen mode,
// quality options, Direct3D 12 options, upscaling, stereoscopic 3D, HDR), and the table that ties its
// persisted fields to their registry value names.
//
// A plain value type: callers copy it freely. The in-class initialisers are the defaults of the fields
// that do not depend on the screen; yv::MakeDefaultDisplaySettings fills the window and fullscreen sizes.
#pragma once

#include "platform/app/YvAllocator.h"

#include <cstddef>
#include <cstdint>

namespace yv {

struct DisplaySettings {
    bool Fullscreen = true;
    bool ExclusiveFullscreen = false;
    bool CheckerBoard = false;
    uint32_t Monitor = 0;
    int32_t WindowLeft = 0;
    int32_t WindowTop = 0;
    uint32_t WindowWidth = 0;
    uint32_t WindowHeight = 0;
    uint32_t UserWindowWidth = 0;
    uint32_t UserWindowHeight = 0;
    bool WindowMaximized = false;
    bool MultiMonitorEnabled = false;
    bool IsBezelCorrected = false;
    float AspectRatio = 0.0f;
    uint32_t FullscreenWidth = 0;
    uint32_t FullscreenHeight = 0;
    uint32_t RefreshRate = 60;
    bool ForceHalfRefreshRate = false;
    bool VSync = false;
    bool HighPrecisionRT = true;
    float FOVCorrection = 1.0f;
    float NormalizedGammaDecodingPower = 0.5f;
    uint32_t ResolutionModifier = 1000; // thousandths; 1000 is unscaled
    uint32_t TextureQuality = 2;
    uint32_t TextureFiltering = 2;
    uint32_t ShadowQuality = 2;
    uint32_t DOFQuality = 1;
    uint32_t AmbientOcclusionQuality = 1;
    bool MotionBlur = true;
    bool Bloom = true;
    uint32_t LevelOfDetail = 2;
    bool Tessellation = true;
    bool LensFlares = true;
    bool ScreenEffects = true;
    bool ScreenSpaceReflections = true;
    uint32_t TressFX = 1; // hair quality
    uint32_t AA = 2;
    uint32_t AAPrevious = 2;
    uint32_t SpecularReflectionQuality = 0;
    uint32_t ScreenSpaceContactShadows = 0;
    bool VolumetricLighting = true;
    uint32_t TranslucencyQuality = 1;              // not persisted
    bool ReservedFlags[3] = {false, false, false}; // not persisted, not read by the platform layer
    bool AsyncCompute = true;
    uint32_t MaxMultiGPUCount = 4;
    bool UseDX12 = true; // not persisted: set by validation
    bool EnableDX12 = true;
    uint32_t RayTracing = 0;
    uint32_t RTDenoiseMethod = 0;
    uint32_t DLSS = 3;
    uint32_t DLSSPrevious = 3;
    bool CAS = false;
    uint32_t Stereoscopic3DMode = 0;
    float StereoSeparation = 0.0225f;
    float StereoPopOut = 5.0f;
    float StereoNearSeparationMultiplier = 0.35f;
    float Scale = 1.0f;     // not persisted, not read by the platform layer
    bool StereoFlag = true; // not persisted; read by the swap chain in stereoscopic mode 3
    bool HDR = false;
    float HDRScale = 1.0f;
    float HDRContrast = 1.0f; // persisted as its raw IEEE bits
    bool DefaultMaxNitsSet = false;
    bool ForceSwapChainRecreate = false; // not persisted
    bool LastFlag = false;               // not persisted

    bool IsExclusiveFullscreen() const { return Fullscreen && ExclusiveFullscreen; }
    bool IsBorderlessFullscreen() const { return Fullscreen && !ExclusiveFullscreen; }
    bool IsResolutionScaled() const {
        return !MultiMonitorEnabled && DLSS == 0 && ResolutionModifier != 1000;
    }
    bool IsAsyncComputeActive() const { return AsyncCompute && UseDX12; }
    bool IsMultiGpuActive() const { return MaxMultiGPUCount > 1 && UseDX12; }
    uint32_t GetActiveGpuCount() const { return UseDX12 ? MaxMultiGPUCount : 1; }
    bool IsDX12Enabled() const { return EnableDX12; }

    // Every field except CheckerBoard, UseDX12, Scale, DefaultMaxNitsSet and LastFlag; floats are equal
    // unless one is less or greater than the other.
    bool operator==(const DisplaySettings& other) const;
    bool operator!=(const DisplaySettings& other) const { return !(*this == other); }
};

enum class SettingType : uint8_t { Bool, Int, UInt, Float };

// One persisted field: its type as stored, its value name and where the field lives in the record.
struct SettingDescriptor {
    SettingType type;
    const char* name;
    uint32_t nameLength;
    size_t offset;
    bool headMountedOnly;
};

// The persisted fields in their position order: X(field, "value name", type). HDRContrast is a float
// whose descriptor type is UInt: its IEEE bits are stored and printed.
#define YV_DISPLAY_SETTING_LIST(X)                                                                           \
    X(Fullscreen, "Fullscreen", Bool)                                                                        \
    X(ExclusiveFullscreen, "ExclusiveFullscreen", Bool)                                                      \
    X(CheckerBoard, "CheckerBoard", Bool)                                                                    \
    X(Monitor, "Monitor", UInt)                                                                              \
    X(WindowLeft, "WindowLeft", Int)                                                                         \
    X(WindowTop, "WindowTop", Int)                                                                           \
    X(WindowWidth, "WindowWidth", UInt)                                                                      \
    X(WindowHeight, "WindowHeight", UInt)                                                                    \
    X(UserWindowWidth, "UserWindowWidth", UInt)                                                              \
    X(UserWindowHeight, "UserWindowHeight", UInt)                                                            \
    X(WindowMaximized, "WindowMaximized", Bool)                                                              \
    X(MultiMonitorEnabled, "MultiMonitorEnabled", Bool)                                                      \
    X(IsBezelCorrected, "IsBezelCorrected", Bool)                                                            \
    X(AspectRatio, "AspectRatio", Float)                                                                     \
    X(FullscreenWidth, "FullscreenWidth", UInt)                                                              \
    X(FullscreenHeight, "FullscreenHeight", UInt)                                                            \
    X(RefreshRate, "RefreshRate", UInt)                                                                      \
    X(ForceHalfRefreshRate, "ForceHalfRefreshRate", Bool)                                                    \
    X(VSync, "VSync", Bool)                                                                                  \
    X(HighPrecisionRT, "HighPrecisionRT", Bool)                                                              \
    X(FOVCorrection, "FOVCorrection", Float)                                                                 \
    X(NormalizedGammaDecodingPower, "NormalizedGammaDecodingPower", Float)                                   \
    X(ResolutionModifier, "ResolutionModifier", UInt)                                                        \
    X(TextureQuality, "TextureQuality", UInt)                                                                \
    X(TextureFiltering, "TextureFiltering", UInt)                                                            \
    X(ShadowQuality, "ShadowQuality", UInt)                                                                  \
    X(DOFQuality, "DOFQuality", UInt)                                                                        \
    X(MotionBlur, "MotionBlur", Bool)                                                                        \
    X(AmbientOcclusionQuality, "AmbientOcclusionQuality", UInt)                                              \
    X(Bloom, "Bloom", Bool)                                                                                  \
    X(LevelOfDetail, "LevelOfDetail", UInt)                                                                  \
    X(Tessellation, "Tessellation", Bool)                                                                    \
    X(LensFlares, "LensFlares", Bool)                                                                        \
    X(ScreenEffects, "ScreenEffects", Bool)                                                                  \
    X(ScreenSpaceReflections, "ScreenSpaceReflections", Bool)                                                \
    X(TressFX, "TressFX", UInt)                                                                              \
    X(AA, "AA", UInt)                                                                                        \
    X(AAPrevious, "AAPrevious", UInt)                                                                        \
    X(SpecularReflectionQuality, "SpecularReflectionQuality", UInt)                                          \
    X(ScreenSpaceContactShadows, "ScreenSpaceContactShadows", UInt)                                          \
    X(VolumetricLighting, "VolumetricLighting", Bool)                                                        \
    X(DefaultMaxNitsSet, "DefaultMaxNitsSet", Bool)                                                          \
    X(EnableDX12, "EnableDX12", Bool)                                                                        \
    X(AsyncCompute, "AsyncCompute", Bool)                                                                    \
    X(MaxMultiGPUCount, "MaxMultiGPUCount", UInt)                                                            \
    X(RayTracing, "RayTracing", UInt)                                                                        \
    X(RTDenoiseMethod, "RTDenoiseMethod", UInt)                                                              \
    X(DLSS, "DLSS", UInt)                                                                                    \
    X(DLSSPrevious, "DLSS Previous", UInt)                                                                   \
    X(CAS, "CAS", Bool)                                                                                      \
    X(Stereoscopic3DMode, "Stereoscopic3DMode", UInt)                                                        \
    X(StereoSeparation, "StereoSeparation", Float)                                                           \
    X(StereoPopOut, "StereoPopOut", Float)                                                                   \
    X(StereoNearSeparationMultiplier, "StereoNearSeparationMultiplier", Float)                               \
    X(HDR, "HDR", Bool)                                                                                      \
    X(HDRScale, "HDRScale", Float)                                                                           \
    X(HDRContrast, "HDRContrast", UInt)

// Fills a record with the defaults; the window is 3/4 of the screen at 16:9, centred.
void MakeDefaultDisplaySettings(DisplaySettings& settings);

// The settings component's text form of a record (yv::IYvSettings::ExportText).
bool ExportDisplaySettingsText(const DisplaySettings& settings, String& out);

} // namespace yv
