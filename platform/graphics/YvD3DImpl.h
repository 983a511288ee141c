// The one implementation of yv::IYvD3D; minimal until the features that use it are built.
#pragma once

#include "platform/graphics/IYvD3D.h"

namespace yv {

class YvD3DImpl : public IYvD3D {
public:
    bool HasAdequateFeatureLevel() const override { return m_adequateFeatureLevel; }
    // No device check has run yet: nothing is supported, the driver is Direct3D 11 with one node.
    bool IsDirectX12Supported() const override { return false; }
    bool IsRayTracingSupported() const override { return false; }
    bool HasVideoMemoryInfo() const override { return false; }
    uint32_t GetApi() const override { return 2; }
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

private:
    bool m_adequateFeatureLevel = false;
};

} // namespace yv
