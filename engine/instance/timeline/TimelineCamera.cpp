#include "engine/instance/timeline/TimelineCamera.h"

#include "engine/core/math/Angle.h"
#include "engine/core/math/Euler.h"
#include "engine/core/math/MathConstants.h"
#include "engine/instance/Instance.h"
#include "engine/instance/timeline/TimelineData.h"
#include "engine/instance/timeline/TimelinePlacement.h"

#include <cmath>

namespace qel {

namespace {

TimelineCameraServices s_cameraServices;
TimelineCamera s_timelineCamera;

constexpr float CameraKeysPerSecond = 30.0f;
constexpr float WidescreenAspect = 0.5625f; // 9 / 16
constexpr int32_t HandBackTransitionKind = 5;
constexpr uint16_t BlendModeToTarget = 1;
constexpr uint16_t BlendModeFixedAngle = 5;

float CameraLerp(float a, float b, float t) {
    return a + (b - a) * t;
}

Vector3 ReadCameraVector(const uint8_t* key, uint32_t offset) {
    return {ReadTimelineField<float>(key, offset), ReadTimelineField<float>(key, offset + 4),
            ReadTimelineField<float>(key, offset + 8), 0.0f};
}

// A point in the space of a row-vector matrix: p.x row0 + p.y row1 + p.z row2 + row3.
Vector3 CameraTransformPoint(const Matrix& m, const Vector3& p) {
    Vector3 out = m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3];
    out.w = 0.0f;
    return out;
}

float CameraVerticalFov(float horizontal) {
    return 2.0f * std::atan(std::tan(horizontal * 0.5f) * WidescreenAspect);
}

CameraComponent* CameraComponentOf(uint64_t handle) {
    return handle != 0 && s_cameraServices.getCameraComponent != nullptr ? s_cameraServices.getCameraComponent(handle) : nullptr;
}

CameraComponent* MainCameraComponent() {
    return s_cameraServices.getMainCameraComponent != nullptr ? s_cameraServices.getMainCameraComponent() : nullptr;
}

} // namespace

void SetTimelineCameraServices(const TimelineCameraServices& services) {
    s_cameraServices = services;
}
const TimelineCameraServices& GetTimelineCameraServices() {
    return s_cameraServices;
}

TimelineCamera& GetTimelineCamera() {
    return s_timelineCamera;
}

void UpdateTimelineCamera() {
    s_timelineCamera.Update();
}

bool GetControllingTimelineFlag() {
    const TimelinePlacement* placement = s_timelineCamera.GetPlacement();
    return placement != nullptr && placement->GetOwner() != nullptr && placement->GetOwner()->properties.cinematic;
}

// ---- Attachment ----------------------------------------------------------------------------------------

void TimelineCamera::Attach(TimelinePlacement* placement) {
    Detach();
    const uint8_t* record = placement != nullptr ? placement->GetEffectKeyRecord() : nullptr;
    if (record == nullptr || ReadTimelineField<uint32_t>(record, EffectKeyRecord_CameraFlag) != 1) {
        return;
    }
    const uint8_t* track = ReadTimelineField<const uint8_t*>(record, EffectKeyRecord_CameraTrack);
    if (track == nullptr || ReadTimelineField<uint32_t>(track, CameraTrack_KeyCount) == 0) {
        return; // nothing to sample
    }
    m_placement = placement;
    m_record = record;
    placement->GetMachine().AddListener(this);
    placement->GetMachine().AddDelegate(this);
}

void TimelineCamera::Detach() {
    if (m_placement != nullptr) {
        m_placement->GetMachine().RemoveListener(this);
        m_placement->GetMachine().RemoveDelegate(this);
    }
    m_placement = nullptr;
    m_record = nullptr;
}

void TimelineCamera::Reset() {
    m_flags &= uint8_t(~(Flag_Active | Flag_Cut | Flag_Stopped | Flag_CutCrossed | Flag_LastCut));
    m_controller = nullptr;
    m_cameraInstance = 0;
    m_positionOffset = Vector3{};
}

// ---- Sampling ------------------------------------------------------------------------------------------

uint32_t TimelineCamera::KeyCount() const {
    if (m_record == nullptr) {
        return 0;
    }
    return ReadTimelineField<uint32_t>(ReadTimelineField<const uint8_t*>(m_record, EffectKeyRecord_CameraTrack),
                                       CameraTrack_KeyCount);
}

const uint8_t* TimelineCamera::Key(uint32_t index) const {
    const uint8_t* track = ReadTimelineField<const uint8_t*>(m_record, EffectKeyRecord_CameraTrack);
    return ReadTimelineField<const uint8_t*>(track, CameraTrack_Keys) + uint64_t(index) * CameraKey_Size;
}

