// The one implementation of yv::IYvInput; minimal until the features that use it are built.
#pragma once

#include "platform/input/IYvInput.h"

namespace yv {

class YvInputImpl : public IYvInput {};

} // namespace yv
