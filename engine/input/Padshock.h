// The pad vibration system: per pad (20, indexed like players) 16 pattern players that play named
// multi-channel curves from a padshock library, and 8 simple rumble slots of four timed channel strengths.
// Patterns start silent (PlayPattern) and play once resumed; the pause holds every playing pattern and the
// resume lets them play again on pads whose game pad is active; the level exit stops everything. The input
// layer's push and pop save and restore the simple rumbles.
//
// Libraries are parsed from the library file's bytes (LoadLibrary): a file that is too short, whose
// pattern or channel records leave the file, whose names are not terminated, or whose channels have more
// than 8 channels or no keys, is refused as a whole. Mixing the channels into the pads' motors once per
// frame needs the combined devices' motors, which do not exist yet: the players and slots keep their state
// and times, nothing is written to a motor. Main thread only; process-wide state.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qel {

class Padshock {
public:
    static constexpr uint32_t PadCount = 20;
    static constexpr uint32_t PlayersPerPad = 16;
    static constexpr uint32_t SlotsPerPad = 8;
    static constexpr uint32_t MaxChannels = 8;
    static constexpr int32_t StartedPriority = 128;

    // Parses a library file and makes it the default library (the one PlayPattern searches); the patterns
    // of the previous library stop. False for a broken file (the previous library and its patterns stay).
    static bool LoadLibrary(const uint8_t* data, size_t size);
    static uint32_t GetPatternCount();
    // Every pad reset and the players cleared; the library stays.
    static void Reset();
    // The pad's simple slots and their saved copy cleared.
    static void ResetPad(uint32_t pad);

    // Starts the named pattern (names compare without regard to case) on the pad, silent until
    // ResumePattern: its id (odd, growing), 0 when the pad is out of range or the library lacks the name.
    static int32_t PlayPattern(uint32_t pad, const char* name);
    // An active player that is not playing starts playing when its pad's game pad is active.
    static void ResumePattern(int32_t id);
    // Without release the player is cleared at once; with release a looping pattern plays out past its
    // loop end (a non-looping one is left to finish).
    static void StopPattern(int32_t id, bool release);
    static bool IsPatternActive(int32_t id);
    static bool IsPatternPlaying(int32_t id);
    static bool IsPatternReleasing(int32_t id);
    // Every playing player stops playing.
    static void PauseAll();
    // On every pad whose game pad is active, every active player plays again.
    static void ResumeAll();
    // With release every looping pattern is released; without, every player is cleared and every pad
    // reset.
    static void StopAll(bool release);

    // Simple rumbles; durations count frames of the current frame step (SetFrameSeconds).
    static void RumbleOnOff(uint32_t pad, bool on, float duration);
    static void RumbleLevel(uint32_t pad, uint8_t level, float duration);
    // The strength and remaining time of a slot channel (0 outside the ranges).
    static float GetSlotStrength(uint32_t pad, uint32_t slot, uint32_t channel);
    static float GetSlotTime(uint32_t pad, uint32_t slot, uint32_t channel);
    static void SetFrameSeconds(float seconds);

    // Push: every pad's simple slots to the saved copy, then cleared. Pop: the saved copy back.
    static void SaveState();
    static void RestoreState();

    static void EnableVibration();
    static void DisableVibration();
    static bool IsVibrationEnabled();

    // Whether the platform reports the game pad of a player active (null: none is).
    using GamepadActiveQuery = bool (*)(uint32_t player);
    static void SetGamepadActiveQuery(GamepadActiveQuery query);
};

// The names the game shell uses for the pause, the resume and the level exit.
inline void PausePadVibration() {
    Padshock::PauseAll();
}
inline void ResumePadVibration() {
    Padshock::ResumeAll();
}
// keep: looping patterns are released and everything else stays; otherwise everything is cleared.
inline void StopPadVibration(bool keep) {
    Padshock::StopAll(keep);
}
inline void EnablePadVibration() {
    Padshock::EnableVibration();
}
inline void DisablePadVibration() {
    Padshock::DisableVibration();
}

} // namespace qel