bool TimelineCamera::IsCut(uint32_t index) const {
    return (Key(index)[CameraKey_Flags] & 0x01) != 0;
}

TimelineCamera::Sample TimelineCamera::SampleAt(float t) const {
    Sample sample;
    const uint32_t n = KeyCount();
    if (n == 0) {
        return sample;
    }
    const float duration = float(n - 1) / CameraKeysPerSecond;
    t = t < 0.0f ? 0.0f : (t > duration ? duration : t);
    const float x = duration > 0.0f ? float(n - 1) * t / duration : 0.0f;
    sample.lower = uint32_t(x);
    if (sample.lower > n - 1) {
        sample.lower = n - 1;
    }
    sample.upper = sample.lower + 1 < n ? sample.lower + 1 : n - 1;
    const float fraction = x - float(sample.lower);
    sample.fraction = fraction < 0.0f ? 0.0f : (fraction > 1.0f ? 1.0f : fraction);
    if ((m_flags & Flag_Cut) != 0) {
        sample.fraction = 0.0f; // a cut is shown as it is
    }
    return sample;
}

TimelineCamera::Pose TimelineCamera::PoseOf(uint32_t lower, uint32_t upper, float fraction) const {
    const uint8_t* a = Key(lower);
    const uint8_t* b = Key(upper);
    const Matrix& origin = m_placement != nullptr ? m_placement->GetOrigin() : Matrix::Identity();

    Quat qa;
    Quat qb;
    Quat q;
    EulerXYZToQuat(qa, ReadCameraVector(a, CameraKey_Euler));
    EulerXYZToQuat(qb, ReadCameraVector(b, CameraKey_Euler));
    QuatSlerp(q, qa, qb, fraction);
    Matrix local;
    QuatToMatrix(local, q);
    Matrix world;
    MatrixMultiply3x3(world, origin, local); // the key's turn, then the origin's
    // The track looks along its z axis: turned by -90 degrees about x for the controller.
    Matrix turn;
    EulerXYZToMatrix(turn, Vector3{-HalfPi, 0.0f, 0.0f, 0.0f});
    Matrix turned;
    MatrixMultiply3x3(turned, world, turn);
    Vector3 angles;
    MatrixToEulerXYZ(angles, turned);

    Pose pose;
    EulerXYZToQuat(pose.orientation, angles);
    const Vector3 pa = ReadCameraVector(a, CameraKey_Position);
    const Vector3 pb = ReadCameraVector(b, CameraKey_Position);
    const Vector3 local3{CameraLerp(pa.x, pb.x, fraction), CameraLerp(pa.y, pb.y, fraction), CameraLerp(pa.z, pb.z, fraction), 0.0f};
    pose.position = CameraTransformPoint(origin, local3 + m_positionOffset);
    pose.verticalFov = CameraVerticalFov(
        CameraLerp(ReadTimelineField<float>(a, CameraKey_Fov), ReadTimelineField<float>(b, CameraKey_Fov), fraction));
    return pose;
}

TimelineCamera::Pose TimelineCamera::SamplePose(float t) const {
    if (KeyCount() == 0) {
        return Pose{};
    }
    const Sample sample = SampleAt(t);
    return PoseOf(sample.lower, sample.upper, sample.fraction);
}

uint32_t TimelineCamera::GetCurrentFrame() const {
    if (m_placement == nullptr || KeyCount() == 0) {
        return 0;
    }
    const Sample sample = SampleAt(m_placement->GetCurrentTime());
    return sample.fraction == 1.0f ? sample.upper : sample.lower;
}

void TimelineCamera::Announce(uint32_t index, bool immediate) const {
    if (s_cameraServices.predictCameraCut == nullptr) {
        return;
    }
    const Pose pose = PoseOf(index, index, 0.0f);
    s_cameraServices.predictCameraCut(pose.orientation, pose.position, pose.verticalFov, immediate);
}

// ---- Playback ------------------------------------------------------------------------------------------

