// In-game photo capture (reported as not present here).
// Implemented once by yv::YvAnselImpl; a platform component created and destroyed with the component table
// (platform/app/YvComponents.h) and reached through yv::GetAnsel. The operations come with the features that
// use them.
//
// The game answers the capture's questions through yv::Ansel::GameInterface, registered with
// SetGameInterface (not owned; it outlives the table): whether a session may start, with which
// permissions, and that a session ended.
#pragma once

#include <cstdint>

namespace yv {

namespace Ansel {

// What a capture session may do, in the capture kit's order; all refused until the game allows them.
struct SessionConfig {
    bool isTranslationAllowed = false;
    bool isRotationAllowed = false;
    bool isFovChangeAllowed = false;
    bool isPauseAllowed = false;
    bool isHighresAllowed = false;
    bool is360MonoAllowed = false;
    bool is360StereoAllowed = false;
};

class GameInterface {
public:
    // Asked when the player starts a session: fills the permissions, false refuses the session.
    virtual bool StartSession(SessionConfig& config) = 0;
    // Told when a session has ended.
    virtual void StopSession() = 0;
    virtual ~GameInterface() = default;
};

} // namespace Ansel

// The camera exchanged with the capture: position, rotation quaternion (x, y, z, w), vertical field of
// view in degrees, aspect ratio, near and far planes and the projection offsets.
struct AnselCamera {
    float position[3] = {0.0f, 0.0f, 0.0f};
    float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float fov = 0.0f;
    float aspectRatio = 0.0f;
    float nearPlane = 0.0f;
    float farPlane = 0.0f;
    float projectionOffsetX = 0.0f;
    float projectionOffsetY = 0.0f;
};

// The capture's configuration: the capture latency and settle frames, the free camera's speed in world
// units per second and the world's right, up and forward axes.
struct AnselConfig {
    int32_t captureLatency = 0;
    int32_t captureSettle = 0;
    float translationSpeed = 0.0f;
    float right[3] = {1.0f, 0.0f, 0.0f};
    float up[3] = {0.0f, 1.0f, 0.0f};
    float forward[3] = {0.0f, 0.0f, 1.0f};
};

class IYvAnsel {
public:
    virtual ~IYvAnsel() = default;
    // Whether a capture session is running; SetActive(false) ends it.
    virtual bool IsCaptureActive() const = 0;
    virtual void SetActive(bool active) = 0;
    // Keeps the game's side (null forgets it).
    virtual void SetGameInterface(Ansel::GameInterface* gameInterface) = 0;
    virtual Ansel::GameInterface* GetGameInterface() const = 0;
    // The camera handed to the capture, and the one it hands back.
    virtual void SetCamera(const AnselCamera& camera) = 0;
    virtual void GetCamera(AnselCamera& camera) const = 0;
    virtual void Configure(const AnselConfig& config) = 0;
};

} // namespace yv
