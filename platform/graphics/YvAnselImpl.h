// The one implementation of yv::IYvAnsel; minimal until the features that use it are built.
#pragma once

#include "platform/graphics/IYvAnsel.h"

namespace yv {

class YvAnselImpl : public IYvAnsel {};

} // namespace yv
