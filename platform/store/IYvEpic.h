// The Epic Online Services store service.
// Implemented once by yv::YvEpicImpl; a platform component created and destroyed with the component table
// (platform/app/YvComponents.h) and reached through yv::GetEpic. The operations come with the features that
// use them.
#pragma once

namespace yv {

class IYvEpic {
public:
    virtual ~IYvEpic() = default;
};

} // namespace yv
