// In-game photo capture (reported as not present here).
// Implemented once by yv::YvAnselImpl; a platform component created and destroyed with the component table
// (platform/app/YvComponents.h) and reached through yv::GetAnsel. The operations come with the features that
// use them.
#pragma once

namespace yv {

class IYvAnsel {
public:
    virtual ~IYvAnsel() = default;
    // Whether a capture session is running; SetActive(false) ends it.
    virtual bool IsCaptureActive() const = 0;
    virtual void SetActive(bool active) = 0;
};

} // namespace yv
