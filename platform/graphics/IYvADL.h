// The AMD display library (reported as not present here).
// Implemented once by yv::YvADLImpl; a platform component created and destroyed with the component table
// (platform/app/YvComponents.h) and reached through yv::GetADL. The operations come with the features that
// use them.
#pragma once

#include <cstdint>

namespace yv {

class IYvADL {
public:
    virtual ~IYvADL() = default;
    // Whether the display library is loaded.
    virtual bool IsAvailable() const = 0;
    // Refreshes the linked-GPU count for the monitor at that index (in exclusive fullscreen).
    virtual void ApplyMonitorSettings(uint32_t monitor) = 0;
    // The linked-GPU count of the current adapter.
    virtual uint32_t GetGpuCount() const = 0;
};

} // namespace yv
