// The one implementation of yv::IYvRazerChroma; minimal until the features that use it are built.
#pragma once

#include "platform/graphics/IYvRazerChroma.h"

namespace yv {

class YvRazerChromaImpl : public IYvRazerChroma {};

} // namespace yv
