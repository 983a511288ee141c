// What the timelines need of the rest of the program: the game clock and frame, the level and streaming
// state, the world-streaming switch, the local player's skip input, the cinematic's sound, the cinematic
// metric and the user interface (menu lock, HUD suppression and the skip widget). The game and the
// subsystems that own these connect the entries at start-up; an entry that is not connected is skipped (a
// query answers false, 0 or -1, an action does nothing), so a timeline never fails because a neighbour is
// absent. Tests install recording fakes. Main thread only.
#pragma once

#include <cstdint>

class Instance;

namespace qel {

struct Vector3;

// A play of the sound engine that a timeline's clock may follow; counted by the sound code.
class TimelineSoundPlay;

struct TimelineServices {
    // The clock in milliseconds that timelines advance by, and the frame number.
    uint32_t (*clockMs)() = nullptr;
    uint32_t (*frameNumber)() = nullptr;
    // The frame step runs with a fixed time step (the clock then never follows a sound or another timeline).
    bool (*isFixedTimeStep)() = nullptr;
    // The game is unloading or reloading a level.
    bool (*isLevelUnloading)() = nullptr;
    // No stream unit is loading.
    bool (*isStreamingIdle)() = nullptr;
    void (*setWorldStreamingSwitch)(bool on) = nullptr;
    // The world offset of a stream unit.
    bool (*getUnitWorldOffset)(uint32_t unitId, Vector3& out) = nullptr;

    // The local player's input device: any input at all, and the skip action (400) down.
    bool (*isAnyInputActive)() = nullptr;
    bool (*isSkipActionDown)() = nullptr;

    // The sound a timeline follows: count a play up or down, whether it still plays, its position in
    // seconds (-1: none), stop it with a fade; post the skip sound and release its play at once.
    void (*addRefSoundPlay)(TimelineSoundPlay* play) = nullptr;
    void (*releaseSoundPlay)(TimelineSoundPlay* play) = nullptr;
    bool (*isSoundPlayAlive)(TimelineSoundPlay* play) = nullptr;
    float (*getSoundPlayPosition)(TimelineSoundPlay* play) = nullptr;
    void (*stopSoundPlay)(TimelineSoundPlay* play, float fadeSeconds) = nullptr;
    void (*postSkipSound)() = nullptr;

    // The cinematic metric: its time, whether it was skipped, the timeline's instance handle and object name.
    void (*reportCinematicMetric)(float time, bool skipped, uint64_t handle, const char* name) = nullptr;
};

// The user interface of cinematics, registered by the game's UI.
struct TimelineUiServices {
    void (*setMenusAllowed)(bool allowed) = nullptr;
    void (*blockMenus)(float seconds) = nullptr;
    // The local player's inventory closes its open widget.
    void (*closeInventoryWidget)() = nullptr;
    void (*setHudSuppressed)(bool on, float fadeSeconds) = nullptr;
    // The skip widget: created (type 61, under the root widget of layer 3; -1 when none could be made),
    // opened, asked whether it shows, closed, and its movie function called with a bool.
    int32_t (*createSkipWidget)() = nullptr;
    void (*openWidget)(int32_t id) = nullptr;
    bool (*isWidgetVisible)(int32_t id) = nullptr;
    void (*closeWidget)(int32_t id) = nullptr;
    void (*callWidget)(int32_t id, const char* function, bool value) = nullptr;
};

void SetTimelineServices(const TimelineServices& services);
const TimelineServices& GetTimelineServices();
void SetTimelineUiServices(const TimelineUiServices& services);
const TimelineUiServices& GetTimelineUiServices();

} // namespace qel
