// qel::FlammableComponent: makes an object burnable (braziers, torches, ropes, hanging cloth, corpses). It
// ties together
// - the object's fire state object, whose states 2, 3 and 4 count as burning;
// - two interaction profiles of the object's interactable component: profile A ignites the object (by hand
//   or with a burning held item), profile B lights the user's held item from the burning object; the
//   component filters who may use them, shows the ignite prompt with its progress and completes the
//   ignition after the hold time;
// - the burn look: per bone zone a burn amount handed to the owner's drawable, with effects started as a
//   zone starts, passes a third and passes two thirds of its burn, and "ObjTrans_51" sent to the owner
//   when the last zone has burnt out.
// In a co-op session state transitions are made on the master and replicated through the transition data
// set; a duplicate asks the master by the remote call "FlammableComponent::RPC_RequestFlammableTransition".
//
// Main thread only. The component reaches the rest of the game through FireServices.
#pragma once

#include "engine/core/container/Array.h"
#include "engine/core/event/EventListener.h"
#include "engine/core/math/Vector3.h"
#include "engine/core/net/NetObject.h"
#include "engine/instance/Component.h"
#include "engine/instance/ComponentPool.h"
#include "engine/object/fire/FlammableData.h"

#include <cstdint>
#include <memory>
#include <vector>

// FireState: the fire state object of a flammable component. What the component uses of it: the current
// state (2, 3 and 4 burning) and the disabled bit, the transitions it performs, the progress handed over
// while a user ignites, its navigation obstacles, and its entries whose four stored world positions the
// world relocation shifts.
struct FireState {
    static constexpr uint8_t Flag_Disabled = 0x2;

    struct Entry {
        qel::Vector3 positions[4];
    };
    qel::Array<Entry> entries;
    int32_t state = 0;
    uint8_t flags = 0;
    const qel::FlammableData* data = nullptr;
    // The last progress handed over, and by whom (unique ID).
    float progress = 0.0f;
    uint64_t progressUser = 0;
    bool obstaclesEnabled = false;
    bool stopped = false;
    // Seconds of per-frame updates received.
    float updatedSeconds = 0.0f;

    static bool IsBurningState(int32_t state) { return state >= 2 && state <= 4; }
    bool IsBurning() const { return IsBurningState(state); }
    bool IsDisabled() const { return (flags & Flag_Disabled) != 0; }

    void TakeData(const qel::FlammableData* d) { data = d; }
    void SetState(int32_t s) { state = s; }
    // Performs the transition: the state it leads to becomes the current state.
    void PerformTransition(int32_t to) { state = to; }
    void SetProgress(float value, uint64_t user) {
        progress = value;
        progressUser = user;
    }
    void SetObstaclesEnabled(bool enabled) { obstaclesEnabled = enabled; }
    void Update(float seconds) { updatedSeconds += seconds; }
    void Stop() { stopped = true; }

    // Adds the offset's x, y and z to the four positions of every entry.
    void Relocate(const qel::Vector3& offset);
};

namespace qel {

class FlammableComponent : public Component, public NetObject, public PooledComponent<FlammableComponent> {
public:
    // Profile choice of an interaction.
    static constexpr int32_t Profile_None = -1;
    static constexpr int32_t Profile_A = 0;
    static constexpr int32_t Profile_B = 1;

    // Events and constants of the fire.
    static constexpr uint32_t Event_Ignite = 0x293DD5B1;        // sent to the owner with value 2: start burning
    static constexpr uint32_t Message_Forward = 0xB2D1CA46;     // forwarded to the owner as an event
    static constexpr uint32_t Message_Obstacles = 0xC550512A;   // value: navigation obstacles on or off
    static constexpr int32_t ItemKind_Igniter = 18;             // lets a user ignite by hand
    static constexpr int32_t InputAction_Abort = 329;
    static constexpr int32_t PromptWidgetType = 31;
    static constexpr int32_t PromptRootWidget = 2;
    static constexpr int32_t BurnLookTransition = 51;           // "ObjTrans_51" when the last zone ends
    static constexpr uint32_t BoneParamMask = 8;
    static constexpr uint32_t RPC_RequestFlammableTransitionNumber = 44;

    // The payload of the interaction events: the user and the profile's name.
    struct InteractionPayload {
        Instance* user;
        const char* profileName;
    };

    // The queued transitions and their transfer. Wire format: the count (8 bits), then per transition the
    // from state (8 bits) and the to state (8 bits). The writer takes the queue in order, emptying it; the
    // reader sets the fire state object to each from state and performs the transition to its to state.
    // A transfer cut short applies nothing and answers false.
    class FlammableTransition_DS : public NetDataSet {
    public:
        static constexpr uint32_t MaxPerTransfer = 255;

        explicit FlammableTransition_DS(FlammableComponent* owner) : NetDataSet(owner), m_component(owner) {}
        bool Transfer(NetBitStream& stream, uint32_t direction, bool fullState) override;

        // Appends {from, to} and marks the set dirty.
        void Queue(uint8_t from, uint8_t to);
        uint32_t GetQueuedCount() const { return uint32_t(m_queue.size()); }
        uint8_t GetCount() const { return m_count; }

