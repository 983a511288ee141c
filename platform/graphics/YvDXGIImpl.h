// The one implementation of yv::IYvDXGI; minimal until the features that use it are built.
#pragma once

#include "platform/graphics/IYvDXGI.h"

namespace yv {

class YvDXGIImpl : public IYvDXGI {};

} // namespace yv
