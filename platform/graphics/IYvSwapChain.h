// The swap chain: creation, display-settings changes and Present.
// Implemented once by yv::YvSwapChainImpl; a platform component created and destroyed with the component
// table (platform/app/YvComponents.h) and reached through yv::GetSwapChain. The operations come with the
// features that use them.
#pragma once

namespace yv {

class IYvSwapChain {
public:
    virtual ~IYvSwapChain() = default;
};

} // namespace yv