void TimelineCamera::OnStart() {
    if ((m_flags & Flag_Active) != 0) {
        return;
    }
    m_flags |= Flag_Active;
    uint64_t cameraInstance =
        s_cameraServices.getLocalPlayerCameraInstance != nullptr ? s_cameraServices.getLocalPlayerCameraInstance() : 0;
    CameraComponent* component = CameraComponentOf(cameraInstance);
    if (component == nullptr) {
        cameraInstance = 0;
        component = MainCameraComponent();
    }
    if (component == nullptr) {
        return;
    }
    m_cameraInstance = cameraInstance;
    const TimelineOwner* owner = m_placement != nullptr ? m_placement->GetOwner() : nullptr;
    const TimelineCameraProperties properties = owner != nullptr ? owner->properties.camera : TimelineCameraProperties{};
    if (s_cameraServices.pushController != nullptr) {
        TimelineCameraPush push;
        push.blendInTime = properties.blendInTime;
        push.blendParameter = properties.blendParameter;
        push.turnLimits[0] = push.turnLimits[1] = TwoPi;
        s_cameraServices.pushController(component, ControllerType, push);
    }
    m_controller = s_cameraServices.getCurrentController != nullptr ? s_cameraServices.getCurrentController(component) : nullptr;
    if (s_cameraServices.setGameplayEntryWeights != nullptr) {
        s_cameraServices.setGameplayEntryWeights(component, 0.0f);
    }
    if (m_controller != nullptr && s_cameraServices.setControllerBlend != nullptr) {
        TimelineCameraBlend blend;
        blend.blendOutTime = properties.blendOutTime;
        for (uint32_t i = 0; i < 3; ++i) {
            blend.modes[i] = properties.modes[i];
        }
        for (uint32_t i = 0; i < 2; ++i) {
            blend.flags[i] = properties.flags[i];
            blend.angles[i] = properties.angles[i] * (Pi / 180.0f);
        }
        s_cameraServices.setControllerBlend(m_controller, blend);
    }
    if (properties.blendInTime == 0.0f && KeyCount() != 0) {
        Announce(0, true);
    }
}

void TimelineCamera::UpdatePlaying(TimelineStatus& /*status*/) {
    const bool stopped = (m_flags & Flag_Stopped) != 0;
    m_flags = stopped ? uint8_t(m_flags | Flag_Cut | Flag_CutCrossed) : uint8_t(m_flags & ~(Flag_Cut | Flag_CutCrossed));
    if ((m_flags & Flag_Active) == 0) {
        m_flags &= uint8_t(~Flag_Stopped);
        return;
    }
    const uint32_t n = KeyCount();
    if ((m_flags & Flag_Cut) == 0 && m_placement != nullptr && n != 0) {
        const float previousTime = m_placement->GetPreviousTime();
        const float currentTime = m_placement->GetCurrentTime();
        const Sample previous = SampleAt(previousTime);
        const Sample current = SampleAt(currentTime);
        bool crossed = false;
        for (uint32_t k = previousTime == 0.0f ? previous.lower : previous.upper; k <= current.lower; ++k) {
            crossed = crossed || IsCut(k);
        }
        const bool currentIsCut = IsCut(current.lower);
        if (!currentIsCut && (IsCut(previous.lower) || crossed)) {
            m_flags |= Flag_CutCrossed;
        }
        const TimelineOwner* owner = m_placement->GetOwner();
        if (currentTime == 0.0f && owner != nullptr && owner->properties.camera.blendInTime > 0.0f) {
            m_flags &= uint8_t(~Flag_CutCrossed);
        }
        m_flags &= uint8_t(~Flag_LastCut);
        if ((m_flags & Flag_CutCrossed) != 0) {
            bool laterCut = false;
            for (uint32_t k = current.lower + 1; k < n && !laterCut; ++k) {
                laterCut = IsCut(k);
            }
            if (!laterCut) {
                m_flags |= Flag_LastCut;
            }
        }
        if (currentIsCut) {
            m_flags |= Flag_Cut;
        }
        if (crossed) {
            Announce(current.lower, false);
        } else {
            for (uint32_t k = current.lower + 1; k < n && k <= current.lower + AnnounceAhead; ++k) {
                if (IsCut(k)) {
                    Announce(k, false);
                    break;
                }
            }
        }
    }

    // A once-playing timeline gives the camera back its blend-out lead before the end.
    if (m_placement != nullptr && m_placement->GetLoopCount() == 1) {
        const TimelineOwner* owner = m_placement->GetOwner();
        const float lead = owner != nullptr ? owner->properties.camera.blendOutLead : 0.0f;
        if (lead > 0.0f && m_placement->GetDuration() - m_placement->GetCurrentTime() <= lead) {
            HandBack(false);
        }
    }
    if (m_controller != nullptr) {
        UpdateController();
    }
    if ((m_flags & Flag_Active) == 0) {
        Detach();
        m_controller = nullptr;
    }
    m_flags &= uint8_t(~Flag_Stopped);
}

void TimelineCamera::UpdateSkipping(TimelineStatus& status) {
    if (status.requested == TimelineState_Skipping) {
        UpdatePlaying(status);
    }
}

