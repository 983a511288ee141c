// The display factory, adapters and the current swap chain.
// Implemented once by yv::YvDXGIImpl; a platform component created and destroyed with the component table
// (platform/app/YvComponents.h) and reached through yv::GetDXGI. The operations come with the features that
// use them.
#pragma once

#include <cstdint>

namespace yv {

// Adapter vendors as GetVendor reports them.
enum class GpuVendor : uint32_t { Other = 0, Amd = 1, Intel = 2, Nvidia = 3 };

// The swap chain object the display layer presents through, as other services reach it. Owned by the
// swap-chain service; valid while the DXGI service reports it.
class DxgiSwapChain {
public:
    virtual ~DxgiSwapChain() = default;

    // Whether the swap chain holds its output in exclusive fullscreen.
    virtual bool GetFullscreenState() const = 0;
    // Enters or leaves exclusive fullscreen; false when the change failed.
    virtual bool SetFullscreenState(bool fullscreen) = 0;
};

class IYvDXGI {
public:
    virtual ~IYvDXGI() = default;

    // The vendor of the adapter that drives the monitor at that index.
    virtual GpuVendor GetVendor(uint32_t monitor) const = 0;
    // Dedicated video memory of that adapter in bytes; 0 when unknown.
    virtual uint64_t GetDedicatedVideoMemory(uint32_t monitor) const = 0;
    // Local video memory of that adapter: the budget and the current usage in bytes. False (both 0) when
    // the adapter cannot report them.
    virtual bool QueryVideoMemoryInfo(uint32_t monitor, uint64_t& budget, uint64_t& currentUsage) = 0;
    // The current swap chain; null while none exists.
    virtual DxgiSwapChain* GetSwapChain() const = 0;
    // Whether the adapter of the monitor at that index is one of the AMD devices whose driver version is
    // checked at start-up.
    virtual bool NeedsAmdDriverCheck(uint32_t monitor) const = 0;
    // True when a factory exists and reports that the adapters changed since it was made.
    virtual bool IsFactoryStale() const = 0;
    // Makes the factory again (version 3 under Direct3D 12, else 2) and lets the monitor service enumerate
    // from it.
    virtual void RecreateFactory(uint32_t version) = 0;
    // Whether the swap chain's output still shows the desktop mode of the monitor at that index (same
    // size, aspect within 0.1); true without a swap chain.
    virtual bool OutputMatchesDesktopMode(uint32_t monitor) const = 0;
};

} // namespace yv
