// The one implementation of yv::IYvMonitor. Until monitors are enumerated from the display, the list holds
// one substitute record named "Monitor" covering the primary screen with its desktop mode; ReplaceMonitors
// sets the list (enumeration and tests).
#pragma once

#include "platform/graphics/IYvMonitor.h"

namespace yv {

class YvMonitorImpl : public IYvMonitor {
public:
    YvMonitorImpl();

    uint32_t GetCount() const override { return static_cast<uint32_t>(m_monitors.size()); }
    const MonitorDescPtr& GetMonitor(uint32_t index) const override;
    bool FindDisplayMode(const MonitorDesc& monitor, uint32_t width, uint32_t height, uint32_t refresh,
                         bool stereo, bool exclusive, bool hdr, bool dlss, DisplayMode& found) const override;
    Vector<DisplayMode> ListModesOfSize(const MonitorDesc& monitor, uint32_t width, uint32_t height,
                                        bool stereoFilter, bool stereo, bool exclusive, bool hdr,
                                        bool dlss) const override;
    Vector<DisplayMode> ListModes(const MonitorDesc& monitor, bool stereoFilter, bool stereo,
                                  bool includeSpanned, bool exclusive) const override;
    int32_t NearestMode(const Vector<DisplayMode>& modes, uint32_t width, uint32_t height) const override;

    // Replaces the list with clones of the records; an empty list brings the substitute back.
    void ReplaceMonitors(const Vector<MonitorDesc>& monitors);

private:
    void AddSubstitute();

    Vector<MonitorDescPtr> m_monitors;
};

} // namespace yv
