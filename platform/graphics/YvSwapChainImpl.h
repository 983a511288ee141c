// The one implementation of yv::IYvSwapChain; minimal until the features that use it are built.
#pragma once

#include "platform/graphics/IYvSwapChain.h"

namespace yv {

class YvSwapChainImpl : public IYvSwapChain {
public:
    bool Init(uint32_t factoryVersion, uint32_t) override {
        m_apiKind = factoryVersion == 3 ? 3 : 2;
        return true;
    }
    // There is no render back end yet: a null swap chain that accepts every setting and presents nothing.
    bool Create(const DisplaySettings&) override { return true; }
    bool ApplySettings(const DisplaySettings&) override { return true; }
    bool Present() override { return true; }
    SwapChainDescription GetDescription() const override { return {}; }
    void PrePresent(uint32_t) override {}
    uint32_t GetApiKind() const override { return m_apiKind; }
    // The null swap chain shows on no output.
    uint32_t GetOutputCount() const override { return 0; }
    SwapChainOutput GetOutput(uint32_t) const override { return {}; }
    SwapChainOutput GetCurrentOutputDesc() const override { return {}; }

private:
    // Direct3D 12's kind once prepared with the version-3 display factory.
    uint32_t m_apiKind = 2;
};

} // namespace yv
