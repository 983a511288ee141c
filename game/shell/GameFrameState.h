// GameFrameState: the process-wide record of the frame's flags, the loop mode, the world step in 30 Hz
// units (1.0 is one frame at 30 frames per second), the millisecond clocks and the play time. Written on
// the main thread by the frame step, the loop-mode operations and the level change; read everywhere.
// The game clocks (GameClock) run beside it: the game clock at the game time scale, the world clock at the
// product of both time scales.
#pragma once

#include "engine/stream/WorldStep.h"

#include <cstdint>

// Loop modes (GameFrameState::loopMode).
enum LoopMode : uint8_t {
    LoopMode_Running = 0,
    LoopMode_Paused = 2,
    LoopMode_Frozen = 4,
    LoopMode_PhotoMode = 6,
    LoopMode_PhotoStep = 7,
};

constexpr uint32_t LoopFlagPaused = 0x10000000u;        // loopFlags
constexpr uint32_t LoopFlagResetRequest = 0x100u;       // loopFlags: a level change is requested
constexpr uint32_t LoopFlagLevelLoadClear = 0x80u;      // loopFlags: cleared by every level load
constexpr uint32_t LoopFlagPauseMenu = 0x40000000u;     // loopFlags: cleared when a pause ends
constexpr uint32_t LoopFlag2GameClockHold = 0x1000u;    // loopFlags2
constexpr uint32_t LoopFlag2DeathReset = 0x80000u;      // loopFlags2: a death reset is requested
constexpr uint32_t LoopFlag2RestoringSaved = 0x200000u; // loopFlags2: the game is restored from saved data
constexpr uint32_t FrameFlagReducedUpdate = 0x100000u;  // flags: the reduced world update replaces the modes
constexpr uint32_t FrameFlag2WorldUpdated = 0x2000u;    // flags2: cleared at the start of every world update
constexpr uint8_t StepFlagFixedStep = 0x04u;            // stepFlags: every step is 33333 microseconds

struct GameFrameState {
    uint32_t flags = 0;
    uint32_t flags2 = 0;
    uint8_t stepFlags = 0;
    uint32_t frameCounter = 0;
    uint32_t worldUpdateCount = 0;
    uint32_t phase = 0; // 31 bits, advanced by the step in 1/4096 units
    uint32_t loopFlags = 0;
    uint32_t loopFlags2 = 0;
    uint8_t loopMode = LoopMode_Running;
    uint32_t realTimeMs = 0;
    uint32_t advancedFrames = 0;
    uint32_t gameTimeMs = 0; // unpaused game time
    uint32_t stepMs = 0;
    uint64_t frameStartUs = 0;
    uint64_t lastTimeUs = 0;
    uint64_t frameDeltaUs = 0;
    float rawStep = 1.0f;
    float scaledStep = 1.0f; // the argument of the next shell frame
    float stepCopy = 1.0f;
    int32_t lockedStepMode = 1; // 1: 33333, 2: 50000, 3: 16667 microseconds after a pause
    int32_t playerObjectId = 0;
    int64_t playTimeUs = 0;
    bool inPlaceResetAllowed = true;
    qel::WorldStep world; // step, unscaledStep and what derives from them
    uint32_t gameClockMs = 0;
    uint32_t advancedMs = 0;
    char nextUnitName[128] = {};
    uint8_t levelChangeKind = 0;        // 2 and 4: level changes, 8: back to the front end
    bool levelChangeInProgress = false; // from the change's set-up until the level load starts
};

struct GameClock {
    double milliseconds = 0.0;
    double seconds = 0.0;
    double scale = 1.0;
    uint64_t lastAdvanceUs = 0;
};

GameFrameState& GetGameFrameState();
// 0: the game clock, 1: the world clock.
GameClock& GetGameClock(uint32_t index);
