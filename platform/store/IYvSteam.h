// The Steam store service.
// Implemented once by yv::YvSteamImpl; a platform component created and destroyed with the component table
// (platform/app/YvComponents.h) and reached through yv::GetSteam. The operations come with the features that
// use them.
#pragma once

namespace yv {

class IYvSteam {
public:
    virtual ~IYvSteam() = default;
};

} // namespace yv
