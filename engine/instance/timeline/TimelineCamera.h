// TimelineCamera: the one camera of the timelines. A cinematic whose effect-key record has the camera flag
// and a camera track with keys drives the game camera: before it plays, the camera attaches to its
// placement, pushes a timeline controller (type 7) onto the local player's camera component and every frame
// poses that controller from the track (30 keys a second: Euler angles, position in the timeline's space,
// horizontal field of view). It detects cuts (a key shown without interpolation), announces a coming cut up
// to 4 keys ahead to the visual environment's cut prediction, and hands the camera back to the gameplay
// camera before the end (the owner's blend-out lead) or at once with a blend at a skip. A camera track with
// no keys is never attached: there would be nothing to sample.
//
// The camera subsystem and the player are reached through TimelineCameraServices (connected by them at
// start-up; an entry not connected is skipped and a query answers null, 0 or false). The flags byte is
// readable by other code (animation layers, the player's gravity switch). Main thread only.
#pragma once

#include "engine/core/math/Matrix.h"
#include "engine/core/math/Quat.h"
#include "engine/core/math/Vector3.h"
#include "engine/instance/timeline/TimelineStateMachine.h"

#include <cstdint>

class CameraComponent;

namespace qel {

class TimelinePlacement;
// A camera controller of the camera subsystem; opaque here.
class CameraController;

// What a pushed timeline controller is made with.
struct TimelineCameraPush {
    float blendInTime = 0.0f;
    int32_t blendParameter = 0;
    float turnLimits[2] = {}; // radians
    float distanceLimit = 0.0f; // 0: none
};

// A controller's blend parameters for the hand-back: blend-out time, the yaw, pitch and third blend modes,
// two flag bytes and the yaw and pitch target angles in radians.
struct TimelineCameraBlend {
    static constexpr uint8_t Flag0_Smooth = 0x02; // cleared when handing back with a blend
    float blendOutTime = 0.0f;
    uint16_t modes[3] = {};
    uint8_t flags[2] = {};
    float angles[2] = {};
};

struct TimelineCameraServices {
    // The first local player's camera instance (0: none) and whether a local player exists at all.
    uint64_t (*getLocalPlayerCameraInstance)() = nullptr;
    bool (*hasLocalPlayer)() = nullptr;
    // The camera component of an instance, the main one, and making one the active one.
    CameraComponent* (*getCameraComponent)(uint64_t handle) = nullptr;
    CameraComponent* (*getMainCameraComponent)() = nullptr;
    void (*makeActive)(CameraComponent* component) = nullptr;
    // Pushes a controller of the type; the component's current controller after the push.
    void (*pushController)(CameraComponent* component, int32_t type, const TimelineCameraPush& push) = nullptr;
    CameraController* (*getCurrentController)(CameraComponent* component) = nullptr;
    bool (*hasController)(CameraComponent* component, const CameraController* controller) = nullptr;
    // The weight of every entry of the component's controller list whose flags have bits 0x01 and 0x08.
    void (*setGameplayEntryWeights)(CameraComponent* component, float weight) = nullptr;
    void (*setControllerPose)(CameraController* controller, const Quat& orientation, const Vector3& position,
                              float verticalFov) = nullptr;
    bool (*getControllerOrientation)(CameraController* controller, Quat& out) = nullptr;
    bool (*getControllerBlend)(CameraController* controller, TimelineCameraBlend& out) = nullptr;
    void (*setControllerBlend)(CameraController* controller, const TimelineCameraBlend& blend) = nullptr;
    void (*setComponentBlend)(CameraComponent* component, const TimelineCameraBlend& blend) = nullptr;
    // A camera transition of the kind and weight from one component's camera to another.
    void (*startTransition)(CameraComponent* from, CameraComponent* to, int32_t kind, float weight) = nullptr;
    // The visual environment's camera-cut prediction: a coming pose, applied at once when immediate.
    void (*predictCameraCut)(const Quat& orientation, const Vector3& position, float verticalFov,
                             bool immediate) = nullptr;
};
void SetTimelineCameraServices(const TimelineCameraServices& services);
const TimelineCameraServices& GetTimelineCameraServices();

class TimelineCamera final : public TimelineStateMachineListener, public TimelineStateMachineDelegate {
public:
    static constexpr uint8_t Flag_Active = 0x01;
    static constexpr uint8_t Flag_Cut = 0x02;       // the current key is a cut (and the frame after a stop)
    static constexpr uint8_t Flag_Stopped = 0x04;   // set by a stop, cleared at the end of the next update
    static constexpr uint8_t Flag_CutCrossed = 0x08; // a cut was crossed this frame (and after a stop)
    static constexpr uint8_t Flag_LastCut = 0x10;   // with 0x08: no further cut follows
    static constexpr int32_t ControllerType = 7;
    static constexpr uint32_t AnnounceAhead = 4;

    // The camera's pose at a time of the attached track, as the controller takes it: the orientation in
    // world space turned by -90 degrees about x (the track looks along its z axis), the world position and
    // the vertical field of view for a 16:9 picture.
    struct Pose {
        Quat orientation;
        Vector3 position;
        float verticalFov = 0.0f;
    };

    // Detaches first, then attaches to the placement when its effect-key record drives the camera and its
    // camera track has keys.
    void Attach(TimelinePlacement* placement);
    void Detach();
    void HandBack(bool withBlend);
    // The key index of the attached placement's current time (the upper one when exactly on it).
    uint32_t GetCurrentFrame() const;
    // Each frame: a camera left active without a placement (a plain stop) gives the camera back.
    void Update();

    TimelinePlacement* GetPlacement() const { return m_placement; }
    CameraController* GetController() const { return m_controller; }
    uint64_t GetCameraInstance() const { return m_cameraInstance; }
    const Vector3& GetPositionOffset() const { return m_positionOffset; }
    uint8_t GetFlags() const { return m_flags; }
    // The pose of the attached track at time t (no placement: the identity).
    Pose SamplePose(float t) const;

    // Listener.
    void OnStart() override;
    void OnMachineDestroyed() override { OnStop(true); }
    void OnStop(bool skipped) override;
    // Delegate.
    uint8_t GetPriority() const override { return 3; }
    void OnUnitShifted(uint32_t unitId, const float offset[3]) override;
    void UpdatePlaying(TimelineStatus& status) override;
    void UpdateSkipping(TimelineStatus& status) override;

private:
    struct Sample {
        uint32_t lower = 0;
        uint32_t upper = 0;
        float fraction = 0.0f;
    };
    uint32_t KeyCount() const;
    const uint8_t* Key(uint32_t index) const;
    bool IsCut(uint32_t index) const;
    Sample SampleAt(float t) const;
    Pose PoseOf(uint32_t lower, uint32_t upper, float fraction) const;
    void Announce(uint32_t index, bool immediate) const;
    void UpdateController();
    void Reset();

    TimelinePlacement* m_placement = nullptr;
    CameraController* m_controller = nullptr;
    const uint8_t* m_record = nullptr;
    uint64_t m_cameraInstance = 0;
    Vector3 m_positionOffset{0.0f, 0.0f, 0.0f, 0.0f};
    uint8_t m_flags = 0;
};

// The timeline manager's one camera.
TimelineCamera& GetTimelineCamera();
// The world update's step after the placements.
void UpdateTimelineCamera();
// Whether a cinematic controls the camera: the attached placement's owner's cinematic property.
bool GetControllingTimelineFlag();

} // namespace qel
