// The one implementation of yv::IYvD3D; minimal until the render back ends are built.
#pragma once

#include "platform/graphics/IYvD3D.h"

namespace yv {

class YvD3DImpl : public IYvD3D {
public:
    bool HasAdequateFeatureLevel() const override { return m_adequateFeatureLevel; }
    // Until a device check records otherwise, nothing is supported; one node.
    bool IsDirectX12Supported() const override { return m_directX12Supported; }
    bool IsRayTracingSupported() const override { return m_rayTracingSupported; }
    bool HasVideoMemoryInfo() const override { return false; }
    uint32_t GetApi() const override { return m_api; }
    uint32_t GetNodeCount() const override { return 1; }
    // There is no render back end yet: device and probe device are null devices that always succeed, so
    // the application's start-up and its threads run; the back end replaces these.
    bool CreateDevice(const DisplaySettings&) override { return true; }
    bool HasD3D11CreateDevice() const override { return true; }
    bool CreateProbeDevice(IDXGIAdapter*) override {
        m_adequateFeatureLevel = true;
        return true;
    }
    void ReleaseProbeDevice() override {}
    void* GetProbeDevice() const override { return nullptr; }
    // No Direct3D 12 back end exists yet.
    bool ProbeDirectX12Device(IDXGIAdapter*, bool& rayTracing) override {
        rayTracing = false;
        return false;
    }

    // Only the Direct3D 11 null driver exists: a request for Direct3D 12 falls back to it with the log
    // line of a Direct3D 12 driver that fails.
    bool CreateDriver(uint32_t api, uint32_t flags) override;
    void SetDirectX12Supported(bool supported) override { m_directX12Supported = supported; }
    void SetRayTracingSupported(bool supported) override { m_rayTracingSupported = supported; }
    // The null device has no handle and no frame latency to set.
    void* GetDevice11() const override { return nullptr; }
    bool SetMaximumFrameLatency(uint32_t) override { return false; }
    void* GetDevice12() const override { return nullptr; }
    bool CheckFormatSupport(uint32_t, uint32_t&) const override { return false; }

private:
    bool m_adequateFeatureLevel = false;
    bool m_directX12Supported = false;
    bool m_rayTracingSupported = false;
    uint32_t m_api = 2;
};

} // namespace yv
