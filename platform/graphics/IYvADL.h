// The AMD display library (reported as not present here).
// Implemented once by yv::YvADLImpl; a platform component created and destroyed with the component table
// (platform/app/YvComponents.h) and reached through yv::GetADL. The operations come with the features that
// use them.
#pragma once

namespace yv {

class IYvADL {
public:
    virtual ~IYvADL() = default;
};

} // namespace yv
