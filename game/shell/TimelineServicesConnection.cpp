// The timelines' connections to the game: the clock, frame and step, the level and streaming state, the
// stream units' offsets, and the timelines' own connections to instance destruction and services.
// The world update's timeline step advances every placement. Entries whose services do not exist yet (the
// local player's input, the sound engine, the world-streaming switch, the cinematic metric, the UI) stay
// unconnected and are skipped by the timelines.
#include "engine/instance/timeline/TimelinePlacement.h"
#include "engine/instance/timeline/TimelineServices.h"
#include "engine/stream/StreamUnit.h"
#include "game/shell/GameFrameState.h"
#include "game/shell/GameloopLevel.h"
#include "game/shell/ShellConnections.h"
#include "game/shell/WorldServices.h"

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

    WorldServices world = GetWorldServices();
    world.updateTimelines = &qel::UpdateAllTimelinePlacements;
    SetWorldServices(world);
}
