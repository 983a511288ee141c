// The one implementation of yv::IYvDLSS; minimal until the features that use it are built.
#pragma once

#include "platform/graphics/IYvDLSS.h"

namespace yv {

class YvDLSSImpl : public IYvDLSS {};

} // namespace yv
