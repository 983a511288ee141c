// The one implementation of yv::IYvCallstack; minimal until the features that use it are built.
#pragma once

#include "platform/crash/IYvCallstack.h"

namespace yv {

class YvCallstackImpl : public IYvCallstack {};

} // namespace yv
