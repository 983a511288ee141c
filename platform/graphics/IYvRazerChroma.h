// Keyboard lighting schemes (reported as not present here).
// Implemented once by yv::YvRazerChromaImpl; a platform component created and destroyed with the component
// table (platform/app/YvComponents.h) and reached through yv::GetRazerChroma. The operations come with the
// features that use them.
#pragma once

namespace yv {

class IYvRazerChroma {
public:
    virtual ~IYvRazerChroma() = default;
};

} // namespace yv
