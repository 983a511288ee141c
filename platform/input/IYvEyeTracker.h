// The eye tracker (no device here).
// Implemented once by yv::Tobii::YvTobiiEyetracker; a platform component created and destroyed with the
// component table (platform/app/YvComponents.h) and reached through yv::GetEyeTracker. The operations come
// with the features that use them.
#pragma once

namespace yv {

class IYvEyeTracker {
public:
    virtual ~IYvEyeTracker() = default;
    // Per-frame update (main thread); at most 0.1 seconds are counted.
    virtual void Update(float seconds) = 0;
    // Ends the tracker's session and forgets its device; the main loop's exit calls it before the platform
    // components are destroyed.
    virtual void Shutdown() = 0;
};

} // namespace yv
