// In-game photo capture (reported as not present here).
// Implemented once by yv::YvAnselImpl; a platform component created and destroyed with the component table
// (platform/app/YvComponents.h) and reached through yv::GetAnsel. The operations come with the features that
// use them.
#pragma once

namespace yv {

class IYvAnsel {
public:
    virtual ~IYvAnsel() = default;
};

} // namespace yv
