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
    // Creates a Direct3D 12 device at feature level 11_0 on the adapter and releases it again: true when
    // that worked (Direct3D 12 supported); rayTracing tells whether its ray-tracing tier is not 0.
    virtual bool ProbeDirectX12Device(IDXGIAdapter* adapter, bool& rayTracing) = 0;
    // The probe device (an opaque handle for the vendor services), or null.
    virtual void* GetProbeDevice() const = 0;

    // Creates and initialises the driver of the API (3 Direct3D 12, 2 Direct3D 11); a Direct3D 12 driver
    // that fails falls back to Direct3D 11 with a log line. False when no driver was initialised.
    virtual bool CreateDriver(uint32_t api, uint32_t flags) = 0;
    // What the Direct3D 12 probe found, recorded by the application's start-up.
    virtual void SetDirectX12Supported(bool supported) = 0;
    virtual void SetRayTracingSupported(bool supported) = 0;
    // The Direct3D 11 device once created (an opaque handle), else null.
    virtual void* GetDevice11() const = 0;
    // Sets the Direct3D 11 device's maximum frame latency; false without such a device.
    virtual bool SetMaximumFrameLatency(uint32_t frames) = 0;
    // The Direct3D 12 device once created (an opaque handle), else null.
    virtual void* GetDevice12() const = 0;
    // The Direct3D 11 device's support bits for a pixel format; false when the query fails or there is no
    // such device.
    virtual bool CheckFormatSupport(uint32_t format, uint32_t& support) const = 0;
};

} // namespace yv
