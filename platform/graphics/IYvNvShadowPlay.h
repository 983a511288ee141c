// Recording highlights (reported as not present here).
// Implemented once by yv::YvNvShadowPlayImpl; a platform component created and destroyed with the component
// table (platform/app/YvComponents.h) and reached through yv::GetNvShadowPlay. The operations come with the
// features that use them.
#pragma once

namespace yv {

class IYvNvShadowPlay {
public:
    virtual ~IYvNvShadowPlay() = default;
    // Per-frame update (main thread).
    virtual void Update() = 0;
};

} // namespace yv
