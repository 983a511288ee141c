// Monitors, display modes and adapters.
// Implemented once by yv::YvMonitorImpl; a platform component created and destroyed with the component table
// (platform/app/YvComponents.h) and reached through yv::GetMonitor. The list always holds at least one
// monitor; handles returned by GetMonitor stay the service's and are valid until the list is rebuilt
// (callers that keep data clone them). Called from the main thread.
#pragma once

#include "platform/graphics/MonitorDesc.h"

#include <cstdint>

namespace yv {

class IYvMonitor {
public:
    virtual ~IYvMonitor() = default;

    virtual uint32_t GetCount() const = 0;
    // The monitor at that index; the last one when the index is not below the count.
    virtual const MonitorDescPtr& GetMonitor(uint32_t index) const = 0;

    // The first of the monitor's modes matching every attribute (exclusive excludes exclusivity kind 2,
    // not exclusive excludes kind 1; stereo means stereo kind 3 or 4). False when none does.
    virtual bool FindDisplayMode(const MonitorDesc& monitor, uint32_t width, uint32_t height,
                                 uint32_t refresh, bool stereo, bool exclusive, bool hdr, bool dlss,
                                 DisplayMode& found) const = 0;
    // The modes of that size with those attributes (stereo compared only with stereoFilter), sorted by
    // width, height and refresh rate.
    virtual Vector<DisplayMode> ListModesOfSize(const MonitorDesc& monitor, uint32_t width, uint32_t height,
                                                bool stereoFilter, bool stereo, bool exclusive, bool hdr,
                                                bool dlss) const = 0;
    // One mode per resolution (the highest refresh rate), sorted by width then height; spanned modes only
    // with includeSpanned.
    virtual Vector<DisplayMode> ListModes(const MonitorDesc& monitor, bool stereoFilter, bool stereo,
                                          bool includeSpanned, bool exclusive) const = 0;
    // The index of the mode with the same width and the closest height, else the same height and the
    // closest width, else the closest pixel count; the last of equally close modes; -1 for an empty list.
    virtual int32_t NearestMode(const Vector<DisplayMode>& modes, uint32_t width, uint32_t height) const = 0;
};

} // namespace yv
