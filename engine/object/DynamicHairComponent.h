// DynamicHairComponent: the simulated strand hair of an instance. It keeps the hair object named by the
// instance's "dynamichair" data loaded (DynamicHairData.h), bears a hair instance of it attached to the
// owner, and once that instance exists makes a scene entity named "DynamicHair" holding the hair drawable
// (qel::DynamicHairDrawable). Every world update (UpdateAll) it feeds the drawable: the style (simulation
// profile) and variant (render profile) shown, with timed blends when either changes, resets after a jump,
// a wind override and some of the owner's state. Styles and variants change through the profile setters
// (a blend over a time in seconds, or at once); the hair object can be replaced; the collision plane, the
// level-of-detail override and the enabled switch go to the drawable. One global wind gust, advanced once
// per world update, scales the hair's motion wind.
//
// Frame steps are in frames of 1/30 s (1.0 = one frame at 30 Hz); a blend's speed is its progress per
// frame step, so a blend of t seconds has speed 1 / (30 t).
//
// The component reaches the instance life (birth, attachment, removal, transforms), the cloth, the player
// and the streamed scene through InstanceHooks, which the game installs at start-up; an entry left null
// is skipped (no hair instance is born, cloth counts as ready, the frame step is 1.0).
//
// Main thread only.
#pragma once

#include "engine/core/math/Vector3.h"
#include "engine/instance/Component.h"
#include "engine/instance/ComponentPool.h"
#include "engine/object/ObjectZoneManager.h"

#include <cstdint>

namespace qel {
class CellGroup;
class DynamicHairDrawable;
class Scene;
class SceneEntity;
struct Matrix;
} // namespace qel

class DynamicHairComponent : public qel::Component, public qel::PooledComponent<DynamicHairComponent> {
public:
    // What the component needs of the instance life and of the game.
    struct InstanceHooks {
        // Bears an instance of the object of the zone in the stream unit (null when the birth failed).
        Instance* (*birthHairObject)(Instance* owner, uint32_t zoneId, uint32_t unit) = nullptr;
        // Attaches the hair instance to the owner (the owner's point and the hair instance's point: bone
        // index when 0 or more, attachment point -value when negative) and updates its transforms.
        void (*attachHairObject)(Instance* hair, Instance* owner, int16_t ownerPoint, int16_t hairPoint) = nullptr;
        // Detaches an earlier hair instance from its parent and kills it.
        void (*killHairObject)(Instance* hair) = nullptr;
        // The owner has a cloth component that is not ready yet.
        bool (*isClothPending)(const Instance* owner) = nullptr;
        // The frame step in frames: the players' step or the game's.
        float (*frameStep)(bool player) = nullptr;
        // The instance's world matrix (null: its position with no rotation).
        void (*worldMatrix)(const Instance* instance, qel::Matrix* out) = nullptr;
        // The cell group of a stream unit (the scene value its entities take).
        qel::CellGroup* (*unitCellGroup)(uint32_t unitId) = nullptr;
        // For an owner that is or hangs below a player: whether the player has a linked instance, and the
        // player's hair value; false when there is no player record.
        bool (*playerHairState)(const Instance* owner, bool* linked, float* value) = nullptr;
        // Whether the zone is loaded (with its dependencies when asked); null: the zone manager answers.
        bool (*isZoneLoaded)(uint32_t zoneId, bool withDependencies) = nullptr;
        // The scene the hair entities go to (null: no entity is made).
        qel::Scene* (*scene)() = nullptr;
    };
    static void SetInstanceHooks(const InstanceHooks& hooks);
    static const InstanceHooks& GetInstanceHooks();

    // A timed change between two styles or two variants. Finished when progress is 1.
    struct Blend {
        float from = 0.0f;
        float to = 0.0f;
        int32_t easing = 0; // ApplyEasing type, 0: none
        float progress = 1.0f;
        float value = 0.0f; // the blend value reached in the last step
        float speed = 0.0f; // progress per frame step
    };

    static constexpr float DefaultResetDistanceSquared = 25.0f;
    // The motion target's scale and greatest length, and its smoothing rate per second.
    static constexpr float MotionScale = 700.0f;
    static constexpr float MotionRate = 5.0f;
    static constexpr float GustScale = 0.35714287f;

    DynamicHairComponent() = default;
    ~DynamicHairComponent() override;

    // Game initialisation: the hair library's three glue objects and its context; the wind starts over.
    static void StartUp();

    // Made in the pool for the instance of the handle with the "dynamichair" data (null: none), both blends
    // finished; a named hair object is requested with its dependencies. Null for a handle with serial 0.
    static DynamicHairComponent* Create(uint64_t handle, const uint8_t* data = nullptr);
    // The list creator of instance initialisation: (instance, "dynamichair" data).
    static void* CreateFromTypeData(Instance* instance, const void* data);

    // Once per world update: the wind gust, then Update of every live component.
    static void UpdateAll();
    void Update();
    // Bears and attaches the hair instance when there is none yet.
    void SpawnHairInstance();

    // The global gust: advanced by the game's frame step; between 0.2857 and 1.0 once advanced.
    static void UpdateWind();
    static float GetGust();
    static float GetWindTime();
    static float GetWindPhase();

    // Called by the hair drawable's simulation step for the instance it draws: the motion moves toward
    // v x 700 (at most 700 long) at a rate of 5 per second; the motion wind is the motion times the gust
    // (zero for null or an instance without hair).
    static void FeedMotion(const qel::Vector3& v, Instance* instance);
    static qel::Vector3 GetMotionWind(Instance* instance);

