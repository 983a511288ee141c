// TimelineInstance: an actor of a timeline, the instance that the timeline animates and controls. Timeline
// instances are named (the hashes of the names the timeline declares as inputs); the effect keys' animation
// keys play on the one of their actor name. A timeline instance drives two timeline layers of its instance's
// animation graph, cross-fading from one to the other over the actor settings' blend time on their 20-sample
// curve; an instance that cannot animate is stood in for by a spawned substitute for the cinematic; control
// of the instance (physics pose, state control, collision and physics) is taken at the first animation and
// given back by the automatic release rule, at a stop or skip, or when asked (TimelineInstance_Control.cpp).
//
// The timeline manager owns every timeline instance in its list. A timeline instance outlives its placement:
// detached at the placement's stop or destruction, it keeps animating on its own (UpdateTimelineInstances)
// until its animation ends, and is deleted then. Main thread only.
#pragma once

#include "engine/core/container/Array.h"
#include "engine/object/InstanceRef.h"
#include "engine/instance/timeline/TimelineStateMachine.h"

#include <cstdint>

class Instance;

namespace qel {

class AnimTimelineLayerNode;
class TimelinePlacement;

// Actor settings (the record an animation key points to).
constexpr uint32_t ActorSettings_Flags = 0;
constexpr uint32_t ActorSettings_PlayerFlags = 1;
constexpr uint32_t ActorSettings_ClothDistance = 4;
constexpr uint32_t ActorSettings_HairResetDistance = 8;
constexpr uint32_t ActorSettings_PlayerMode = 12;
constexpr uint32_t ActorSettings_BlendTime = 48;
constexpr uint32_t ActorSettings_AnimationBlendTime = 52;
constexpr uint32_t ActorSettings_ReleaseLead = 56;
constexpr uint32_t ActorSettings_ReleaseBlend = 60;
constexpr uint32_t ActorSettings_Curve = 64;
constexpr uint32_t ActorSettings_ReleaseParameters = 84;
constexpr uint32_t ActorSettings_CurveSamples = 20;
constexpr uint8_t ActorSetting_PlayerMode = 0x01;
constexpr uint8_t ActorSetting_Body = 0x02;
constexpr uint8_t ActorSetting_InjectVelocity = 0x04;
constexpr uint8_t ActorSetting_GravitySticky = 0x08;
constexpr uint8_t ActorSetting_BlendIn = 0x10;
constexpr uint8_t ActorSetting_EarlyRelease = 0x20;
constexpr uint8_t ActorSetting_KeepCollision = 0x40;
constexpr uint8_t ActorSetting_BlendMode = 0x80;

// The parameters handed to Instance::StartPhysicsPose and EndPhysicsPose: mode 1 is immediate; the blends
// are in 30 Hz frames; data points at 20 bytes of curve or release parameters.
struct TimelinePoseBlend {
    int16_t mode = 1;
    float firstBlend = 0.0f;
    float secondBlend = 0.0f;
    const uint8_t* data = nullptr;
};

// The value of a 20-sample byte curve (0 to 255 each) at a fraction of its length, from 0 to 1.
float SampleBlendCurve(const uint8_t samples[20], float fraction);

class TimelineInstance final : public TimelineStateMachineListener, public TimelineStateMachineDelegate {
public:
    static constexpr uint8_t Flag_InControl = 0x01;
    static constexpr uint8_t Flag_InteractionMode = 0x02;
    static constexpr uint8_t Flag_NotifyInventory = 0x04;
    static constexpr uint8_t Flag_Spawned = 0x08;
    static constexpr uint8_t Flag_StoppedBySkip = 0x10;
    static constexpr uint8_t Flag_CollisionOff = 0x20;

    enum LayerState : uint8_t { Layer_None, Layer_A, Layer_B, Layer_FadingToA, Layer_FadingToB };

    struct Layer {
        void* graph = nullptr;
        AnimTimelineLayerNode* node = nullptr;
        uint16_t animationId = 0xFFFF; // counted in the animation table while set
        float startTime = 0.0f;        // timeline seconds
        float localTime = 0.0f;        // seconds on the layer's own clock
        uint8_t index = 0;             // 0 for A, 1 for B
    };

    // For the instance of that unique ID; registers with the placement's machine.
    TimelineInstance(uint64_t uniqueId, TimelinePlacement* placement);
    // Gives control back, removes an instance it spawned and releases its animations.
    ~TimelineInstance() override;
    TimelineInstance(const TimelineInstance&) = delete;
    TimelineInstance& operator=(const TimelineInstance&) = delete;

