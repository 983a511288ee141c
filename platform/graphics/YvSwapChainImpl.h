// The one implementation of yv::IYvSwapChain; minimal until the features that use it are built.
#pragma once

#include "platform/graphics/IYvSwapChain.h"

namespace yv {

class YvSwapChainImpl : public IYvSwapChain {};

} // namespace yv