    // For the instance and every instance attached below it that has hair: a reset is requested (only when
    // the hair moved farther than the reset distance, when onlyWhenMoved), and a drawable's pending reset
    // is set.
    static void RequestReset(Instance* instance, bool onlyWhenMoved);
    // For the instance and every instance attached below it: the squared reset distance := d x d for d > 0,
    // else 25.
    static void SetResetDistance(Instance* instance, float distance);
    // For the instance and every instance attached below it: the enabled switch, marked changed, told to
    // the drawable.
    static void SetEnabled(Instance* instance, bool enabled);

    // Profiles. Styles are the simulation profiles, variants the render profiles. A set with a blend time
    // above 0 starts a blend toward the index (from 1.0 to 0.0, speed 1 / (30 x time), shaped by the easing
    // type); a blend time of 0 or less switches at once. Nothing without a drawable or when the index is
    // already the target. A simulation index past the styles is ignored; a render index past the variants
    // is refused with a message.
    void SetSimulationProfile(int32_t index, float blendTime, int32_t easing = 0);
    void SetSimulationProfileNow(int32_t index);
    void SetRenderProfile(int32_t index, float blendTime, int32_t easing = 0);
    void SetRenderProfileNow(int32_t index);

    // Replaces the hair object with the one the reference names ({u32 zone ID, i16 owner point, i16 hair
    // point}; null: the data's own). False for zone 0 or a zone not loaded (the hair stays as it is);
    // otherwise the current hair instance is handed to the drawable for removal and kept for disposal, the
    // drawable is released, the new hair instance is born and attached, and the answer is true (also when
    // the birth failed).
    bool SetHairObject(const uint8_t* reference);

    // Controls handed to the drawable; nothing without one.
    void SetCollisionPlane(const float plane[4], float distance);
    void ClearCollisionPlane();
    void SetLodOverride(int32_t value);
    void ClearLodOverride() { SetLodOverride(-1); }
    // The wind the drawable gets at the next update.
    void SetWindOverride(const float wind[4]);

    // Hands every live hair component the world offset to apply: stored as its pending relocation, with
    // the pending flag set. An offset that arrives while one is still pending is added to it, so that two
    // relocations before the simulation runs move the hair by both.
    static void RelocateAll(const qel::Vector3& offset);

    // ---- state ----
    const uint8_t* GetData() const { return m_data; }
    Instance* GetOwnerInstance() const;
    Instance* GetHairInstance() const;
    Instance* GetDisposalInstance() const;
    qel::SceneEntity* GetEntity() const { return m_entity; }
    qel::DynamicHairDrawable* GetDrawable() const { return m_drawable; }
    uint32_t GetRequestedZone() const { return m_request.GetZoneId(); }
    int32_t GetCurrentStyle() const { return m_currentStyle; }
    int32_t GetTargetStyle() const { return m_targetStyle; }
    int32_t GetCurrentVariant() const { return m_currentVariant; }
    int32_t GetTargetVariant() const { return m_targetVariant; }
    const Blend& GetStyleBlend() const { return m_styleBlend; }
    const Blend& GetVariantBlend() const { return m_variantBlend; }
    const qel::Vector3& GetMotion() const { return m_motion; }
    float GetResetDistanceSquared() const { return m_resetDistance; }
    bool IsResetRequested() const { return m_resetRequested != 0; }
    bool IsResetOnlyWhenMoved() const { return m_resetOnlyWhenMoved != 0; }
    bool IsEnabled() const { return m_enabled != 0; }
    bool IsEnabledChanged() const { return m_enabledChanged != 0; }
    const qel::Vector3& GetPendingRelocation() const { return m_pendingRelocation; }
    bool IsRelocationPending() const { return m_relocationPending; }

private:
    void ReleaseDrawable();
    void DisposeOf(uint64_t handle);
    bool MakeDrawable(Instance* owner, Instance* hair);
    void StepBlend(Blend& blend, int32_t& current, int32_t target, bool styles, float step);
    void StartBlend(Blend& blend, float blendTime, int32_t easing);

    float m_windOverride[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    qel::Vector3 m_motion;
    uint64_t m_ownerHandle = 0;
    uint64_t m_hairHandle = 0;
    uint64_t m_disposalHandle = 0;
    qel::SceneEntity* m_entity = nullptr;
    qel::Scene* m_entityScene = nullptr;
    qel::DynamicHairDrawable* m_drawable = nullptr;
    const uint8_t* m_data = nullptr;
    // Keeps the hair object's zone loaded (released at destruction).
    qel::ObjectZoneHandle m_request;
    int32_t m_currentStyle = 0;
    int32_t m_targetStyle = 0;
    int32_t m_currentVariant = 0;
    int32_t m_targetVariant = 0;
    Blend m_styleBlend;
    Blend m_variantBlend;
    float m_drawableParameter = 1.0f;
    float m_resetDistance = DefaultResetDistanceSquared;
    uint8_t m_resetRequested = 1;
    uint8_t m_resetOnlyWhenMoved = 0;
    uint8_t m_windFlag = 0;
    uint8_t m_mirrored = 0;
    uint8_t m_enabled = 1;
    uint8_t m_enabledChanged = 0;
    qel::Vector3 m_pendingRelocation;
    bool m_relocationPending = false;
};
