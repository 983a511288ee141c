// The one implementation of yv::IYvSettings; minimal until the features that use it are built.
#pragma once

#include "platform/settings/IYvSettings.h"

namespace yv {

class YvSettingsImpl : public IYvSettings {};

} // namespace yv
