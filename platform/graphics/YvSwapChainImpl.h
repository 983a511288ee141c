// The one implementation of yv::IYvSwapChain; minimal until the features that use it are built.
#pragma once

#include "platform/graphics/IYvSwapChain.h"

namespace yv {

// Nothing to prepare until the swap chain is built.
class YvSwapChainImpl : public IYvSwapChain {
public:
    bool Init(uint32_t, uint32_t) override { return true; }
};

} // namespace yv
