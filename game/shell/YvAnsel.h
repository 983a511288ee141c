// The game's side of the photo capture (yv::Ansel::GameInterface). A session may start only while the game
// plays with no menu open, no movie playing, no co-op session and no notification shown; it then hands the
// active view's camera to the capture, enters photo mode and pauses the capture-paused sounds (pause kind
// 11) and the pads' vibration. During a cinematic, or when photo mode refuses free movement, the session
// may only pause and take high-resolution shots. The end of a session leaves photo mode and resumes both.
// Registered with the capture service by the process entry (RegisterYvAnsel); lives as long as the process.
// Main thread.
//
// What the glue needs of subsystems that come later goes through YvAnselServices, a record of plain
// function pointers: an entry that is not connected is skipped (a query answers false or 0, and without
// the view transform no camera is handed over). ConnectYvAnselServices fills the entries whose services
// exist (the movie manager, the notification display, the sound manager, and the pads' vibration through
// FrameServices); the game state, the menu state and the co-op session come from ShellGameQueries.
#pragma once

#include "platform/graphics/IYvAnsel.h"

#include <cstdint>

namespace qel {
struct Matrix;
}

struct YvAnselServices {
    bool (*isMoviePlaying)() = nullptr;      // a full-screen movie plays
    bool (*isNotificationShown)() = nullptr; // the notification display shows or queues something
    // The active view: its camera-to-world transform (false: no view), vertical field of view in radians,
    // aspect ratio and near and far planes.
    bool (*getViewTransform)(qel::Matrix& out) = nullptr;
    float (*getViewFov)() = nullptr;
    float (*getViewAspectRatio)() = nullptr;
    float (*getViewNearPlane)() = nullptr;
    float (*getViewFarPlane)() = nullptr;
    // The photo-mode session: entering and leaving it for a capture, and whether it refuses free movement.
    void (*enterPhotoMode)() = nullptr;
    bool (*isFreeMovementRefused)() = nullptr;
    void (*exitPhotoMode)() = nullptr;
    bool (*isTimelineControllingPlayer)() = nullptr; // a cinematic drives the player
    void (*pauseSounds)(uint32_t pauseKind) = nullptr;
    void (*resumeSounds)(uint32_t pauseKind) = nullptr;
    void (*pausePadVibration)() = nullptr;
    void (*resumePadVibration)() = nullptr;
};

void SetYvAnselServices(const YvAnselServices& services);
const YvAnselServices& GetYvAnselServices();
// Connects the entries whose services exist, leaving the others as they are.
void ConnectYvAnselServices();

class YvAnsel : public yv::Ansel::GameInterface {
public:
    static constexpr int32_t PlayingGameState = 5;
    static constexpr uint32_t CaptureSoundPauseKind = 11;
    // 180 / pi as a float: the field of view goes to the capture in degrees.
    static constexpr float DegreesPerRadian = 57.295776f;

    bool StartSession(yv::Ansel::SessionConfig& config) override;
    void StopSession() override;
};

// Hands the object to the capture service once the component table exists; null unregisters.
void RegisterYvAnsel(YvAnsel* ansel);
