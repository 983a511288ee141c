// The one implementation of yv::IYvEyeTracker; minimal until the features that use it are built.
#pragma once

#include "platform/input/IYvEyeTracker.h"

namespace yv::Tobii {

class YvTobiiEyetracker : public yv::IYvEyeTracker {};

} // namespace yv::Tobii
