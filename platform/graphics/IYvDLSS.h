// Upscaling (reported as not present here).
// Implemented once by yv::YvDLSSImpl; a platform component created and destroyed with the component table
// (platform/app/YvComponents.h) and reached through yv::GetDLSS. The operations come with the features that
// use them.
#pragma once

namespace yv {

class IYvDLSS {
public:
    virtual ~IYvDLSS() = default;

    // Whether the adapter can run the upscaler at all, and whether it is ready for use.
    virtual bool IsSupported() const = 0;
    virtual bool IsAvailable() const = 0;
    // Prepares the upscaler on the probe device (an opaque handle).
    virtual void SetProbeDevice(void* probeDevice) = 0;
};

} // namespace yv
