// The effect module's table of global ramped values: twelve entries (0 to 11), each a value from 0 to 100
// that moves linearly towards its target over a number of 30 Hz frames after an optional delay. Entries 9
// (the loading fade) and 10 (the script fade) are the screen fades. A finished ramp keeps its value until
// the next start or reset.
//
// Main thread only. An index outside the table is ignored by the writers; the queries answer 0 or false
// for it. The full-screen overlays the entries stand for are not drawn yet (the render device has no
// immediate 2D path); the values and their stepping are complete.
#pragma once

#include <cstdint>

namespace qel {

class GlobalRamps {
public:
    static constexpr int32_t Count = 12;
    static constexpr int32_t LoadingFade = 9;
    static constexpr int32_t ScriptFade = 10;
    // The loop mode in which only the loading fade steps (a level is loading or the world is paused).
    static constexpr uint8_t LoadingLoopMode = 2;

    struct Entry {
        float value = 0.0f;
        float target = 0.0f;
        float step = 0.0f;  // change per 30 Hz frame
        float delay = 0.0f; // frames to wait before stepping
    };

    // The entry of that index, null outside the table.
    static const Entry* GetEntry(int32_t index);
    static bool GetWideBars();
    static void SetWideBars(bool on);
};

// Starts entry index towards target: at once (no delay) when frames is below 2, else linearly over that
// many frames after delay frames (a negative delay counts as 0).
void StartGlobalRamp(int32_t index, int32_t target, int32_t frames, int32_t delay);
// One entry's value, target and delay to 0 (its step is kept).
void ResetGlobalRamp(int32_t index);
// Every entry's value, target and delay to 0 at once, and the wide-bars flag cleared.
void ResetGlobalRamps();
float GetGlobalRampValue(int32_t index);
// True when the value equals the target.
bool HasGlobalRampReachedTarget(int32_t index);
// True while the value rises towards its target, or rests at a target other than 0; false while it falls
// or rests at 0.
bool IsGlobalRampActive(int32_t index);
// True when any of entries 11, 9, 10, 3 or 4 stands exactly at 100.
bool IsScreenCovered();
// The per-frame step by step 30 Hz frames: a delayed entry counts its delay down, any other moves by its
// step and stops at its target. In loopMode GlobalRamps::LoadingLoopMode only the loading fade steps.
void UpdateGlobalRamps(float step, uint8_t loopMode);

} // namespace qel
