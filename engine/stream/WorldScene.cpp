#include "engine/stream/WorldScene.h"

#include "engine/core/job/JobChain.h"
#include "engine/instance/DrawableComponent.h"
#include "engine/instance/Instance.h"
#include "engine/instance/TransformComponent.h"
#include "engine/object/ObjectZone.h"
#include "engine/render/CommonRenderDevice.h"
#include "engine/scene/CellGroupComponent.h"
#include "engine/scene/Scene.h"
#include "engine/stream/LightManager.h"
#include "engine/stream/StreamSignalLinks.h"
#include "engine/stream/StreamUnit.h"

#include <cmath>
#include <new>

namespace {

// Object flag: the object's instances belong to the scene's default cell group.
constexpr uint32_t WorldSceneDefaultGroupObjectFlag = 0x200000;
// Portal cell ids above this have no portal data.
constexpr uint32_t WorldScenePortalDataLimit = 0x10000000;
// Linked-instance walks stop after this many steps (a cycle of links ends them too).
constexpr uint32_t WorldSceneLinkWalkLimit = 256;

// The masks of view modes 0 to 3: entity masks, then light masks.
constexpr uint32_t WorldSceneEntityMasks[4] = {0x1000000, 0x2000000, 0x80000000, 0};
constexpr uint32_t WorldSceneLightMasks[4] = {1, 2, 0x80000000, 0};

struct WorldSceneState {
    qel::Scene* scene = nullptr;
    qel::JobChain* jobChain = nullptr;
    qel::LODContext* lodContext = nullptr;
    qel::LightManager* lightManager = nullptr; // made here (null when another owner made it)
    uint32_t cameraUnitId = 0;
    uint32_t viewMode = 0;
    bool frozen = false;
    bool renderFlag = false;
    bool newCellGroup = false;
    bool cellGroupMoved = false;
};

WorldSceneState s_worldScene;

qel::TerrainCallback s_defaultTerrainCallback;

// The loaded unit of that id (state 2 among the 32 records) and its index, or null.
qel::StreamUnit* WorldSceneFindLoadedUnit(uint32_t unitId, uint32_t* index) {
    for (uint32_t i = 0; i < qel::StreamUnit::UnitCount; ++i) {
        qel::StreamUnit* unit = qel::StreamUnit::GetUnit(i);
        if (unit != nullptr && unit->GetState() == qel::StreamUnit::State_Loaded &&
            unit->GetUnitID() == unitId) {
            if (index != nullptr) {
                *index = i;
            }
            return unit;
        }
    }
    return nullptr;
}

qel::CellGroup* WorldSceneComponentGroup(const Instance* instance) {
    const auto* component = Instance::GetComponentUnchecked<qel::CellGroupComponent>(instance);
    return component != nullptr ? component->cellGroup : nullptr;
}

} // namespace

