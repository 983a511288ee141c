// The world's scene and its render-side singletons: the scene made at game start (with the default terrain
// callback, the light manager, the LOD context and the world job chain), the cell groups of stream units
// and of instances with their own cells, the begin of each scene frame with the camera, the view modes and
// the per-frame update of the queued instance drawables.
//
// The world job chain (256 entries) runs the world's parallel per-frame work, today the parallel drawable
// update. Every scene entry point here first waits for it and lets the scene finish its pending work
// (WaitForWorldJobs), so that no job runs while the scene changes; other subsystems call WaitForWorldJobs
// before they touch the scene. While UpdateInstanceDrawables' jobs run, the drawables they were handed, their
// owners' transforms and their scene entities must not change: wait first.
//
// Main thread only, except the drawable jobs, each of which touches only the drawables of its own range.
// Without a scene (before InitWorldScene) the cell-group and frame operations do nothing.
#pragma once

#include "engine/stream/StreamRelocation.h"

#include "engine/core/container/Array.h"
#include "engine/core/container/RCObject.h"
#include "engine/core/math/Vector3.h"

#include <cstdint>

class Instance;

namespace qel {

class CellGroup;
class CellGroupComponent;
class InstanceDrawable;
class JobChain;
class Scene;
class StreamUnit;
struct RenderCamera;

constexpr int32_t WorldJobChainCapacity = 256;

// The LOD context of the current view: the camera position and the device's LOD projection factor that
// the LOD hierarchy measures distances with.
struct LODContext {
    Vector3 cameraPosition;
    float projectionFactor = 0.0f;
    float lodScale = 1.0f;
    uint32_t updateCount = 0;
};
void UpdateLODContext(LODContext* context, const RenderCamera& camera, float projectionFactor);

// The user data of every cell group the world creates: its stream unit (unit groups) or its instance
// (instance groups), the portal list of a unit's signals, and whether it is an instance group.
class CellGroupUserData : public RCObject {
public:
    CellGroupUserData(StreamUnit* unit, Instance* instance, uint8_t isInstanceGroup)
        : unit(unit), instance(instance), isInstanceGroup(isInstanceGroup) {}

    StreamUnit* unit;
    Instance* instance;
    Array<void*> portals;
    uint8_t isInstanceGroup;
    uint64_t words[2] = {0, 0};
    Vector3 vectors[2];
};

// Creates the scene and the singletons once (later calls do nothing); ShutdownWorldScene waits for the job
// chain and destroys what InitWorldScene made.
void InitWorldScene();
void ShutdownWorldScene();
Scene* GetWorldScene();
JobChain* GetWorldJobChain();
LODContext* GetLODContext();
// Waits for the world job chain (when it exists), then lets the scene finish its pending work.
void WaitForWorldJobs();

// The cell group an instance belongs to: the scene's default one for objects flagged 0x200000, else the
// group of the first cell-group component along its linked instances, else its loaded unit's group; null
// when none.
CellGroup* GetInstanceCellGroup(Instance* instance);
// The unit's cell group with its user data, the portals of its signals and its light groups (nothing when
// it has a cell group already, or without a scene).
void CreateUnitCellGroup(StreamUnit* unit);
// The scene side of a unit's dump: the camera unit forgotten when it is this unit, its light groups removed,
// the links into its cell group dropped, its portals freed and the cell group destroyed.
void ReleaseUnitCellGroup(StreamUnit* unit);
// The cell group of an instance with its own cells, parented to the unit or instance group above it along
// its linked instances, its linking portals joined to the unit group's first portal that takes a link.
CellGroup* CreateInstanceCellGroup(CellGroupComponent* component, Instance* instance);
void ReleaseInstanceCellGroup(CellGroupComponent* component);
// Raised whenever a cell group is made; the visibility code clears it once it has seen the new groups.
bool IsNewCellGroupFlagRaised();
void ClearNewCellGroupFlag();

// What a unit's relocation asks of its cell group: whether it has one, whether it is marked ready and its
// translation; its move by an offset; and the world's flag that a placed cell group was moved.
bool GetUnitCellGroupInfo(const StreamUnit* unit, UnitCellGroupInfo* out);
void MoveUnitCellGroup(StreamUnit* unit, const Vector3& offset);
void RaiseCellGroupMovedFlag();
bool IsCellGroupMovedFlagRaised();
void ClearCellGroupMovedFlag();

// Begins the scene frame: remembers the camera unit and (unless flags are given) tells the scene its unit
// and rank; with a device camera, the LOD projection factor and LOD context, then the scene's frame.
void BeginSceneFrame(uint32_t cameraUnitId, uint32_t view, uint32_t flags);
uint32_t GetCameraUnit();

// The world render flags: the freeze flag of the game states and the render flag of the game render.
void SetWorldFreeze(bool frozen);
bool IsWorldFrozen();
void SetWorldRenderFlag(bool on);
bool IsRenderFlagActive();

// View modes 0 to 3: the scene's entity and light masks from the table (other modes are ignored).
void SetViewMode(uint32_t mode);
uint32_t GetViewMode();

// The queued drawables of the frame pushed into their scene entities in parallel on the world job chain
// (the queue taken out whole under the drawable lock, then walked on the calling thread: missing entities
// made, the matrix changes queued again in their order, ahead of drawables queued meanwhile). Without a job
// chain, or without memory for the drawables' slots, the queued walk runs instead.
void UpdateInstanceDrawables();
// The queued walk: under the drawable lock, every queued drawable is unlinked and updated in list order;
// the drawables whose matrices changed this frame are queued again.
void UpdateQueuedDrawables();
// The loaded units that are not hidden, as the drawable step sees them: taken once per walk, so that each
// drawable compares its unit with a short list instead of searching the unit table.
struct ShownUnits {
    uint32_t ids[32];
    uint32_t count = 0;
    bool Contains(uint32_t unitId) const {
        for (uint32_t i = 0; i < count; ++i) {
            if (ids[i] == unitId) {
                return true;
            }
        }
        return false;
    }
};
ShownUnits GetShownUnits();
// One drawable's update: its visibility, mode, flags and world matrix handed to its scene entity, then the
// end of its update. With createMissing, a drawable without an entity whose unit is loaded and shown asks
// its drawable component for its entities first. shownUnits, when given, is the walk's list of shown units
// (else the unit table is read now).
void UpdateQueuedDrawable(InstanceDrawable* drawable, bool createMissing = true,
                          const ShownUnits* shownUnits = nullptr);

} // namespace qel
