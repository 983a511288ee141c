// The one implementation of yv::IYvDXGI; minimal until the features that use it are built.
#pragma once

#include "platform/graphics/IYvDXGI.h"

namespace yv {

// No adapter is enumerated yet: vendor unknown, no memory figures. The swap chain is the one the
// swap-chain service registers (not owned), null until then.
class YvDXGIImpl : public IYvDXGI {
public:
    GpuVendor GetVendor(uint32_t) const override { return GpuVendor::Other; }
    uint64_t GetDedicatedVideoMemory(uint32_t) const override { return 0; }
    bool QueryVideoMemoryInfo(uint32_t, uint64_t& budget, uint64_t& currentUsage) override {
        budget = 0;
        currentUsage = 0;
        return false;
    }
    DxgiSwapChain* GetSwapChain() const override { return m_swapChain; }
    // No adapter list: no AMD device to check. The factory is never made, so it never goes stale.
    bool NeedsAmdDriverCheck(uint32_t) const override { return false; }
    bool IsFactoryStale() const override { return false; }
    void RecreateFactory(uint32_t) override {}
    bool OutputMatchesDesktopMode(uint32_t) const override { return true; }

    // Null when the swap chain goes away.
    void SetSwapChain(DxgiSwapChain* swapChain) { m_swapChain = swapChain; }

private:
    DxgiSwapChain* m_swapChain = nullptr;
};

} // namespace yv
