// The one implementation of yv::IYvADL; minimal until the features that use it are built.
#pragma once

#include "platform/graphics/IYvADL.h"

namespace yv {

class YvADLImpl : public IYvADL {};

} // namespace yv
