// Scene: the world's scene: its lights and the per-view light pass with the installed terrain callback, its
// cell groups (the default one and those its users create), the entities that carry drawables, the frame
// (camera unit, begin, submit) and the four view masks.
//
// The scene owns its cell groups (destroyed with it or by DestroyCellGroup) and the entities it makes until
// DestroyEntity. The counters of pending work, preparation and submission tell what the scene was asked to
// do.
//
// The scene owns the lights it creates (freed with the scene). Each light keeps one visibility bit per view
// (32 views) and the device frame in which a view last processed it. The light pass asks the installed
// callback about every active light; lights it accepts (answer 1), or every light without a callback, are
// processed for the view; the others lose the view's bit. After the pass the callback hears about every
// active light still visible in the view whose frame stamp is the current device frame. Main thread only.
#pragma once

#include "engine/core/container/Array.h"
#include "engine/render/CommonRenderDevice.h"
#include "engine/scene/CellGroup.h"
#include "engine/scene/ISceneLight.h"
#include "engine/scene/ISceneTerrainCallback.h"
#include "engine/scene/SceneEntity.h"

#include <cstdint>

namespace qel {

class SceneLight : public ISceneLight {
public:
    explicit SceneLight(CommonRenderLight* renderLight) : m_renderLight(renderLight) {}

    void* GetOwner() const override { return m_owner; }
    void SetOwner(void* owner) override { m_owner = owner; }
    CommonRenderLight* GetRenderLight() const override { return m_renderLight; }
    void SetFlagA(bool value) override { m_flagA = value ? 1 : 0; }
    bool GetFlagA() const override { return m_flagA != 0; }

    bool IsActive() const { return m_active; }
    void SetActive(bool active) { m_active = active; }
    bool IsVisibleInView(uint32_t view) const { return (m_viewMask & (1u << (view & 31))) != 0; }
    uint32_t GetFrameStamp() const { return m_frameStamp; }

private:
    friend class Scene;

    void* m_owner = nullptr;
    CommonRenderLight* m_renderLight;
    uint8_t m_flagA = 1;
    bool m_active = true;
    uint32_t m_viewMask = 0;
    uint32_t m_frameStamp = 0xFFFFFFFFu;
};

class LODHierarchyNode;

// A static scene model as its owner describes it: the model instance drawn (owned by the caller), its
// world matrix, bounds (centre and half extents), LOD node (the scene holds a reference while the model is
// registered), cell ({group, cell ID}, or no cell), name, option bits (0 A, 1 B, 2 C, 3 model flag 29, 4 the
// object's LOD flag), the four LOD values, radius, pass mask and visibility mask.
struct SceneStaticModelDesc {
    CommonRenderModelInstance* modelInstance = nullptr;
    Matrix matrix;
    Vector3 centre;
    Vector3 halfExtents;
    LODHierarchyNode* lodNode = nullptr;
    CellGroup* cellGroup = nullptr;
    int32_t cellId = 0;
    bool noCell = false;
    const char* name = "";
    uint8_t options = 0;
    float lod[4] = {1.0f, 0.0f, 3.4028235e38f, -1.0f};
    float radius = 0.0f;
    uint32_t mask = 4;
    uint32_t visibilityMask = 0xFFFFFFFFu;
};

// The scene's entry of a registered static model; flag 0x100 shows it.
struct SceneStaticModel {
    static constexpr uint32_t Flag_Visible = 0x100;
    SceneStaticModelDesc desc;
    uint32_t flags = Flag_Visible;
};

class Scene {
public:
    Scene();
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // A new active light with that render light (which may be null); null when it cannot be allocated.
    ISceneLight* CreateLight(CommonRenderLight* renderLight);

    void SetTerrainCallback(ISceneTerrainCallback* callback) { m_terrainCallback = callback; }
    ISceneTerrainCallback* GetTerrainCallback() const { return m_terrainCallback; }

    // The light pass of one view (0 to 31) in the given device frame (see the file comment).
    void ProcessViewLights(uint32_t view, uint32_t deviceFrame);

    uint32_t GetLightCount() const { return m_lights.GetCount(); }
    SceneLight* GetLight(uint32_t index) { return m_lights[index]; }
    // Removes and frees a light the scene made (others are ignored).
    void RemoveLight(ISceneLight* light);
    // The scene's sun: the render light of the one directional light that lights the scene, or null.
    void SetSunLight(CommonRenderLight* light) { m_sunLight = light; }
    CommonRenderLight* GetSunLight() const { return m_sunLight; }

