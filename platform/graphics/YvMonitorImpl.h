// The one implementation of yv::IYvMonitor; minimal until the features that use it are built.
#pragma once

#include "platform/graphics/IYvMonitor.h"

namespace yv {

class YvMonitorImpl : public IYvMonitor {};

} // namespace yv
