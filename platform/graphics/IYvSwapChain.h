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

// One output (monitor) of the swap chain's adapter: its desktop rectangle, rotation and whether it is part
// of the desktop.
struct SwapChainOutput {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    uint32_t rotation = 0;
    bool attachedToDesktop = false;
};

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
    // Per-eye preparation right before a Present (eye 0 without stereo).
    virtual void PrePresent(uint32_t eye) = 0;
    // 3 under Direct3D 12, else 2.
    virtual uint32_t GetApiKind() const = 0;
    // The outputs of the swap chain's adapter; an index past the count gives an all-zero record.
    virtual uint32_t GetOutputCount() const = 0;
    virtual SwapChainOutput GetOutput(uint32_t index) const = 0;
    // The output the swap chain shows on (all zero without one).
    virtual SwapChainOutput GetCurrentOutputDesc() const = 0;
};

} // namespace yv
