// Monitors, display modes and adapters.
// Implemented once by yv::YvMonitorImpl; a platform component created and destroyed with the component table
// (platform/app/YvComponents.h) and reached through yv::GetMonitor. The operations come with the features
// that use them.
#pragma once

namespace yv {

class IYvMonitor {
public:
    virtual ~IYvMonitor() = default;
};

} // namespace yv
