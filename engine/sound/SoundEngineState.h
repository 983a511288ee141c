// The sound engine's global states: one current state per state group, set by sound actions of design data
// and read by whatever plays sounds. A group that was never set (or was reset) has state 0. Group and state
// are the kit's 32-bit IDs; nothing here interprets them. Main thread.
#pragma once

#include <cstdint>

namespace AK::SoundEngine {
// The state of the group becomes `state`; answers true (the kit refuses nothing here).
bool SetState(uint32_t group, uint32_t state);
} // namespace AK::SoundEngine

namespace qel {
struct SoundEngineStates {
    // The current state of the group, 0 when never set.
    static uint32_t Get(uint32_t group);
    // How many times a state was set since the last reset (tests, diagnostics).
    static uint32_t GetSetCount();
    // Forgets every group's state (session end, tests).
    static void Reset();
};
} // namespace qel
