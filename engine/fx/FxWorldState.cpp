#include "engine/fx/FxWorldState.h"

namespace qel {

namespace {

bool s_fxWorldStill = false;
uint8_t s_fxWorldStillLoopMode = 0;

} // namespace

void SetWorldStill(bool still, uint8_t loopMode) {
    s_fxWorldStill = still;
    s_fxWorldStillLoopMode = loopMode;
}

bool IsWorldStill() {
    return s_fxWorldStill;
}

uint8_t GetWorldStillLoopMode() {
    return s_fxWorldStillLoopMode;
}

} // namespace qel
