// The one implementation of yv::IYvExceptions; minimal until the features that use it are built.
#pragma once

#include "platform/crash/IYvExceptions.h"

namespace yv {

class YvExceptionsImpl : public IYvExceptions {};

} // namespace yv