    private:
        FlammableComponent* m_component;
        std::vector<uint16_t> m_queue; // low byte from, high byte to
        uint8_t m_count = 0;
    };

    FlammableComponent();
    ~FlammableComponent() override;

    // Create and Init with the "flammable" type data (the instance initialisation's creator).
    static void* CreateFromTypeData(Instance* instance, const void* typeData);
    // Makes the instance flammable when its object has "flammable" type data and it has no component yet.
    static FlammableComponent* AddIfMissing(Instance* instance);
    // Removes the instance's component, when it has one.
    static void RemoveIfPresent(Instance* instance);
    // Shuts the component down and takes it off the instance in that table slot.
    static void Remove(uint32_t instanceSlot);

    void Init(Instance* owner, const FlammableData* data);
    // After initialisation: objects flagged to burn from the start are ignited.
    void PostInit();
    void Shutdown();

    // Every live component's Update, in pool order.
    static void UpdateAll();
    void Update();

    // Shifts every live flammable component's fire state by the world offset (x, y, z; the fourth value is
    // ignored). Components that are allocated but not yet live are not touched.
    static void RelocateAll(const Vector3& offset);

    // The message listener and the interaction listeners' handler (event ids of the names).
    void OnMessage(uint32_t id, uint64_t value);
    void OnInteractionEvent(EventId id, const InteractionPayload* payload);
    // The interactable's permission query: false denies the user the named profile.
    bool FilterInteraction(Instance* user, const char* profileName);
    bool CanIgnite(Instance* user) const;
    bool CanLightHeldItem(Instance* user) const;

    void ShowPrompt(Instance* user, int32_t profile);
    void HidePrompt();
    void SetPromptState(const char* state);
    void SetProgress(float value);
    void StartInteraction(Instance* user, int32_t profile);
    void EndInteraction();
    void ForceInteractionEnd();
    void CompleteIgnition();
    void SetProfileAEnabled(bool enabled);
    void SetProfileBEnabled(bool enabled);

    // Chooses the burn configuration by index (-1: none). Only configurations up to the design data's own
    // index are known to lie inside the data; other indexes choose none.
    void SelectSettings(int32_t index);
    void StartBurnLook(bool fromIgnition, const Vector3* position);
    void BurnLookStep(float dt);
    void SetBurnState(int32_t zone, int32_t state);

    // Asks for a transition: a duplicate in a session sends the request to the master; otherwise it is
    // applied here.
    void RequestTransition(uint8_t from, uint8_t to);
    // On the master (or without a session): the fire state object is set to from and performs the
    // transition to to; the pair is queued for the peers.
    void ApplyTransition(uint8_t from, uint8_t to);
    void SendRequestTransition(uint8_t from, uint8_t to);
    // The remote call's handler: {unique ID 64 bits, from 8 bits, to 8 bits}. A payload cut short, an
    // unknown instance or one without a flammable component change nothing.
    static void RPC_RequestFlammableTransition(uint64_t sender, NetBitStream& parameters);

    // The network role comes from the owner's network flags.
    uint8_t GetNetRole() const override;
    const char* GetTypeName() const override { return "FlammableComponent"; }

    FireState* GetFireState() { return m_fireState.get(); }
    const FlammableData* GetData() const { return m_data; }
    const BurnConfig* GetBurnConfig() const { return m_burnConfig; }
    int32_t GetActiveProfile() const { return m_activeProfile; }
    int32_t GetPromptWidget() const { return m_promptWidget; }
    uint32_t GetIgniteStart() const { return m_igniteStart; }
    int32_t GetIgniteDuration() const { return m_igniteDuration; }
    int32_t GetBurnZoneCount() const { return m_burnZoneCount; }
    const BurnZone* GetBurnZones() const { return m_burnZones.get(); }
    const Vector3* GetBoneParams() const { return m_boneParams.get(); }
    uint32_t GetListenerCount() const;
    FlammableTransition_DS& GetTransitionSet() { return *m_transitionSet; }
    Instance* GetOwnerInstance() const;
    // Whether the object's fire state counts as burning.
    bool IsBurning() const { return m_fireState != nullptr && m_fireState->IsBurning(); }

private:
    static void ListenerCallback(EventListener* listener, const EventId* id, EventPayload* payload);
    void CreateFireState();
    void RegisterListeners();
    Instance* CurrentUser() const;
    int32_t ProfileIndex(int32_t profile) const;
    void FreeBurnZones();

    std::unique_ptr<BurnZone[]> m_burnZones;
    std::unique_ptr<FireState> m_fireState;
    int32_t m_activeProfile = Profile_None;
    std::unique_ptr<Vector3[]> m_boneParams;
    const FlammableData* m_data = nullptr;
    const BurnConfig* m_burnConfig = nullptr;
    std::unique_ptr<EventListener> m_messageListener;
    int32_t m_burnZoneCount = 0;
    std::unique_ptr<EventListener> m_interactionListeners[6];
    int32_t m_promptWidget = -1;
    uint32_t m_igniteStart = 0;
    int32_t m_igniteDuration = 0;
    std::unique_ptr<FlammableTransition_DS> m_transitionSet;
    bool m_attached = false;
};

} // namespace qel