    // Cell groups. Null when the group cannot be allocated.
    CellGroup* CreateCellGroup(const SceneCellDesc* cells, uint32_t cellCount, const ScenePortalDesc* portals,
                               uint32_t portalCount, const char* name, uint64_t id, const Matrix& transform);
    // Destroys a group the scene made (others, and the default group, are left alone).
    void DestroyCellGroup(CellGroup* group);
    CellGroup* GetDefaultCellGroup() const { return m_defaultCellGroup; }
    uint32_t GetCellGroupCount() const { return m_cellGroups.GetCount(); }
    // The origin shift: every cell group the scene made moves by the delta (the default group stays).
    void ShiftOrigin(const Vector3& delta) {
        for (CellGroup* group : m_cellGroups) {
            group->ShiftOrigin(delta);
        }
    }
    // Readies the scene for cell groups made or rebuilt from now on.
    void PrepareCellGroups() { ++m_cellGroupPreparations; }
    uint32_t GetCellGroupPreparationCount() const { return m_cellGroupPreparations; }

    // Entities: a new inactive entity (null when it cannot be allocated), destroyed by DestroyEntity.
    SceneEntity* CreateEntity();
    void DestroyEntity(SceneEntity* entity);
    uint32_t GetEntityCount() const { return m_entityCount; }

    // Static models: registration answers the scene's entry (null when it cannot be allocated); removal
    // takes a registered entry out (others are ignored). The model instance stays its owner's.
    SceneStaticModel* AddStaticModel(const SceneStaticModelDesc& desc);
    void RemoveStaticModel(SceneStaticModel* model);
    uint32_t GetStaticModelCount() const { return m_staticModels.GetCount(); }

    // Lets the scene finish the work it has queued (visibility, cell-group changes).
    void FinishPendingWork() { ++m_pendingWorkFlushes; }
    uint32_t GetPendingWorkFlushCount() const { return m_pendingWorkFlushes; }

    // The frame. The camera's unit: its ID and its rank (32 minus the index of its record, 0 when none).
    void SetCameraUnit(uint32_t unitId, uint32_t rank) {
        m_cameraUnitId = unitId;
        m_cameraUnitRank = rank;
    }
    uint32_t GetCameraUnitId() const { return m_cameraUnitId; }
    uint32_t GetCameraUnitRank() const { return m_cameraUnitRank; }
    // Prepares a frame (loading frames) or begins one with the camera and view.
    void PrepareFrame();
    void BeginFrame(const RenderCamera& camera, uint32_t view, uint32_t flags);
    uint32_t GetFrameBeginCount() const { return m_frameBegins; }
    uint32_t GetFramePrepareCount() const { return m_framePrepares; }
    const RenderCamera& GetFrameCamera() const { return m_frameCamera; }
    uint32_t GetFrameView() const { return m_frameView; }
    void Submit() { ++m_submits; }
    uint32_t GetSubmitCount() const { return m_submits; }

    // The view masks: which entities and lights the views draw.
    void SetEntityMasks(uint32_t first, uint32_t second) {
        m_entityMasks[0] = first;
        m_entityMasks[1] = second;
    }
    void SetLightMasks(uint32_t first, uint32_t second) {
        m_lightMasks[0] = first;
        m_lightMasks[1] = second;
    }
    uint32_t GetEntityMask(uint32_t index) const { return m_entityMasks[index & 1]; }
    uint32_t GetLightMask(uint32_t index) const { return m_lightMasks[index & 1]; }

private:
    Array<SceneLight*> m_lights;
    ISceneTerrainCallback* m_terrainCallback = nullptr;
    CommonRenderLight* m_sunLight = nullptr;
    Array<CellGroup*> m_cellGroups;
    Array<SceneStaticModel*> m_staticModels;
    CellGroup* m_defaultCellGroup = nullptr;
    uint32_t m_cellGroupPreparations = 0;
    uint32_t m_entityCount = 0;
    uint32_t m_pendingWorkFlushes = 0;
    uint32_t m_cameraUnitId = 0;
    uint32_t m_cameraUnitRank = 0;
    uint32_t m_frameBegins = 0;
    uint32_t m_framePrepares = 0;
    uint32_t m_submits = 0;
    RenderCamera m_frameCamera;
    uint32_t m_frameView = 0;
    uint32_t m_entityMasks[2] = {0, 0};
    uint32_t m_lightMasks[2] = {0, 0};
};

} // namespace qel
