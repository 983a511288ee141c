// The device manager of the render API the game runs on, chosen once at start-up: Direct3D 12 when asked
// for and available, else Direct3D 11. A back end reports whether it can make a device on this machine
// through its availability probe, installed at start-up; without a probe Direct3D 12 counts as unavailable
// and Direct3D 11 as available, its device keeping render objects in CPU memory (the render layer makes it).
//
// Main thread only. One manager per process, from CreatePCRenderDevice to DestroyPCDeviceManager. The
// manager keeps its own copy of the render settings it was created or last applied with.
#pragma once

#include "engine/render/PCRenderSettings.h"

#include <cstdint>

namespace qel {

enum class RenderApi : uint8_t {
    None = 0,
    Direct3D11 = 11,
    Direct3D12 = 12,
};

class PCDeviceManager {
public:
    explicit PCDeviceManager(RenderApi api, bool applyDisplaySettings,
                             const PCRenderSettings& settings = PCRenderSettings{})
        : m_api(api), m_applyDisplaySettings(applyDisplaySettings), m_settings(settings) {}
    RenderApi GetApi() const { return m_api; }
    bool AppliesDisplaySettings() const { return m_applyDisplaySettings; }

    // The render settings in use.
    const PCRenderSettings& GetSettings() const { return m_settings; }
    // Takes the settings over for the window; a null window keeps the window given before. True.
    bool ApplySettings(void* window, const PCRenderSettings& settings) {
        if (window != nullptr) {
            m_window = window;
        }
        m_settings = settings;
        return true;
    }
    // The window of the last ApplySettings that named one, or null.
    void* GetWindow() const { return m_window; }

private:
    RenderApi m_api;
    bool m_applyDisplaySettings;
    PCRenderSettings m_settings;
    void* m_window = nullptr;
};

using RenderBackEndProbe = bool (*)();
// Installs (null removes) the availability probe of a back end.
void SetRenderBackEndProbe(RenderApi api, RenderBackEndProbe probe);

// Creates the device manager: Direct3D 12 when wantDirect3D12 and available, else Direct3D 11 when
// available; false (no manager) when neither is, or when a manager exists already.
bool CreatePCRenderDevice(bool applyDisplaySettings, bool wantDirect3D12);
// The same, the manager starting with the game shell's render settings.
bool CreatePCRenderDevice(const PCRenderSettings& settings, bool applyDisplaySettings, bool wantDirect3D12);
// The active manager, or null.
PCDeviceManager* GetPCDeviceManager();
void DestroyPCDeviceManager();

} // namespace qel
