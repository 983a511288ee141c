// Whether the world stands still this frame, as the world update tells the effects system (true in the
// loop modes where the world does not advance), with the loop mode it was told in. Read by the effect
// steps. Main thread only; false and mode 0 at start.
#pragma once

#include <cstdint>

namespace qel {

void SetWorldStill(bool still, uint8_t loopMode);
bool IsWorldStill();
uint8_t GetWorldStillLoopMode();

} // namespace qel
