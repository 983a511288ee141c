// The one implementation of yv::IYvEpic; minimal until the features that use it are built.
#pragma once

#include "platform/store/IYvEpic.h"

namespace yv {

class YvEpicImpl : public IYvEpic {};

} // namespace yv
