// Call-stack capture and symbolisation.
// Implemented once by yv::YvCallstackImpl; a platform component created and destroyed with the component
// table (platform/app/YvComponents.h) and reached through yv::GetCallstack. The operations come with the
// features that use them.
#pragma once

namespace yv {

class IYvCallstack {
public:
    virtual ~IYvCallstack() = default;
};

} // namespace yv