    void AddName(uint32_t hash);
    bool HasName(uint32_t hash) const;
    // The replaced instance while it is live, else the controlled instance, else null.
    Instance* GetActorInstance() const;
    // Plays an animation key (data type 35) starting on that 30 Hz frame.
    void PlayAnimation(TimelinePlacement* placement, const uint8_t* keyData, float frame);
    // Cinematic control (TimelineInstance_Control.cpp).
    void TakeControl();
    void ReleaseControl(bool keepPose, bool withCamera);
    // Binds the timeline instance to a placement (a timeline instance without one; see the list below).
    void AttachToPlacement(TimelinePlacement* placement);
    // The instance reference that anchors relative animations.
    void SetInstanceRef(const InstanceRef& ref) { m_instanceRef = ref; }

    uint8_t GetFlags() const { return m_flags; }
    uint64_t GetUniqueId() const { return m_uniqueId; }
    uint64_t GetControlledHandle() const { return m_controlledHandle; }
    uint64_t GetReplacedHandle() const { return m_replacedHandle; }
    TimelinePlacement* GetPlacement() const { return m_placement; }
    float GetEndTime() const { return m_endTime; }
    float GetBlendWeight() const { return m_blendWeight; }
    LayerState GetLayerState() const { return LayerState(m_layerState); }
    const Layer& GetLayer(uint32_t index) const { return index == 0 ? m_layerA : m_layerB; }
    const uint8_t* GetActorSettings() const { return m_settings; }

    // Listener.
    void OnStart() override;
    void OnMachineDestroyed() override;
    void OnStop(bool skipped) override;
    // Delegate.
    uint8_t GetPriority() const override { return 4; }
    void ReleaseInstance(uint64_t uniqueId) override;
    void OnUnitShifted(uint32_t unitId, const float offset[3]) override;
    void OnTimeChanged(TimelineStatus& status) override;
    void UpdateLoading(TimelineStatus& status) override;
    void UpdatePlaying(TimelineStatus& status) override;
    void UpdateSkipping(TimelineStatus& status) override;

    // The step of a timeline instance without a placement; false when it is done and may be deleted.
    bool UpdateDetached(float frameSeconds);

private:
    void Detach();
    void ResolveLayers();
    Layer* CurrentLayer();
    void AnimateFrame();
    void CrossFade(float dt);
    void WriteBlendWeight();
    void ApplyAutomaticRelease();
    void SyncPlayerCollision();
    void SetLayerAnimation(Layer& layer, uint16_t animationId);
    Instance* Controlled() const;
    bool IsPlayer(const Instance* instance) const;
    bool IsPlayerOrNpc(const Instance* instance) const;
    bool DrivesCamera() const;
    void PutReplacedBack();
    void TakeOverPlayer(Instance* player);
    void SetControlDistances(Instance* instance, bool restore);

    uint8_t m_flags = 0;
    const uint8_t* m_settings = nullptr;
    float m_endTime = -1.0f;
    float m_blendWeight = 0.0f;
    float m_blendElapsed = 0.0f;
    Layer m_layerA;
    Layer m_layerB;
    uint8_t m_layerState = Layer_None;
    void* m_body = nullptr;
    TimelinePlacement* m_placement = nullptr;
    uint8_t m_releaseParameters[20] = {};
    uint64_t m_uniqueId = 0;
    InstanceRef m_instanceRef;
    uint64_t m_controlledHandle = 0;
    uint64_t m_replacedHandle = 0;
    Array<uint32_t> m_names;
    bool m_cameraMarked = false;
};

// The listed timeline instance of the unique ID (attached to the placement when it has none), or a new one
// for the placement, added to the list.
TimelineInstance* FindOrCreateTimelineInstance(uint64_t uniqueId, TimelinePlacement* placement);
// The first listed timeline instance of the placement known under the name's hash; null for a null name.
TimelineInstance* FindTimelineInstance(const char* name, TimelinePlacement* placement);
// The world update's step, after the placements: timeline instances whose placement is gone animate on
// their own until their animation ends, then they are deleted.
void UpdateTimelineInstances();
// Deletes every timeline instance (level unload or reset).
void ClearTimelineInstances();
uint32_t GetTimelineInstanceCount();
// The instance of the n-th local player, or null.
Instance* GetLocalPlayerInstance(uint32_t index);
// Start-up: the instances' timeline animation keys reach the timeline instances.
void ConnectTimelineInstancesToInstances();

} // namespace qel
