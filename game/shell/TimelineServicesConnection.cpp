// The timelines' connections to the game: the clock, frame and step, the level and streaming state, the
// stream units' offsets, the timelines' own connections to instance birth, destruction and services, and
// the UI's menu lock, menu block, HUD suppression and skip widget. The world update's timeline step
// advances every placement, then the timeline camera; timeline instances have a step of their own. Entries
// whose services do not exist yet (the local player's input and inventory, the sound engine, the world-streaming switch, the cinematic metric, the skip
// widget's movie functions, the action-graph runtime, the cameras) stay unconnected and are skipped by the
// timelines.
#include "engine/instance/timeline/TimelineCamera.h"
#include "engine/instance/timeline/TimelineInstance.h"
#include "engine/instance/timeline/TimelineInstanceServices.h"
#include "engine/instance/timeline/TimelinePlacement.h"
#include "engine/instance/timeline/TimelineServices.h"
#include "engine/stream/StreamUnit.h"
#include "game/shell/GameFrameState.h"
#include "game/shell/GameloopLevel.h"
#include "game/shell/ShellConnections.h"
#include "game/shell/WorldServices.h"
#include "game/ui/UiMenuStateManager.h"
#include "game/ui/UiWidgetManager.h"

namespace {

// The skip widget's type and the root widget it is made under.
constexpr int32_t SkipMovieWidgetType = 61;
constexpr int32_t SkipWidgetRoot = 3;

qel::UiWidgetBase* FindTimelineWidget(int32_t id) {
    return UiWidgetManager::GetInstance().FindWidget(id);
}

} // namespace

void ConnectTimelineUi() {
    qel::TimelineUiServices ui = qel::GetTimelineUiServices();
    ui.setMenusAllowed = [](bool allowed) { UiMenuStateManager::Get().menusAllowed = allowed; };
    ui.blockMenus = [](float seconds) { UiMenuStateManager::Get().BlockMenus(seconds); };
    ui.setHudSuppressed = [](bool on, float fadeSeconds) {
        UiWidgetManager::GetInstance().SetHudSuppressed(on, fadeSeconds);
    };
    ui.createSkipWidget = [] {
        UiWidgetManager& widgets = UiWidgetManager::GetInstance();
        return widgets.CreateWidget(SkipMovieWidgetType, -1, widgets.GetRootWidgetId(SkipWidgetRoot));
    };
    ui.openWidget = [](int32_t id) {
        if (qel::UiWidgetBase* widget = FindTimelineWidget(id)) {
            widget->Open();
        }
    };
    ui.isWidgetVisible = [](int32_t id) {
        const qel::UiWidgetBase* widget = FindTimelineWidget(id);
        return widget != nullptr && widget->IsVisibleInHierarchy();
    };
    ui.closeWidget = [](int32_t id) {
        if (qel::UiWidgetBase* widget = FindTimelineWidget(id)) {
            widget->Close();
        }
    };
    qel::SetTimelineUiServices(ui);
}

void ConnectTimelineServices() {
    qel::TimelineServices services = qel::GetTimelineServices();
    services.clockMs = [] { return GetGameFrameState().realTimeMs; };
    services.frameNumber = [] { return GetGameFrameState().frameCounter; };
    services.isFixedTimeStep = [] { return (GetGameFrameState().stepFlags & StepFlagFixedStep) != 0; };
    services.isLevelUnloading = &Gameloop::IsLevelUnloading;
    services.isStreamingIdle = [] { return qel::IsStreamingIdle(false); };
    services.getUnitWorldOffset = [](uint32_t unitId, qel::Vector3& out) {
        const qel::StreamUnit* unit = qel::StreamUnit::FindByID(unitId, false);
        if (unit == nullptr) {
            return false;
        }
        out = qel::StreamUnit::GetOffset(unit);
        return true;
    };
    qel::SetTimelineServices(services);
    qel::ConnectTimelinesToInstances();
    ConnectTimelineUi();

    // Timeline instances: the animation keys of instances reach them, and those that outlive their
    // placement animate on the frame's step.
    qel::TimelineActorServices actors = qel::GetTimelineActorServices();
    actors.frameMs = [] { return GetGameFrameState().stepMs; };
    qel::SetTimelineActorServices(actors);
    qel::ConnectTimelineInstancesToInstances();

    WorldServices world = GetWorldServices();
    world.updateTimelines = [] {
        qel::UpdateAllTimelinePlacements();
        qel::UpdateTimelineCamera();
    };
    world.updateTimelineInstances = &qel::UpdateTimelineInstances;
    SetWorldServices(world);
}
