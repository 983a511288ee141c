// PCRenderSettings: the render-device settings record. The game shell owns the master copy, fills it from
// the platform's display settings before the render device exists and whenever they change, and hands it
// to the device manager, which keeps its own copy.
//
// A plain value type: callers copy and compare it freely; nothing allocates, locks or fails. A new record
// holds the render device's defaults: 1280 x 720 at 60 Hz, windowed, adapter 0, output 0, one sample,
// threading option 0, calibration 1, 1 and 250, stereo off with separation and pop-out 0.5, the quality
// block of preset 6 and the benchmark-run request cleared.
#pragma once

#include <cstdint>

namespace qel {

// The quality options of the record; the settings conversion starts it from a preset and then writes the
// display settings' quality options over it. A new block holds quality preset 6, the preset the game shell
// builds its settings from.
struct PCRenderQualitySettings {
    int32_t textureLevel = 0;  // mip levels dropped: 2 minus the texture quality
    int32_t textureFilter = 6; // anisotropy level: 2, 4, 6, 10 or 18
    int32_t hairMode = 2;      // 1 plain hair, 2 simulated hair
    bool postEffects = true;
    bool tessellation1 = true;
    bool tessellation2 = true;
    int32_t antiAliasing = 1; // 0 to 4
    int32_t shadowMode = 1;   // 0 off, 1 low, 2 high
    int32_t lodLevel1 = 2;    // level of detail 0 to 4
    int32_t lodLevel2 = 2;
    int32_t shadowLevel = 1;  // 0 to 2
    int32_t depthOfField = 1; // 0 to 2
    bool highLod = false;     // level of detail 3 or more
    bool bloom1 = true;
    bool bloom2 = true;

    bool operator==(const PCRenderQualitySettings&) const = default;
};

// Quality preset 6.
constexpr PCRenderQualitySettings RenderQualityPreset6{};

struct PCRenderSettings {
    // Asks the game initialisation to start a benchmark run; never set by the conversion or the device.
    bool benchmarkRun = false;
    int32_t apiVersion = 11; // 11 or 12: the API the platform's Direct3D service runs
    uint16_t width = 1280;
    uint16_t height = 720;
    uint32_t aspectRatioMilli = 1777; // width / height x 1000, truncated
    uint8_t refreshRate = 60;         // hertz; 0 = not chosen
    bool fullscreen = false;
    bool exclusiveFullscreen = false; // exclusive mode: both set
    uint8_t vsync = 0;
    uint8_t hdr = 0;
    float hdrContrast = 1.0f;
    float hdrScale = 1.0f;
    float calibrationA = 1.0f;
    float calibrationB = 1.0f;
    float calibrationC = 250.0f;
    bool motionBlur = true;
    PCRenderQualitySettings quality;
    uint32_t adapter = 0;
    uint32_t output = 0;
    uint32_t sampleCount = 1; // 0 is invalid; above 1 multisampled
    int32_t threadingOption = 0;
    bool stereoEnabled = false;
    int32_t stereoMode = 0;
    float stereoSeparation = 0.5f;
    float stereoPopOut = 0.5f;

    bool operator==(const PCRenderSettings&) const = default;
};

} // namespace qel
