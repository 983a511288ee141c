// The one implementation of yv::IYvSteam; minimal until the features that use it are built.
#pragma once

#include "platform/store/IYvSteam.h"

namespace yv {

class YvSteamImpl : public IYvSteam {};

} // namespace yv
