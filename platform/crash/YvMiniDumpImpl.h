// The one implementation of yv::IYvMiniDump; minimal until the features that use it are built.
#pragma once

#include "platform/crash/IYvMiniDump.h"

namespace yv {

class YvMiniDumpImpl : public IYvMiniDump {};

} // namespace yv