void TimelineCamera::UpdateController() {
    CameraComponent* component = CameraComponentOf(m_cameraInstance);
    if (component == nullptr && m_cameraInstance == 0) {
        component = MainCameraComponent();
    }
    if (m_record == nullptr || ReadTimelineField<uint32_t>(m_record, EffectKeyRecord_CameraFlag) != 1 ||
        component == nullptr || m_controller == nullptr) {
        return;
    }
    if (s_cameraServices.hasLocalPlayer == nullptr || !s_cameraServices.hasLocalPlayer()) {
        m_controller = nullptr;
        return;
    }
    const CameraController* current =
        s_cameraServices.getCurrentController != nullptr ? s_cameraServices.getCurrentController(component) : nullptr;
    if (current != m_controller &&
        (s_cameraServices.hasController == nullptr || !s_cameraServices.hasController(component, m_controller))) {
        m_controller = nullptr; // someone else took the camera
        return;
    }
    if (MainCameraComponent() == nullptr && s_cameraServices.makeActive != nullptr) {
        s_cameraServices.makeActive(component);
    }
    if (s_cameraServices.setControllerPose != nullptr && m_placement != nullptr) {
        const Pose pose = SamplePose(m_placement->GetCurrentTime());
        s_cameraServices.setControllerPose(m_controller, pose.orientation, pose.position, pose.verticalFov);
    }
}

void TimelineCamera::HandBack(bool withBlend) {
    if ((m_flags & Flag_Active) == 0) {
        return;
    }
    CameraComponent* component = CameraComponentOf(m_cameraInstance);
    if (component == nullptr && m_cameraInstance == 0) {
        component = MainCameraComponent();
    }
    CameraComponent* main = MainCameraComponent();
    if (component != nullptr && m_controller != nullptr && (main != component || m_placement != nullptr)) {
        if (s_cameraServices.startTransition != nullptr) {
            s_cameraServices.startTransition(component, main, HandBackTransitionKind, 1.0f);
        }
        if (s_cameraServices.setGameplayEntryWeights != nullptr) {
            s_cameraServices.setGameplayEntryWeights(component, 1.0f);
        }
        TimelineCameraBlend blend;
        if (s_cameraServices.getControllerBlend != nullptr) {
            s_cameraServices.getControllerBlend(m_controller, blend);
        }
        if (blend.modes[0] == BlendModeToTarget || blend.modes[1] == BlendModeToTarget) {
            // The gameplay camera blends towards where the timeline camera looks (or will look).
            Quat target;
            if (m_placement == nullptr || KeyCount() == 0) {
                if (s_cameraServices.getControllerOrientation != nullptr) {
                    s_cameraServices.getControllerOrientation(m_controller, target);
                }
            } else {
                const float duration = float(KeyCount() - 1) / CameraKeysPerSecond;
                const Pose pose = SamplePose(withBlend ? duration : m_placement->GetCurrentTime());
                target = pose.orientation;
                if (withBlend && s_cameraServices.setControllerPose != nullptr) {
                    s_cameraServices.setControllerPose(m_controller, pose.orientation, pose.position, pose.verticalFov);
                }
            }
            Vector3 angles;
            QuatToEulerXYZ(angles, target);
            // Yaw about the vertical (z), pitch about x.
            const float targetAngles[2] = {angles.z, angles.x};
            for (uint32_t i = 0; i < 2; ++i) {
                if (blend.modes[i] == BlendModeToTarget) {
                    blend.modes[i] = BlendModeFixedAngle;
                    blend.angles[i] = WrapAnglePi(targetAngles[i]);
                }
            }
        }
        if (withBlend) {
            blend.flags[0] &= uint8_t(~TimelineCameraBlend::Flag0_Smooth);
        }
        if (s_cameraServices.setControllerBlend != nullptr) {
            s_cameraServices.setControllerBlend(m_controller, blend);
        }
        if (s_cameraServices.setComponentBlend != nullptr) {
            s_cameraServices.setComponentBlend(component, blend);
        }
    }
    m_flags &= uint8_t(~Flag_Active);
}

void TimelineCamera::OnStop(bool skipped) {
    m_flags |= Flag_Stopped;
    if (skipped) {
        HandBack(true);
        Detach();
        Reset();
    }
    Detach();
}

void TimelineCamera::Update() {
    if ((m_flags & Flag_Active) != 0 && m_placement == nullptr) {
        HandBack(false);
        Detach();
        Reset();
    }
}

void TimelineCamera::OnUnitShifted(uint32_t unitId, const float offset[3]) {
    if ((m_flags & Flag_Active) == 0 || m_placement == nullptr ||
        Instance::GetStreamUnitId(m_placement->GetInstance()) != unitId) {
        return;
    }
    m_positionOffset = m_positionOffset + Vector3{offset[0], offset[1], offset[2], 0.0f};
}

} // namespace qel
