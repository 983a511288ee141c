// The swap chain: creation, display-settings changes and Present.
// Implemented once by yv::YvSwapChainImpl; a platform component created and destroyed with the component
// table (platform/app/YvComponents.h) and reached through yv::GetSwapChain. The operations come with the
// features that use them.
#pragma once

#include <cstdint>

namespace yv {

struct DisplaySettings;

class IYvSwapChain {
public:
    virtual ~IYvSwapChain() = default;

    // Prepares the display factory (version 2 or 3) and the monitor list; false on failure.
    virtual bool Init(uint32_t factoryVersion, uint32_t flags) = 0;
    // Creation, a change to new settings and Present run on the internal render thread only (the
    // application object's render commands); false on failure, which the service logs.
    virtual bool Create(const DisplaySettings& settings) = 0;
    virtual bool ApplySettings(const DisplaySettings& settings) = 0;
    virtual bool Present() = 0;
};

} // namespace yv
