// The one implementation of yv::IYvSwapChain; minimal until the features that use it are built.
#pragma once

#include "platform/graphics/IYvSwapChain.h"

namespace yv {

class YvSwapChainImpl : public IYvSwapChain {
public:
    bool Init(uint32_t, uint32_t) override { return true; }
    // There is no render back end yet: a null swap chain that accepts every setting and presents nothing.
    bool Create(const DisplaySettings&) override { return true; }
    bool ApplySettings(const DisplaySettings&) override { return true; }
    bool Present() override { return true; }
    SwapChainDescription GetDescription() const override { return {}; }
};

} // namespace yv
