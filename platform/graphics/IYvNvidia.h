// NVIDIA driver services (reported as not present here).
// Implemented once by yv::YvNvidiaImpl; a platform component created and destroyed with the component table
// (platform/app/YvComponents.h) and reached through yv::GetNvidia. The operations come with the features that
// use them.
#pragma once

namespace yv {

class IYvNvidia {
public:
    virtual ~IYvNvidia() = default;

    // Hands the stereo separation (in the driver's percent) to the stereo driver.
    virtual void SetStereoSeparation(float separation) = 0;
    // True when the stereo driver's window notices are not to be acted on.
    virtual bool IgnoresStereoNotices() const = 0;
};

} // namespace yv
