// The swap chain: creation, display-settings changes and Present.
// Implemented once by yv::YvSwapChainImpl; a platform component created and destroyed with the component
// table (platform/app/YvComponents.h) and reached through yv::GetSwapChain. The operations come with the
// features that use them.
#pragma once

#include <cstdint>

namespace yv {

struct DisplaySettings;

// The swap chain's description record (48 bytes): size, pixel format, stereo, sampling, buffer usage and
// count, scaling, swap effect, alpha mode and flags.
struct SwapChainDescription {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t format = 0;
    uint32_t stereo = 0;
    uint32_t sampleCount = 0;
    uint32_t sampleQuality = 0;
    uint32_t bufferUsage = 0;
    uint32_t bufferCount = 0;
    uint32_t scaling = 0;
    uint32_t swapEffect = 0;
    uint32_t alphaMode = 0;
    uint32_t flags = 0;
};
static_assert(sizeof(SwapChainDescription) == 48);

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
    // The description of the swap chain in use; all zero before one exists.
    virtual SwapChainDescription GetDescription() const = 0;
};

} // namespace yv
