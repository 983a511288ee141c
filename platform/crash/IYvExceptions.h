// Exception handling, crash reports and their annotations.
// Implemented once by yv::YvExceptionsImpl; a platform component created and destroyed with the component
// table (platform/app/YvComponents.h) and reached through yv::GetExceptions. The operations come with the
// features that use them.
#pragma once

namespace yv {

class IYvExceptions {
public:
    virtual ~IYvExceptions() = default;
};

} // namespace yv