namespace qel {

void UpdateLODContext(LODContext* context, const RenderCamera& camera, float projectionFactor) {
    if (context == nullptr) {
        return;
    }
    context->cameraPosition = camera.matrix[3];
    context->projectionFactor = projectionFactor;
    context->lodScale = camera.lodScale;
    ++context->updateCount;
}

void InitWorldScene() {
    if (s_worldScene.scene != nullptr) {
        return;
    }
    s_worldScene.scene = new (std::nothrow) Scene();
    if (s_worldScene.scene == nullptr) {
        return;
    }
    s_worldScene.scene->SetTerrainCallback(&s_defaultTerrainCallback);
    if (LightManager::Get() == nullptr) {
        s_worldScene.lightManager = new (std::nothrow) LightManager();
    }
    s_worldScene.lodContext = new (std::nothrow) LODContext();
    s_worldScene.jobChain = new (std::nothrow) JobChain(JobChainConfig{}, true, WorldJobChainCapacity);
    DrawableComponent::SetEntityScene(s_worldScene.scene);
}

void ShutdownWorldScene() {
    if (s_worldScene.jobChain != nullptr) {
        s_worldScene.jobChain->Wait();
    }
    DrawableComponent::SetEntityScene(nullptr);
    delete s_worldScene.jobChain;
    delete s_worldScene.lodContext;
    delete s_worldScene.lightManager;
    delete s_worldScene.scene;
    s_worldScene = WorldSceneState{};
}

Scene* GetWorldScene() {
    return s_worldScene.scene;
}

JobChain* GetWorldJobChain() {
    return s_worldScene.jobChain;
}

LODContext* GetLODContext() {
    return s_worldScene.lodContext;
}

void WaitForWorldJobs() {
    if (s_worldScene.jobChain != nullptr) {
        s_worldScene.jobChain->Wait();
    }
    if (s_worldScene.scene != nullptr) {
        s_worldScene.scene->FinishPendingWork();
    }
}

CellGroup* GetInstanceCellGroup(Instance* instance) {
    Scene* scene = s_worldScene.scene;
    if (instance == nullptr) {
        return nullptr;
    }
    if (scene != nullptr && (Instance::GetDesignFlags(instance) & WorldSceneDefaultGroupObjectFlag) != 0) {
        return scene->GetDefaultCellGroup();
    }
    uint32_t steps = 0;
    for (const Instance* current = instance; current != nullptr && steps < WorldSceneLinkWalkLimit;
         current = current->FindLinkedInstance(), ++steps) {
        if (CellGroup* group = WorldSceneComponentGroup(current)) {
            return group;
        }
    }
    StreamUnit* unit = WorldSceneFindLoadedUnit(Instance::GetStreamUnitId(instance), nullptr);
    return unit != nullptr ? unit->GetCellGroup() : nullptr;
}

void CreateUnitCellGroup(StreamUnit* unit) {
    Scene* scene = s_worldScene.scene;
    if (unit == nullptr || scene == nullptr || unit->GetCellGroup() != nullptr) {
        return;
    }
    WaitForWorldJobs();
    s_worldScene.newCellGroup = true;
    scene->PrepareCellGroups();

    // The level's data carry no cell structure: the level is one cell, which holds every point of it.
    SceneCellDesc levelCell;
    levelCell.id = 1;
    CellGroup* group = scene->CreateCellGroup(&levelCell, 1, nullptr, 0, unit->GetName(), unit->GetUnitID(),
                                              Matrix::Identity());
    if (group == nullptr) {
        return;
    }
    auto* userData = new (std::nothrow) CellGroupUserData(unit, nullptr, 0);
    group->SetUserData(userData);
    group->SetOffset(-StreamUnit::GetOffset(unit));
    group->SetOwner(CellGroup::OwnerKind_Unit, unit->GetUnitID());
    group->Setup();
    group->SetEnvironment(unit->GetCurrentEnvironment());
    unit->SetCellGroup(group);
    // The portals of the unit's signals, and the unit's light groups.
    StreamUnit::CreatePortals(unit, userData);
    if (LightManager* lights = LightManager::Get()) {
        lights->CreateUnitLightGroups(unit);
    }
    // The group's data record exists from its creation: the ready byte stays 0 until the unit's scene
    // refresh marks it.
    (void)group->GetData();
}

void ReleaseUnitCellGroup(StreamUnit* unit) {
    Scene* scene = s_worldScene.scene;
    WaitForWorldJobs();
    if (unit == nullptr || scene == nullptr) {
        return;
    }
    if (scene->GetCameraUnitId() == unit->GetUnitID()) {
        scene->SetCameraUnit(0, 0);
    }
    if (LightManager* lights = LightManager::Get()) {
        lights->RemoveUnitLightGroups(unit);
    }
    if (CellGroup* group = unit->GetCellGroup()) {
        // Links into the group go, then the unit's own portals and pending signal links.
        DropCellGroupLinks(group);
        ReleaseSignalPortals(unit, static_cast<CellGroupUserData*>(group->GetUserData()));
        unit->SetCellGroup(nullptr);
        scene->DestroyCellGroup(group);
    }
}

CellGroup* CreateInstanceCellGroup(CellGroupComponent* component, Instance* instance) {
    Scene* scene = s_worldScene.scene;
    if (component == nullptr || instance == nullptr || scene == nullptr) {
        return nullptr;
    }
    WaitForWorldJobs();
    s_worldScene.newCellGroup = true;
    auto* userData = new (std::nothrow) CellGroupUserData(nullptr, instance, 1);
    const Matrix transform =
        instance->m_transform != nullptr ? instance->m_transform->m_root : Matrix::Identity();
    const char* name = instance->GetObjectZone() != nullptr ? instance->GetObjectZone()->GetName() : "";
    CellGroup* group = scene->CreateCellGroup(component->cells.GetData(), component->cells.GetCount(),
                                              component->portals.GetData(), component->portals.GetCount(),
                                              name, instance->GetUniqueID(), transform);
    if (group == nullptr) {
        if (userData != nullptr) {
            // Never attached: its only owner is this function.
            userData->AddRef();
            userData->Release();
        }
        return nullptr;
    }
    group->SetUserData(userData);
    group->SetOwner(CellGroup::OwnerKind_Instance, instance->m_streamUnitId);

    // The parent: the first linked instance above that is a loaded unit's level instance or has its own
    // cell group.
    uint32_t steps = 0;
    for (Instance* current = instance->FindLinkedInstance();
         current != nullptr && steps < WorldSceneLinkWalkLimit;
         current = current->FindLinkedInstance(), ++steps) {
        if ((current->GetStateFlags() & Instance::ISF_RESIDENT) != 0) {
            if (StreamUnit* unit = WorldSceneFindLoadedUnit(current->m_streamUnitId, nullptr)) {
                group->SetParent(unit->GetCellGroup(), current);
                break;
            }
        }
        if (CellGroup* parent = WorldSceneComponentGroup(current)) {
            group->SetParent(parent, current);
            break;
        }
    }

    // Portals that link out join the first portal of the instance's unit group that takes a link.
    StreamUnit* unit = WorldSceneFindLoadedUnit(Instance::GetStreamUnitId(instance), nullptr);
    CellGroup* unitGroup = unit != nullptr ? unit->GetCellGroup() : nullptr;
    for (uint32_t i = 0; unitGroup != nullptr && i < group->GetPortalCount(); ++i) {
        ScenePortal* portal = group->GetPortal(i);
        if (portal->cellId > WorldScenePortalDataLimit || portal->linksOut == 0) {
            continue;
        }
        for (uint32_t j = 0; j < unitGroup->GetPortalCount(); ++j) {
            ScenePortal* target = unitGroup->GetPortal(j);
            if (target->cellId <= WorldScenePortalDataLimit && target->takesLink != 0) {
                CellGroup::LinkPortals(portal, target);
                break;
            }
        }
    }

    group->GetData().ready = 1;
    ResolvePendingLinks();
    group->Complete();
    component->cellGroup = group;
    return group;
}

void ReleaseInstanceCellGroup(CellGroupComponent* component) {
    WaitForWorldJobs();
    if (component == nullptr || component->cellGroup == nullptr) {
        return;
    }
    DropCellGroupLinks(component->cellGroup);
    if (s_worldScene.scene != nullptr) {
        s_worldScene.scene->DestroyCellGroup(component->cellGroup);
    }
    component->cellGroup = nullptr;
}

bool GetUnitCellGroupInfo(const StreamUnit* unit, UnitCellGroupInfo* out) {
    CellGroup* group = unit != nullptr ? unit->GetCellGroup() : nullptr;
    if (group == nullptr) {
        return false;
    }
    if (out != nullptr) {
        const Vector3& translation = group->GetTransform()[3];
        out->ready = group->GetData().ready != 0;
        out->translation = Vector3{translation.x, translation.y, translation.z, 0.0f};
    }
    return true;
}

void MoveUnitCellGroup(StreamUnit* unit, const Vector3& offset) {
    if (CellGroup* group = unit != nullptr ? unit->GetCellGroup() : nullptr) {
        WaitForWorldJobs();
        group->ShiftOrigin(offset);
    }
}

void RaiseCellGroupMovedFlag() {
    s_worldScene.cellGroupMoved = true;
}

bool IsCellGroupMovedFlagRaised() {
    return s_worldScene.cellGroupMoved;
}

void ClearCellGroupMovedFlag() {
    s_worldScene.cellGroupMoved = false;
}

bool IsNewCellGroupFlagRaised() {
    return s_worldScene.newCellGroup;
}

void ClearNewCellGroupFlag() {
    s_worldScene.newCellGroup = false;
}

void BeginSceneFrame(uint32_t cameraUnitId, uint32_t view, uint32_t flags) {
    Scene* scene = s_worldScene.scene;
    WaitForWorldJobs();
    s_worldScene.cameraUnitId = cameraUnitId;
    if (scene == nullptr) {
        return;
    }
    if (flags == 0) {
        uint32_t index = 0;
        const bool loaded = WorldSceneFindLoadedUnit(cameraUnitId, &index) != nullptr;
        scene->SetCameraUnit(cameraUnitId, loaded ? StreamUnit::UnitCount - index : 0);
    }
    CommonRenderDevice* device = CommonRenderDevice::Get();
    const RenderCamera* camera = device != nullptr ? device->GetCurrentCamera() : nullptr;
    if (camera == nullptr) {
        return;
    }
    const float halfTan = std::tan(camera->fov * 0.5f);
    const float reach = halfTan != 0.0f ? 0.5f / halfTan : 0.0f;
    const float factor = camera->aspect != 0.0f ? reach * reach * 3.1415927f / camera->aspect : 0.0f;
    device->GetLODSettings().projectionFactor = factor;
    UpdateLODContext(s_worldScene.lodContext, *camera, factor);
    scene->BeginFrame(*camera, view, flags);
}

uint32_t GetCameraUnit() {
    return s_worldScene.cameraUnitId;
}

void SetWorldFreeze(bool frozen) {
    s_worldScene.frozen = frozen;
}

bool IsWorldFrozen() {
    return s_worldScene.frozen;
}

void SetWorldRenderFlag(bool on) {
    s_worldScene.renderFlag = on;
}

bool IsRenderFlagActive() {
    return s_worldScene.renderFlag && !s_worldScene.frozen;
}

void SetViewMode(uint32_t mode) {
    WaitForWorldJobs();
    if (mode >= 4) {
        return;
    }
    if (Scene* scene = s_worldScene.scene) {
        scene->SetEntityMasks(WorldSceneEntityMasks[mode], WorldSceneEntityMasks[mode]);
        scene->SetLightMasks(WorldSceneLightMasks[mode], WorldSceneLightMasks[mode]);
    }
    s_worldScene.viewMode = mode;
}

uint32_t GetViewMode() {
    return s_worldScene.viewMode;
}

} // namespace qel
