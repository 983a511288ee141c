// What the display-settings callbacks receive: the swap chain's description when enforcement started and
// a copy of the settings that were current then (before the change). A plain value record.
#pragma once

#include "platform/graphics/IYvSwapChain.h"
#include "platform/settings/DisplaySettings.h"

namespace yv {

struct DisplaySettingsChange {
    SwapChainDescription swapChain;
    DisplaySettings settings;
};

} // namespace yv
