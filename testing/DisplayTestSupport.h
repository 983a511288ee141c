// Display fakes shared by the application object's and the options dialog's tests: Direct3D, vendor and
// DLSS answers a test switches by setting a field, a display mode by size and refresh rate, the common
// main monitor and a display record that this main monitor keeps as it is. Header-only; the fakes are
// plain objects owned by the test and not thread-safe.
#pragma once

#include "platform/graphics/YvD3DImpl.h"
#include "platform/graphics/YvDLSSImpl.h"
#include "platform/graphics/YvDXGIImpl.h"
#include "platform/graphics/YvMonitorImpl.h"
#include "platform/settings/DisplaySettings.h"

#include <cstdint>

namespace ash::testing {

class FlagD3D : public yv::YvD3DImpl {
public:
    bool IsDirectX12Supported() const override { return dx12; }
    bool IsRayTracingSupported() const override { return rayTracing; }
    bool dx12 = true;
    bool rayTracing = false;
};

class VendorDXGI : public yv::YvDXGIImpl {
public:
    yv::GpuVendor GetVendor(uint32_t) const override { return vendor; }
    yv::GpuVendor vendor = yv::GpuVendor::Amd;
};

class FlagDLSS : public yv::YvDLSSImpl {
public:
    bool IsSupported() const override { return supported; }
    bool supported = false;
};

inline yv::DisplayMode Mode(uint32_t width, uint32_t height, uint32_t refresh) {
    yv::DisplayMode mode;
    mode.width = width;
    mode.height = height;
    mode.refreshRate = refresh;
    return mode;
}

// The 1920 x 1080 main monitor with a 40-pixel task bar; its display modes are left to the test.
inline void DescribeFullHdMainMonitor(yv::MonitorDesc& main) {
    main.name = "1 (Main(1))";
    main.monitorRect = {0, 0, 1920, 1080};
    main.workArea = {0, 0, 1920, 1040};
    main.aspectRatio = 1.7777778f;
    main.pixelAspectRatio = 1.0f;
}

// The defaults set to 1920 x 1080 at 60 Hz, DLSS off and a centred 1440 x 810 window: validation against
// the full-HD main monitor keeps this record as it is.
inline yv::DisplaySettings FullHdRecord() {
    yv::DisplaySettings record;
    yv::MakeDefaultDisplaySettings(record);
    record.DLSS = 0;
    record.FullscreenWidth = 1920;
    record.FullscreenHeight = 1080;
    record.RefreshRate = 60;
    record.WindowLeft = 240;
    record.WindowTop = 135;
    record.WindowWidth = record.UserWindowWidth = 1440;
    record.WindowHeight = record.UserWindowHeight = 810;
    return record;
}

} // namespace ash::testing
