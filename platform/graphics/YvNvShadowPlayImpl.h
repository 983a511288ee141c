// The one implementation of yv::IYvNvShadowPlay; minimal until the features that use it are built.
#pragma once

#include "platform/graphics/IYvNvShadowPlay.h"

namespace yv {

class YvNvShadowPlayImpl : public IYvNvShadowPlay {};

} // namespace yv
