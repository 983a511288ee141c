// NVIDIA driver services (reported as not present here).
// Implemented once by yv::YvNvidiaImpl; a platform component created and destroyed with the component table
// (platform/app/YvComponents.h) and reached through yv::GetNvidia. The operations come with the features that
// use them.
#pragma once

#include <cstdint>

namespace yv {

class IYvNvidia {
public:
    virtual ~IYvNvidia() = default;

    // Hands the stereo separation (in the driver's percent) to the stereo driver.
    virtual void SetStereoSeparation(float separation) = 0;
    // True when the stereo driver's window notices are not to be acted on.
    virtual bool IgnoresStereoNotices() const = 0;
    // Whether the vendor library is initialised.
    virtual bool IsAvailable() const = 0;
    // Checks the driver's shader extensions on the probe device (an opaque handle).
    virtual void SetProbeDevice(void* probeDevice) = 0;
    // Reads the linked-GPU count of the Direct3D 11 device (an opaque handle).
    virtual void ConfigureDevice(void* device) = 0;
    // The linked-GPU count; 1 by default.
    virtual uint32_t GetGpuCount() const = 0;
    // Whether the driver's stereo is on, and the eye it renders next.
    virtual bool IsStereoActive() const = 0;
    virtual void SetStereoEye(uint32_t eye) = 0;
};

} // namespace yv
