// The system description of the application object: processor, operating system, region, memory, the
// active display adapter and its driver, GPU count, display grid and stereo capability.

#include "platform/app/SystemProbe.h"
#include "platform/app/YvAppImpl.h"
#include "platform/app/YvAppImplLocal.h"
#include "platform/graphics/IYvD3D.h"
#include "platform/graphics/IYvDXGI.h"
#include "platform/graphics/IYvMonitor.h"

#include <cstdio>

namespace yv {

namespace {

constexpr uint32_t PciVendorNvidia = 0x10DE;

// Without a PCI display device the machine renders in software; described so that the start-up's
// driver checks see an adapter.
constexpr const char* SoftwareAdapterDescription = "Software rasterizer (no display adapter)";
constexpr const char* SoftwareDriverVersion = "software";

} // namespace

void YvAppImpl::ReadSystemDescription() {
    const SystemProbe probe(m_systemRoot.c_str());
    m_system.processorName = probe.ReadProcessorName();
    m_system.userRegion = SystemProbe::ReadRegion();
    m_system.systemMemoryMB = probe.ReadInstalledMemoryMB();
}

uint32_t YvAppImpl::GetGpuCount() const {
    const IYvD3D* d3d = detail::AppService(&detail::ComponentTable::d3d);
    if (d3d != nullptr && d3d->GetApi() == 3) {
        return d3d->GetNodeCount();
    }
    // The vendors' multi-GPU libraries are not present here: one GPU renders.
    return 1;
}

uint32_t YvAppImpl::GetVideoMemoryMB() const {
    const IYvDXGI* dxgi = detail::AppService(&detail::ComponentTable::dxgi);
    return dxgi != nullptr
               ? static_cast<uint32_t>(dxgi->GetDedicatedVideoMemory(m_displaySettings.Monitor) >> 20)
               : 0;
}

void YvAppImpl::GetVendorDriverVersion(String& out) const {
    out = m_system.gpuDriverVersion;
}

void YvAppImpl::QueryGPUDriverInfo(const DisplaySettings* settings) {
    (void)settings; // one device drives every output here: the adapter does not depend on the monitor
    LogTagged("YvApp", "Querying GPU Driver Info...");
    const SystemProbe probe(m_systemRoot.c_str());
    const Vector<DisplayAdapterInfo> adapters = probe.ListDisplayAdapters();

    LogTagged("YvApp", "Enumerating available display adapters:");
    if (adapters.empty()) {
        LogTagged("YvApp", "\t\t%s (active)", SoftwareAdapterDescription);
        m_system.gpuDriverDescription = SoftwareAdapterDescription;
        m_system.gpuDriverVersionRaw = SoftwareDriverVersion;
        m_system.gpuDriverVersion = SoftwareDriverVersion;
        m_descriptionChanged = true;
        LogTagged("YvApp", "Successfully found GPU Driver Info");
        return;
    }
    // The first display device is the one that drives the outputs (the primary adapter).
    const String expected = adapters[0].hardwareId;
    const DisplayAdapterInfo* active = nullptr;
    for (const DisplayAdapterInfo& adapter : adapters) {
        if (active == nullptr && adapter.hardwareId == expected) {
            active = &adapter;
            m_system.gpuDriverDescription = adapter.description;
            m_descriptionChanged = true;
            LogTagged("YvApp", "\t\t%s (active)", adapter.description.c_str());
        } else {
            LogTagged("YvApp", "\t\t%s", adapter.description.c_str());
        }
    }
    if (active->driverVersion.empty()) {
        LogTagged("YvApp", "Unable to read GPU Driver Version from reqistry");
        LogTagged("YvApp", "Failed to get GPU Driver Info");
        m_system.gpuDriverVersionRaw.clear();
        m_system.gpuDriverVersion.clear();
        return;
    }
    m_system.gpuDriverVersionRaw = active->driverVersion;
    m_system.gpuDriverVersion = active->driverVersion;
    if (active->vendor == PciVendorNvidia) {
        // The vendor's own form is major.minor.
        unsigned major = 0;
        unsigned minor = 0;
        if (std::sscanf(active->driverVersion.c_str(), "%u.%u", &major, &minor) == 2) {
            char text[32];
            std::snprintf(text, sizeof(text), "%u.%02u", major, minor);
            m_system.gpuDriverVersion = text;
        }
    }
    m_system.videoMemoryMB = GetVideoMemoryMB();
    m_descriptionChanged = true;
    LogTagged("YvApp", "Successfully found GPU Driver Info");
}

void YvAppImpl::GetDisplayGrid(uint32_t& across, uint32_t& down) const {
    across = 1;
    down = 1;
    const IYvMonitor* monitors = detail::AppService(&detail::ComponentTable::monitor);
    if (monitors == nullptr) {
        return;
    }
    const DisplaySettings& s = m_displaySettings;
    const MonitorDescPtr& monitor = monitors->GetMonitor(s.Monitor);
    DisplayMode mode;
    if (monitor &&
        monitors->FindDisplayMode(*monitor, s.FullscreenWidth, s.FullscreenHeight, s.RefreshRate,
                                  s.Stereoscopic3DMode == 2, s.IsExclusiveFullscreen(), s.HDR, s.DLSS != 0,
                                  mode) &&
        mode.spannedMode.kind != 0) {
        across = mode.spannedMode.DisplaysAcross();
        down = mode.spannedMode.DisplaysDown();
    }
}

bool YvAppImpl::HasStereoMonitor() {
    if (!m_stereoMonitorKnown) {
        const IYvMonitor* monitors = detail::AppService(&detail::ComponentTable::monitor);
        m_stereoMonitor = false;
        for (uint32_t i = 0; monitors != nullptr && i < monitors->GetCount(); ++i) {
            const MonitorDescPtr& monitor = monitors->GetMonitor(i);
            m_stereoMonitor = m_stereoMonitor || (monitor && monitor->stereoSupported);
        }
        m_stereoMonitorKnown = true;
    }
    return m_stereoMonitor;
}

} // namespace yv
