// The one implementation of yv::IYvNvShadowPlay; minimal until the features that use it are built.
#pragma once

#include "platform/graphics/IYvNvShadowPlay.h"

namespace yv {

// The highlights kit does not exist on this platform: nothing to update.
class YvNvShadowPlayImpl : public IYvNvShadowPlay {
public:
    void Update() override {}
};

} // namespace yv
