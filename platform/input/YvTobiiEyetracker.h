// The one implementation of yv::IYvEyeTracker; minimal until the features that use it are built.
#pragma once

#include "platform/input/IYvEyeTracker.h"

namespace yv::Tobii {

// No eye tracker exists on this platform: nothing to read.
class YvTobiiEyetracker : public yv::IYvEyeTracker {
public:
    void Update(float) override {}
    // Without a device there is no session to end.
    void Shutdown() override {}
};

} // namespace yv::Tobii
