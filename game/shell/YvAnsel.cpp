#include "game/shell/YvAnsel.h"

#include "engine/core/math/Matrix.h"
#include "engine/core/math/Quat.h"
#include "engine/fx/MovieManager.h"
#include "engine/instance/timeline/TimelineCamera.h"
#include "engine/stream/NotificationDisplayManagerBase.h"
#include "game/shell/FrameServices.h"
#include "game/shell/ShellGameQueries.h"
#include "game/sound/SoundManager.h"
#include "platform/app/YvComponentTable.h"
#include "platform/app/YvComponents.h"
#include "platform/log/IYvLog.h"

namespace {

YvAnselServices s_yvAnselServices;

bool YvAnselQuery(bool (*query)()) {
    return query != nullptr && query();
}

float YvAnselValue(float (*query)()) {
    return query != nullptr ? query() : 0.0f;
}

void YvAnselCall(void (*operation)()) {
    if (operation != nullptr) {
        operation();
    }
}

void YvAnselCallWithKind(void (*operation)(uint32_t), uint32_t kind) {
    if (operation != nullptr) {
        operation(kind);
    }
}

// The active view's camera for the capture: position and rotation of the view transform, the field of
// view in degrees, the aspect ratio and the planes. Nothing without a view.
void YvAnselDescribeView(yv::IYvAnsel& ansel) {
    const YvAnselServices& services = s_yvAnselServices;
    qel::Matrix transform;
    if (services.getViewTransform == nullptr || !services.getViewTransform(transform)) {
        return;
    }
    qel::Quat rotation;
    qel::MatrixToQuat(rotation, transform);
    yv::AnselCamera camera;
    camera.position[0] = transform[3].x;
    camera.position[1] = transform[3].y;
    camera.position[2] = transform[3].z;
    camera.rotation[0] = rotation.x;
    camera.rotation[1] = rotation.y;
    camera.rotation[2] = rotation.z;
    camera.rotation[3] = rotation.w;
    camera.fov = YvAnselValue(services.getViewFov) * YvAnsel::DegreesPerRadian;
    camera.aspectRatio = YvAnselValue(services.getViewAspectRatio);
    camera.nearPlane = YvAnselValue(services.getViewNearPlane);
    camera.farPlane = YvAnselValue(services.getViewFarPlane);
    ansel.SetCamera(camera);
}

yv::IYvAnsel* YvAnselComponent() {
    return yv::detail::g_componentTable != nullptr ? yv::GetAnsel() : nullptr;
}

} // namespace

void SetYvAnselServices(const YvAnselServices& services) {
    s_yvAnselServices = services;
}

const YvAnselServices& GetYvAnselServices() {
    return s_yvAnselServices;
}

void ConnectYvAnselServices() {
    YvAnselServices services = s_yvAnselServices;
    services.isMoviePlaying = [] { return qel::MovieManager::Get().IsPlaying(); };
    services.isTimelineControllingPlayer = &qel::GetControllingTimelineFlag;
    services.isNotificationShown = [] {
        const qel::NotificationDisplayManagerBase* notifications = qel::GetNotificationDisplayManager();
        return notifications != nullptr &&
               (notifications->GetCurrent() != nullptr || notifications->GetQueuedCount() != 0);
    };
    services.pauseSounds = [](uint32_t kind) {
        if (SoundManager* sound = GetSoundManager()) {
            sound->PauseByKind(static_cast<int32_t>(kind));
        }
    };
    services.resumeSounds = [](uint32_t kind) {
        if (SoundManager* sound = GetSoundManager()) {
            sound->ResumeByKind(static_cast<int32_t>(kind));
        }
    };
    // The pads' vibration goes the way the loop-mode pauses take, read when asked.
    services.pausePadVibration = [] { YvAnselCall(GetFrameServices().pausePadVibration); };
    services.resumePadVibration = [] { YvAnselCall(GetFrameServices().resumePadVibration); };
    SetYvAnselServices(services);
}

bool YvAnsel::StartSession(yv::Ansel::SessionConfig& config) {
    const YvAnselServices& services = s_yvAnselServices;
    const bool playing = ShellCurrentGameState() == PlayingGameState;
    const bool menusOpen = ShellCurrentMenuState() >= 0;
    const bool moviePlaying = YvAnselQuery(services.isMoviePlaying);
    if (yv::IYvLog* log = yv::detail::g_componentTable != nullptr ? yv::GetLog() : nullptr) {
        log->Log("Ansel", "Active activated: playing: %d menus-open %d movies-playing %d", playing ? 1 : 0,
                 menusOpen ? 1 : 0, moviePlaying ? 1 : 0);
    }
    if (!playing || menusOpen || moviePlaying || ShellIsCoopSession() ||
        YvAnselQuery(services.isNotificationShown)) {
        return false;
    }
    if (yv::IYvAnsel* ansel = YvAnselComponent()) {
        YvAnselDescribeView(*ansel);
    }
    config.isTranslationAllowed = true;
    config.isRotationAllowed = true;
    config.isFovChangeAllowed = true;
    config.isPauseAllowed = true;
    config.isHighresAllowed = true;
    config.is360MonoAllowed = true;
    config.is360StereoAllowed = true;
    YvAnselCall(services.enterPhotoMode);
    // A cinematic keeps its camera; so does a photo mode that refuses free movement.
    if (YvAnselQuery(services.isTimelineControllingPlayer) || YvAnselQuery(services.isFreeMovementRefused)) {
        config.isTranslationAllowed = false;
        config.isRotationAllowed = false;
        config.isFovChangeAllowed = false;
        config.is360MonoAllowed = false;
        config.is360StereoAllowed = false;
    }
    YvAnselCallWithKind(services.pauseSounds, CaptureSoundPauseKind);
    YvAnselCall(services.pausePadVibration);
    return true;
}

void YvAnsel::StopSession() {
    const YvAnselServices& services = s_yvAnselServices;
    YvAnselCall(services.exitPhotoMode);
    YvAnselCallWithKind(services.resumeSounds, CaptureSoundPauseKind);
    YvAnselCall(services.resumePadVibration);
}

void RegisterYvAnsel(YvAnsel* ansel) {
    if (yv::IYvAnsel* component = YvAnselComponent()) {
        component->SetGameInterface(ansel);
    }
}
