// The effects system's per-frame screen-effects step, run by the camera's frame step and for every black
// frame: the global ramps advance by the game's frame step in the game's loop mode (engine/fx/GlobalRamps.h).
//
// The engine does not read the game's frame record: the game installs the source of the step and the loop
// mode at start-up. Without a source each call advances one 30 Hz frame in the running mode. Main thread
// only.
#pragma once

#include <cstdint>

namespace qel {

struct ScreenEffectsFrame {
    float step = 1.0f; // 30 Hz frames
    uint8_t loopMode = 0;
};

using ScreenEffectsFrameSource = ScreenEffectsFrame (*)();
void SetScreenEffectsFrameSource(ScreenEffectsFrameSource source);

void UpdateScreenEffects();

} // namespace qel
