// The Direct3D service: driver and device creation and what the device check found.
// Implemented once by yv::YvD3DImpl; a platform component created and destroyed with the component table
// (platform/app/YvComponents.h) and reached through yv::GetD3D. Operations arrive with the features that
// use them.
#pragma once

#include <cstdint>

namespace yv {

struct DisplaySettings;
class IDXGIAdapter;

class IYvD3D {
public:
    virtual ~IYvD3D() = default;

    // True once a device check found a feature level the game can run on; false before any check.
    virtual bool HasAdequateFeatureLevel() const = 0;
    // The support flags the device checks recorded; false until a check has run.
    virtual bool IsDirectX12Supported() const = 0;
    virtual bool IsRayTracingSupported() const = 0;
    // Whether the active driver can report video memory statistics.
    virtual bool HasVideoMemoryInfo() const = 0;
    // 2 (Direct3D 11) or 3 (Direct3D 12) once a driver exists.
    virtual uint32_t GetApi() const = 0;
    // GPU nodes of the device; 1 without one.
    virtual uint32_t GetNodeCount() const = 0;

    // Creates the render device for the settings; run on the internal render thread. False on failure,
    // which the service logs.
    virtual bool CreateDevice(const DisplaySettings& settings) = 0;
    // Whether the driver offers the function that creates a Direct3D 11 device.
    virtual bool HasD3D11CreateDevice() const = 0;
    // The small device that proves the adapter runs feature level 11_0; a new one replaces the old.
    virtual bool CreateProbeDevice(IDXGIAdapter* adapter) = 0;
    virtual void ReleaseProbeDevice() = 0;
};

} // namespace yv
