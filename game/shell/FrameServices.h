// FrameServices: the operations of other subsystems that the main loop's frame, the shell frame and the
// loop-mode operations call, one entry per operation, in the order the frame calls them.
//
// A subsystem connects its operations at start-up (SetFrameServices with a copy of the current record and
// its entries filled). An entry that is not connected is skipped: its service does not exist, so nothing
// happens and queries answer false or 0. The main loop itself owns what it does between the calls (the
// photo-step mode change, the garbage-collection work rule, the skips of absent managers). Main thread
// only; connect before the first frame.
#pragma once

#include <cstdint>

struct FrameServices {
    // The main loop's per-frame services, in frame order (those the loop reaches directly are not here:
    // the menu states, the player infos, the downloadable content and the network manager).
    void (*handleSaveStatus)() = nullptr;           // the save/load coordinator reacts to the back end
    void (*processSaveQueue)() = nullptr;           // the save back end's queue of storage operations
    void (*updateUiInput)() = nullptr;              // the UI input manager
    void (*updateWidgets)() = nullptr;              // the UI widget manager
    void (*updateMovieManager)() = nullptr;         // the UI movie manager
    void (*updateImageLoader)() = nullptr;          // the UI image requests
    void (*updateUsers)() = nullptr;                // the user manager (sign-in and store state)
    void (*updateMoviePlayback)() = nullptr;        // the full-screen movie slot
    void (*updateMacroPermutations)() = nullptr;    // the macro-permutation manager
    void (*updateChallengeMode)() = nullptr;        // the challenge-barrow mode manager
    void (*updateOnline)() = nullptr;               // the online services layer
    void (*updateBuildPoints)() = nullptr;          // the build-point component manager
    void (*updateProximityIndicators)() = nullptr;  // the proximity indicator pool
    void (*updateWarnings)() = nullptr;             // the warning manager
    bool (*pumpResourceLoading)() = nullptr;        // true while file-system work is in flight
    bool (*sceneExists)() = nullptr;                // the scene, for its job flush
    void (*flushSceneJobs)() = nullptr;             // starts the scene's job chain once and waits for it
    void (*updateNotificationRequests)() = nullptr; // the instances' queued notification requests
    void (*updateNotificationDisplay)() = nullptr;  // the notification display manager

    // The shell frame, in frame order.
    void (*processObjectZoneRequests)() = nullptr; // the zone manager's queued requests, time-limited
    void (*updateSoundManager)() = nullptr;
    void (*wakeSoundUpdateControl)() = nullptr;
    void (*updateInputDevices)(float seconds) = nullptr;
    void (*updateSoundQueue)() = nullptr;
    void (*processDelayedInstanceDeaths)() = nullptr;
    void (*updateScripts)(float seconds) = nullptr;
    void (*collectAllGarbage)() = nullptr;         // a full script garbage collection
    uint32_t (*getGarbageObjectCount)() = nullptr; // the collector's object count
    void (*startGarbageCycle)() = nullptr;         // starts a collection cycle when none is running
    void (*stepGarbage)(uint32_t units) = nullptr; // advances the running cycle by that many units
    void (*flushChangedScriptMaps)() = nullptr;
    // The wait frame: the instance system's per-wait birth budget (larger while a movie plays) and the
    // save back end's update.
    bool (*isMoviePlaying)() = nullptr;
    void (*setBirthBudget)(uint32_t budget) = nullptr;
    void (*updateSaveBackEnd)() = nullptr;
    // The benchmark control at the end of the shell frame: gets the running flag, answers the new one.
    bool (*benchmarkFrame)(bool running) = nullptr;

    // The notification display manager and the user manager's held notice (DismissUserNotice).
    bool (*isNotificationShowing)(int32_t id) = nullptr;             // queued or shown
    void (*dismissNotification)(int32_t id, int32_t kind) = nullptr; // kind -1 matches any
    int32_t* (*heldUserNotice)() = nullptr; // the id of the notice the user manager showed, -1 when none

    // The frame step's clock advance: the play time in whole seconds, for the saved global-state record and
    // global tuning value 40.
    void (*storePlayTimeSeconds)(uint32_t seconds) = nullptr;

    // The loop-mode operations and the pause listener.
    void (*pauseSoundByKind)(int32_t kind) = nullptr;
    void (*resumeSoundByKind)(int32_t kind) = nullptr;
    void (*pausePadVibration)() = nullptr;
    void (*resumePadVibration)() = nullptr;
    void (*saveInputState)() = nullptr;    // current input state to previous, current cleared
    void (*restoreInputState)() = nullptr; // previous input state back to current
    void (*pauseScripts)() = nullptr;
    void (*resumeScripts)() = nullptr;
    void (*clearPlayersPaused)() = nullptr; // the paused bit of every player's record
    void (*lockPlayerInput)() = nullptr;
    void (*unlockPlayerInput)() = nullptr;
};

void SetFrameServices(const FrameServices& services);
const FrameServices& GetFrameServices();
