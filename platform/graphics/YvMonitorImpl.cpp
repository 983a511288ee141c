#include "platform/graphics/YvMonitorImpl.h"

#include "platform/os/Screen.h"

#include <algorithm>

namespace yv {

namespace {

bool IsStereoModeKind(uint32_t kind) {
    return kind == 3 || kind == 4;
}

bool FitsExclusivity(const DisplayMode& mode, bool exclusive) {
    return exclusive ? mode.exclusivityKind != 2 : mode.exclusivityKind != 1;
}

bool MonitorModeLess(const DisplayMode& a, const DisplayMode& b) {
    if (a.width != b.width) {
        return a.width < b.width;
    }
    if (a.height != b.height) {
        return a.height < b.height;
    }
    return a.refreshRate < b.refreshRate;
}

uint64_t AbsDifference(uint64_t a, uint64_t b) {
    return a > b ? a - b : b - a;
}

} // namespace

YvMonitorImpl::YvMonitorImpl() {
    AddSubstitute();
}

void YvMonitorImpl::AddSubstitute() {
    const os::ScreenSize screen = os::GetPrimaryScreenSize();
    MonitorDescPtr handle;
    NewMonitorDesc(handle);
    if (!handle) {
        return;
    }
    handle->name = "Monitor";
    handle->monitorRect = {0, 0, screen.width, screen.height};
    handle->workArea = handle->monitorRect;
    handle->pixelAspectRatio = 1.0f;
    handle->aspectRatio =
        screen.height > 0 ? static_cast<float>(screen.width) / static_cast<float>(screen.height) : 0.0f;
    DisplayMode desktop;
    desktop.width = static_cast<uint32_t>(screen.width);
    desktop.height = static_cast<uint32_t>(screen.height);
    desktop.refreshRate = 60;
    handle->displayModes.push_back(desktop);
    m_monitors.push_back(std::move(handle));
}

void YvMonitorImpl::ReplaceMonitors(const Vector<MonitorDesc>& monitors) {
    m_monitors.clear();
    for (const MonitorDesc& monitor : monitors) {
        MonitorDescPtr handle;
        NewMonitorDesc(handle);
        if (handle) {
            CopyMonitorDesc(*handle, monitor);
            m_monitors.push_back(std::move(handle));
        }
    }
    if (m_monitors.empty()) {
        AddSubstitute();
    }
}

const MonitorDescPtr& YvMonitorImpl::GetMonitor(uint32_t index) const {
    static const MonitorDescPtr s_noMonitor;
    if (m_monitors.empty()) {
        return s_noMonitor;
    }
    return m_monitors[std::min<size_t>(index, m_monitors.size() - 1)];
}

bool YvMonitorImpl::FindDisplayMode(const MonitorDesc& monitor, uint32_t width, uint32_t height,
                                    uint32_t refresh, bool stereo, bool exclusive, bool hdr, bool dlss,
                                    DisplayMode& found) const {
    for (const DisplayMode& mode : monitor.displayModes) {
        if (mode.width == width && mode.height == height && mode.refreshRate == refresh &&
            IsStereoModeKind(mode.stereoKind) == stereo && FitsExclusivity(mode, exclusive) &&
            mode.hdr == hdr && mode.dlss == dlss) {
            found = mode;
            return true;
        }
    }
    return false;
}

Vector<DisplayMode> YvMonitorImpl::ListModesOfSize(const MonitorDesc& monitor, uint32_t width,
                                                   uint32_t height, bool stereoFilter, bool stereo,
                                                   bool exclusive, bool hdr, bool dlss) const {
    Vector<DisplayMode> modes;
    for (const DisplayMode& mode : monitor.displayModes) {
        if (mode.width == width && mode.height == height &&
            (!stereoFilter || IsStereoModeKind(mode.stereoKind) == stereo) &&
            FitsExclusivity(mode, exclusive) && mode.hdr == hdr && mode.dlss == dlss) {
            modes.push_back(mode);
        }
    }
    std::stable_sort(modes.begin(), modes.end(), MonitorModeLess);
    return modes;
}

Vector<DisplayMode> YvMonitorImpl::ListModes(const MonitorDesc& monitor, bool stereoFilter, bool stereo,
                                             bool includeSpanned, bool exclusive) const {
    Vector<DisplayMode> modes;
    for (const DisplayMode& mode : monitor.displayModes) {
        if ((stereoFilter && IsStereoModeKind(mode.stereoKind) != stereo) ||
            !FitsExclusivity(mode, exclusive) || (!includeSpanned && mode.spannedMode.kind != 0)) {
            continue;
        }
        auto same = std::find_if(modes.begin(), modes.end(), [&mode](const DisplayMode& kept) {
            return kept.width == mode.width && kept.height == mode.height;
        });
        if (same == modes.end()) {
            modes.push_back(mode);
        } else if (mode.refreshRate > same->refreshRate) {
            *same = mode;
        }
    }
    std::stable_sort(modes.begin(), modes.end(), MonitorModeLess);
    return modes;
}

int32_t YvMonitorImpl::NearestMode(const Vector<DisplayMode>& modes, uint32_t width, uint32_t height) const {
    // Three passes: same width, same height, any mode; "<=" keeps the last of equally close modes.
    for (int pass = 0; pass < 3; ++pass) {
        int32_t best = -1;
        uint64_t bestDistance = 0;
        for (size_t i = 0; i < modes.size(); ++i) {
            const DisplayMode& mode = modes[i];
            uint64_t distance;
            if (pass == 0) {
                if (mode.width != width) {
                    continue;
                }
                distance = AbsDifference(mode.height, height);
            } else if (pass == 1) {
                if (mode.height != height) {
                    continue;
                }
                distance = AbsDifference(mode.width, width);
            } else {
                distance = AbsDifference(uint64_t{mode.width} * mode.height, uint64_t{width} * height);
            }
            if (best < 0 || distance <= bestDistance) {
                best = static_cast<int32_t>(i);
                bestDistance = distance;
            }
        }
        if (best >= 0) {
            return best;
        }
    }
    return -1;
}

} // namespace yv
