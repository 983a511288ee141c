#include "engine/object/FlammableComponent.h"

#include "engine/core/event/EventSystem.h"
#include "engine/core/math/Random.h"
#include "engine/core/net/NetBitStream.h"
#include "engine/instance/Instance.h"
#include "engine/object/HashTypeName.h"
#include "engine/object/ObjectComponent.h"
#include "engine/object/ObjectZone.h"
#include "engine/object/fire/FireServices.h"

#include <cstdio>
#include <cstring>

void FireState::Relocate(const qel::Vector3& offset) {
    for (uint32_t i = 0; i < entries.GetCount(); ++i) {
        for (qel::Vector3& position : entries[i].positions) {
            position.x += offset.x;
            position.y += offset.y;
            position.z += offset.z;
        }
    }
}

namespace qel {

namespace {

FireServices g_fireServices;

const FireServices& Fire() {
    return g_fireServices;
}

uint32_t FireClockMs() {
    return Fire().gameClockMs != nullptr ? Fire().gameClockMs() : 0;
}

void FireSendEventByName(Instance* target, const char* name, uint32_t size = 0, const void* data = nullptr) {
    if (target == nullptr) {
        return;
    }
    if (Fire().sendEventByName != nullptr) {
        Fire().sendEventByName(target, name, size, data);
    } else if (EventSystem* events = EventSystem::Get()) {
        events->SendEventByName(name, target, size, data, 0);
    }
}

void FireSendEventWithValue(Instance* target, uint32_t id, uint64_t value) {
    if (target == nullptr) {
        return;
    }
    if (Fire().sendEventWithValue != nullptr) {
        Fire().sendEventWithValue(target, id, value);
    } else if (EventSystem* events = EventSystem::Get()) {
        events->SendEventWithValue(target, id, value);
    }
}

// The names of the six interaction events, in listener order.
const char* const kInteractionEvents[6] = {"OnInteractPromptShow", "OnInteractPromptHide", "OnInteractStart",
                                           "OnInteractEnd",        "ignite_begin_loop",    "ignite_release_player"};
enum InteractionEvent { PromptShow, PromptHide, InteractStart, InteractEnd, BeginLoop, ReleasePlayer };

// Whether the item is flammable, and whether it burns.
FlammableComponent* FlammableOf(Instance* item) {
    return item != nullptr ? Instance::GetFlammableComponent(item) : nullptr;
}

int32_t SecondsToMs(float seconds) {
    return int32_t(seconds * 1000.0f);
}

} // namespace

void SetFireServices(const FireServices& services) {
    g_fireServices = services;
}

const FireServices& GetFireServices() {
    return g_fireServices;
}

// The data set ------------------------------------------------------------------------------------------

void FlammableComponent::FlammableTransition_DS::Queue(uint8_t from, uint8_t to) {
    m_queue.push_back(uint16_t(from | (uint16_t(to) << 8)));
    m_count = uint8_t(m_queue.size() < MaxPerTransfer ? m_queue.size() : MaxPerTransfer);
    MarkDirty();
}

bool FlammableComponent::FlammableTransition_DS::Transfer(NetBitStream& stream, uint32_t direction,
                                                          bool /*fullState*/) {
    if ((direction & Direction_Write) != 0) {
        const uint32_t count = uint32_t(m_queue.size() < MaxPerTransfer ? m_queue.size() : MaxPerTransfer);
        stream.WriteBits(count, 8);
        for (uint32_t i = 0; i < count; ++i) {
            stream.WriteBits(m_queue[i] & 0xFF, 8);
            stream.WriteBits(m_queue[i] >> 8, 8);
        }
        m_queue.erase(m_queue.begin(), m_queue.begin() + count);
        if (m_queue.empty()) {
            std::vector<uint16_t>().swap(m_queue);
        } else {
            // What one transfer cannot carry waits for the next.
            MarkDirty();
        }
        m_count = 0;
        return true;
    }
    // Read the whole list before applying any of it: a transfer cut short changes nothing.
    uint64_t count = 0;
    if (!stream.ReadBits(count, 8)) {
        m_count = 0;
        return false;
    }
    uint16_t pairs[MaxPerTransfer];
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t from = 0;
        uint64_t to = 0;
        if (!stream.ReadBits(from, 8) || !stream.ReadBits(to, 8)) {
            m_count = 0;
            return false;
        }
        pairs[i] = uint16_t(from | (to << 8));
    }
    if (FireState* state = m_component->GetFireState()) {
        for (uint64_t i = 0; i < count; ++i) {
            state->SetState(pairs[i] & 0xFF);
            state->PerformTransition(pairs[i] >> 8);
        }
    }
    m_count = 0;
    return true;
}

// Life cycle --------------------------------------------------------------------------------------------

FlammableComponent::FlammableComponent()
    : NetObject(0, NetObject::Role_None), m_fireState(new FireState()),
      m_transitionSet(new FlammableTransition_DS(this)) {
    AddDataSet(m_transitionSet.get());
}

FlammableComponent::~FlammableComponent() {
    Shutdown();
}

void* FlammableComponent::CreateFromTypeData(Instance* instance, const void* typeData) {
    if (instance == nullptr) {
        return nullptr;
    }
    FlammableComponent* component = PooledComponent<FlammableComponent>::Create(instance->GetHandle());
    if (component != nullptr) {
        // The data were checked with their zone record; the component only reads them.
        component->Init(instance, static_cast<const FlammableData*>(typeData));
    }
    return component;
}

FlammableComponent* FlammableComponent::AddIfMissing(Instance* instance) {
    if (instance == nullptr || Instance::FromHandle(instance->GetHandle()) != instance) {
        return nullptr;
    }
    if (FlammableComponent* existing = Instance::GetFlammableComponent(instance)) {
        return existing;
    }
    const ObjectZone* zone = instance->GetObjectZone();
    const void* data = zone != nullptr ? zone->FindTypeData(TypeName_flammable) : nullptr;
    if (data == nullptr) {
        return nullptr;
    }
    return static_cast<FlammableComponent*>(CreateFromTypeData(instance, data));
}

void FlammableComponent::RemoveIfPresent(Instance* instance) {
    if (instance == nullptr || Instance::FromHandle(instance->GetHandle()) != instance) {
        return;
    }
    if (Instance::GetFlammableComponent(instance) != nullptr) {
        Remove(uint32_t(instance->GetHandle()));
    }
}

void FlammableComponent::Remove(uint32_t instanceSlot) {
    PooledComponent<FlammableComponent>::Remove(instanceSlot);
}

Instance* FlammableComponent::GetOwnerInstance() const {
    return Instance::FromHandle(GetPool().GetOwnerHandle(this));
}

uint8_t FlammableComponent::GetNetRole() const {
    if (!m_attached) {
        return Role_None;
    }
    const Instance* owner = GetOwnerInstance();
    if (owner == nullptr) {
        return Role_None;
    }
    if ((owner->m_flags & Instance::IF_NET_LOCAL) != 0) {
        return Role_Master;
    }
    if ((owner->m_flags & Instance::IF_NET_REMOTE) != 0) {
        return Role_Duplicate;
    }
    return (owner->m_flags & Instance::IF_AUTHORITY) != 0 ? Role_Master : Role_Duplicate;
}

// The state object is made with the component; an owner whose destruction has begun keeps none.
void FlammableComponent::CreateFireState() {
    Instance* owner = GetOwnerInstance();
    const ObjectComponent* object = owner != nullptr ? Instance::GetObjectComponent(owner) : nullptr;
    if (object != nullptr && (object->GetObjectFlags() & ObjectComponent::OF_DESTROYED) != 0) {
        m_fireState.reset();
    } else if (m_fireState == nullptr) {
        m_fireState.reset(new FireState());
    }
}

void FlammableComponent::Init(Instance* owner, const FlammableData* data) {
    m_data = data;
    m_promptWidget = -1;
    m_igniteStart = 0;
    m_igniteDuration = 0;
    m_activeProfile = Profile_None;
    SetOwner(owner);
    if (owner != nullptr && !m_attached) {
        // The role follows the owner's network flags; the net-object map holds the first component of a
        // unique ID.
        SetOverrideId(Instance::Combine(owner->GetUniqueID(), TypeName_flammable));
        Register();
        m_attached = true;
    }
    CreateFireState();
    if (owner != nullptr && Fire().addAiSpecialObject != nullptr) {
        Fire().addAiSpecialObject(owner, 1);
    }
    SelectSettings(data != nullptr ? data->burnConfigIndex : -1);
    if (m_fireState != nullptr) {
        m_fireState->TakeData(data);
    }
    RegisterListeners();
}

void FlammableComponent::PostInit() {
    if (m_data != nullptr && (m_data->flags & FlammableData::Flag_IgniteAfterInit) != 0) {
        FireSendEventWithValue(GetOwnerInstance(), Event_Ignite, 2);
    }
}

void FlammableComponent::RegisterListeners() {
    Instance* owner = GetOwnerInstance();
    const auto context = uint64_t(reinterpret_cast<uintptr_t>(this));
    m_messageListener.reset(new EventListener("flammableComponentMessageHandler", owner, &ListenerCallback,
                                              context, EventListener::Mode_Register));
    if (m_data != nullptr && (m_data->flags & FlammableData::Flags_InteractionListeners) != 0) {
        for (int i = 0; i < 6; ++i) {
            m_interactionListeners[i].reset(new EventListener(kInteractionEvents[i], owner, &ListenerCallback,
                                                              context, EventListener::Mode_Register));
        }
    }
}

uint32_t FlammableComponent::GetListenerCount() const {
    uint32_t count = m_messageListener != nullptr ? 1 : 0;
    for (const auto& listener : m_interactionListeners) {
        count += listener != nullptr ? 1 : 0;
    }
    return count;
}

void FlammableComponent::ListenerCallback(EventListener* listener, const EventId* id, EventPayload* payload) {
    auto* component = reinterpret_cast<FlammableComponent*>(uintptr_t(listener->m_context));
    if (component == nullptr || id == nullptr) {
        return;
    }
    if (listener == component->m_messageListener.get()) {
        component->OnMessage(*id, payload != nullptr ? payload->value : 0);
    } else {
        component->OnInteractionEvent(
            *id, payload != nullptr ? static_cast<const InteractionPayload*>(payload->data) : nullptr);
    }
}

void FlammableComponent::Shutdown() {
    if (m_promptWidget != -1) {
        if (Fire().closePrompt != nullptr) {
            Fire().closePrompt(m_promptWidget);
        }
        m_promptWidget = -1;
    }
    if (m_fireState != nullptr) {
        m_fireState->Stop();
    }
    m_messageListener.reset();
    for (auto& listener : m_interactionListeners) {
        listener.reset();
    }
    m_data = nullptr;
    m_burnConfig = nullptr;
    FreeBurnZones();
    if (IsRegistered()) {
        Unregister();
    }
    m_attached = false;
}

void FlammableComponent::FreeBurnZones() {
    m_burnZones.reset();
    m_boneParams.reset();
    m_burnZoneCount = 0;
}

void FlammableComponent::RelocateAll(const Vector3& offset) {
    for (auto it = GetPool().Begin(); !it.IsEnd(); it.Next()) {
        if (FireState* state = it.Get()->m_fireState.get()) {
            state->Relocate(offset);
        }
    }
}

// Messages and interactions ------------------------------------------------------------------------------

void FlammableComponent::OnMessage(uint32_t id, uint64_t value) {
    if (id == Message_Forward) {
        FireSendEventWithValue(GetOwnerInstance(), Message_Forward, value);
    } else if (id == Message_Obstacles && m_fireState != nullptr) {
        m_fireState->SetObstaclesEnabled(value != 0);
    }
}

int32_t FlammableComponent::ProfileIndex(int32_t profile) const {
    if (m_data == nullptr) {
        return -1;
    }
    return profile == Profile_A ? m_data->profileA : profile == Profile_B ? m_data->profileB : -1;
}

void FlammableComponent::OnInteractionEvent(EventId id, const InteractionPayload* payload) {
    int event = -1;
    for (int i = 0; i < 6; ++i) {
        if (id == EventSystem::GetEventId(kInteractionEvents[i])) {
            event = i;
            break;
        }
    }
    if (event == BeginLoop) {
        m_igniteStart = FireClockMs();
        return;
    }
    if (event == ReleasePlayer) {
        ForceInteractionEnd();
        return;
    }
    if (event < 0 || payload == nullptr || payload->profileName == nullptr || m_data == nullptr) {
        return;
    }
    Instance* owner = GetOwnerInstance();
    int32_t profile = Profile_None;
    for (int32_t candidate : {Profile_A, Profile_B}) {
        const int32_t index = ProfileIndex(candidate);
        const char* name = Fire().profileName != nullptr && index != -1 ? Fire().profileName(owner, index) : nullptr;
        if (name != nullptr && std::strcmp(name, payload->profileName) == 0) {
            profile = candidate;
            break;
        }
    }
    if (profile == Profile_None) {
        return;
    }
    switch (event) {
    case PromptShow: ShowPrompt(payload->user, profile); break;
    case PromptHide: HidePrompt(); break;
    case InteractStart: StartInteraction(payload->user, profile); break;
    case InteractEnd: EndInteraction(); break;
    default: break;
    }
}

bool FlammableComponent::FilterInteraction(Instance* user, const char* profileName) {
    if (m_data == nullptr || profileName == nullptr || Fire().profileName == nullptr) {
        return true;
    }
    Instance* owner = GetOwnerInstance();
    const char* nameA = m_data->profileA != -1 ? Fire().profileName(owner, m_data->profileA) : nullptr;
    const char* nameB = m_data->profileB != -1 ? Fire().profileName(owner, m_data->profileB) : nullptr;
    if (nameA != nullptr && std::strcmp(nameA, profileName) == 0) {
        return CanIgnite(user);
    }
    if (nameB != nullptr && std::strcmp(nameB, profileName) == 0) {
        return CanLightHeldItem(user);
    }
    return true;
}

bool FlammableComponent::CanIgnite(Instance* user) const {
    if (m_data == nullptr ||
        (m_data->flags & (FlammableData::Flag_IgniteByHand | FlammableData::Flag_IgniteWithBurningItem)) == 0) {
        return false;
    }
    if (m_fireState == nullptr || m_fireState->IsBurning() || m_fireState->IsDisabled()) {
        return false;
    }
    Instance* held = user != nullptr && Fire().equippedItem != nullptr ? Fire().equippedItem(user) : nullptr;
    const FlammableComponent* heldFire = FlammableOf(held);
    const bool heldBurning = heldFire != nullptr && heldFire->IsBurning();
    const bool byHand = user != nullptr && held == nullptr && (m_data->flags & FlammableData::Flag_IgniteByHand) != 0 &&
                        Fire().hasItemKind != nullptr && Fire().hasItemKind(user, ItemKind_Igniter);
    const bool withItem = heldBurning && (m_data->flags & FlammableData::Flag_IgniteWithBurningItem) != 0;
    return byHand || withItem;
}

bool FlammableComponent::CanLightHeldItem(Instance* user) const {
    if (!IsBurning() || user == nullptr || Fire().equippedItem == nullptr) {
        return false;
    }
    const FlammableComponent* heldFire = FlammableOf(Fire().equippedItem(user));
    return heldFire != nullptr && heldFire->m_fireState != nullptr && !heldFire->m_fireState->IsBurning() &&
           !heldFire->m_fireState->IsDisabled();
}

void FlammableComponent::ShowPrompt(Instance* user, int32_t profile) {
    const bool available = profile == Profile_A ? CanIgnite(user) : CanLightHeldItem(user);
    SetPromptState(available ? "flammable" : "flammable_disabled");
}

void FlammableComponent::SetPromptState(const char* state) {
    if (m_promptWidget == -1 && Fire().createPrompt != nullptr) {
        const Instance* owner = GetOwnerInstance();
        m_promptWidget = Fire().createPrompt(PromptWidgetType, PromptRootWidget,
                                             owner != nullptr ? owner->GetUniqueID() : 0);
    }
    if (m_promptWidget != -1 && Fire().setPromptState != nullptr) {
        Fire().setPromptState(m_promptWidget, state);
    }
}

void FlammableComponent::SetProgress(float value) {
    if (m_promptWidget != -1 && Fire().setPromptProgress != nullptr) {
        Fire().setPromptProgress(m_promptWidget, value);
    }
}

void FlammableComponent::HidePrompt() {
    if (m_promptWidget != -1 && m_activeProfile == Profile_None) {
        if (Fire().closePrompt != nullptr) {
            Fire().closePrompt(m_promptWidget);
        }
        m_promptWidget = -1;
    }
}

void FlammableComponent::EndInteraction() {
    m_activeProfile = Profile_None;
    HidePrompt();
}

void FlammableComponent::StartInteraction(Instance* user, int32_t profile) {
    m_activeProfile = profile;
    if (profile == Profile_A) {
        // A real instance with an inventory.
        if (user == nullptr || (user->GetHandle() >> 32) == 0 || Fire().hasInventory == nullptr ||
            !Fire().hasInventory(user)) {
            return;
        }
        Instance* held = Fire().equippedItem != nullptr ? Fire().equippedItem(user) : nullptr;
        float seconds = m_data->igniteSeconds;
        if (held != nullptr) {
            const FlammableComponent* heldFire = FlammableOf(held);
            if (heldFire == nullptr) {
                return;
            }
            if (heldFire->IsBurning()) {
                seconds = m_data->igniteSecondsWithItem;
            }
        }
        m_igniteDuration = SecondsToMs(seconds);
    } else {
        m_igniteDuration = SecondsToMs(m_data->holdSecondsB);
    }
    SetPromptState("flammable_progress");
    Vector3 position;
    Instance* owner = GetOwnerInstance();
    if (user != nullptr && Fire().attachmentPosition != nullptr &&
        Fire().attachmentPosition(owner, m_data->ignitePoint, &position) && Fire().setTargetBlendPosition != nullptr) {
        Fire().setTargetBlendPosition(user, position);
    }
}

Instance* FlammableComponent::CurrentUser() const {
    const int32_t index = ProfileIndex(m_activeProfile);
    if (index == -1 || Fire().profileUser == nullptr) {
        return nullptr;
    }
    const uint64_t uniqueID = Fire().profileUser(GetOwnerInstance(), index);
    return uniqueID != 0 ? Instance::FindByUniqueID(uniqueID) : nullptr;
}

void FlammableComponent::ForceInteractionEnd() {
    struct {
        Instance* owner;
        void* profile;
    } payload = {GetOwnerInstance(), nullptr};
    const int32_t index = m_data == nullptr ? -1 : m_activeProfile == Profile_A ? m_data->profileA : m_data->profileB;
    if (index != -1 && Fire().profileRecord != nullptr) {
        payload.profile = Fire().profileRecord(payload.owner, index);
    }
    static_assert(sizeof(payload) == 16);
    FireSendEventByName(CurrentUser(), "ForceInteractEnd", sizeof(payload), &payload);
}

void FlammableComponent::CompleteIgnition() {
    Instance* user = CurrentUser();
    Instance* owner = GetOwnerInstance();
    FireSendEventByName(user, "interact_use_success");
    m_igniteStart = 0;
    uint32_t sound = 0;
    if (m_activeProfile == Profile_A) {
        FireSendEventWithValue(owner, Event_Ignite, 2);
        sound = m_data->soundA;
    } else {
        Instance* held = user != nullptr && Fire().equippedItem != nullptr ? Fire().equippedItem(user) : nullptr;
        FireSendEventByName(held, "evObjectIgnite");
        sound = m_data->soundB;
    }
    if (owner != nullptr && Fire().postSound != nullptr) {
        Fire().postSound(owner, sound);
    }
}

void FlammableComponent::SetProfileAEnabled(bool enabled) {
    if (m_data != nullptr && (m_data->flags & FlammableData::Flag_SwitchProfileA) != 0 && m_data->profileA != -1 &&
        Fire().setProfileEnabled != nullptr) {
        Fire().setProfileEnabled(GetOwnerInstance(), m_data->profileA, enabled);
    }
}

void FlammableComponent::SetProfileBEnabled(bool enabled) {
    if (m_data != nullptr && (m_data->flags & FlammableData::Flag_SwitchProfileB) != 0 && m_data->profileB != -1 &&
        Fire().setProfileEnabled != nullptr) {
        Fire().setProfileEnabled(GetOwnerInstance(), m_data->profileB, enabled);
    }
}

// The frame ---------------------------------------------------------------------------------------------

void FlammableComponent::UpdateAll() {
    for (auto it = GetPool().Begin(); !it.IsEnd(); it.Next()) {
        it.Get()->Update();
    }
}

void FlammableComponent::Update() {
    Instance* owner = GetOwnerInstance();
    if (m_burnZoneCount > 0) {
        const bool player = owner != nullptr && (owner->m_flags & (Instance::IF_PLAYER | Instance::IF_PLAYER_TIME)) != 0;
        BurnLookStep(Fire().frameStepSeconds != nullptr ? Fire().frameStepSeconds(player) : 0.0f);
    }
    if (m_fireState != nullptr) {
        m_fireState->Update((Fire().frameMs != nullptr ? Fire().frameMs() : 0.0f) * 0.001f);
    }
    if (m_activeProfile == Profile_None || m_data == nullptr) {
        return;
    }
    Instance* user = CurrentUser();
    if (user == nullptr || (user->m_flags & Instance::IF_AUTHORITY) == 0) {
        return;
    }
    if (Fire().isPlayerActionPressed != nullptr && Fire().isPlayerActionPressed(user, InputAction_Abort)) {
        FireSendEventByName(user, "interact_use_abort");
        m_igniteStart = 0;
    }
    if (m_igniteStart == 0) {
        return;
    }
    if (m_fireState != nullptr) {
        m_fireState->SetProgress(m_activeProfile == Profile_A ? m_data->progressA : m_data->progressB,
                                 user->GetUniqueID());
    }
    // A duration of 0 completes at once.
    const float elapsed = float(FireClockMs() - m_igniteStart);
    const float x = m_igniteDuration > 0 ? elapsed / float(m_igniteDuration) : 1.0f;
    if (x >= 1.0f) {
        CompleteIgnition();
    } else {
        SetProgress(x);
    }
}

// The burn look -----------------------------------------------------------------------------------------

void FlammableComponent::SelectSettings(int32_t index) {
    if (m_data == nullptr || index < 0 || index > m_data->burnConfigIndex || m_data->burnConfigs == nullptr) {
        m_burnConfig = nullptr;
        return;
    }
    m_burnConfig = &m_data->burnConfigs[index];
}

void FlammableComponent::StartBurnLook(bool fromIgnition, const Vector3* position) {
    if (m_burnZoneCount > 0 || m_data == nullptr || m_burnConfig == nullptr || m_data->burnLookEnabled == 0) {
        return;
    }
    const BurnConfig& config = *m_burnConfig;
    if (fromIgnition && config.startsWithIgnition == 0) {
        return;
    }
    Instance* owner = GetOwnerInstance();
    const int32_t count = Fire().boneCount != nullptr ? Fire().boneCount(owner, config.zoneSet) : 0;
    if (config.zoneSet == 2 && Fire().setBurnPosition != nullptr) {
        Fire().setBurnPosition(owner, position);
    }
    if (count <= 0) {
        return;
    }
    m_boneParams.reset(new Vector3[size_t(count)]());
    m_burnZones.reset(new BurnZone[size_t(count)]());
    m_burnZoneCount = count;
    for (int32_t i = 0; i < count; ++i) {
        BurnZone& zone = m_burnZones[i];
        zone.state = BurnZone::State_Started;
        zone.duration = RandomRange(config.shortestSeconds, config.longestSeconds);
        zone.remaining = zone.duration;
        zone.visible = config.zonesStartHidden == 0 ? 1 : 0;
        zone.overrideNumber = -1;
    }
    for (uint32_t k = 0; k < config.overrideCount; ++k) {
        const BurnZoneOverride& override = config.overrides[k];
        if (override.zone < 0 || override.zone >= count) {
            continue; // an override for a bone this skeleton does not have
        }
        BurnZone& zone = m_burnZones[override.zone];
        if (override.notBurning != 0) {
            zone.state = BurnZone::State_NotBurning;
        }
        zone.overrideNumber = int32_t(k);
        if (override.toggleVisible != 0) {
            zone.visible = zone.visible != 0 ? 0 : 1;
        }
    }
    if (config.startEffect != 0 && Fire().startEffect != nullptr) {
        for (int32_t i = 0; i < count; ++i) {
            // A zone that never burns starts no effect.
            if (m_burnZones[i].visible != 0 && m_burnZones[i].state != BurnZone::State_NotBurning) {
                Fire().startEffect(owner, config.startEffect, i);
            }
        }
    }
}

void FlammableComponent::BurnLookStep(float dt) {
    if (m_burnZoneCount <= 0) {
        return;
    }
    const BurnCurve* curve = m_burnConfig != nullptr ? m_burnConfig->curve : nullptr;
    bool anyBurning = false;
    for (int32_t i = 0; i < m_burnZoneCount; ++i) {
        BurnZone& zone = m_burnZones[i];
        if (zone.state == BurnZone::State_NotBurning) {
            continue;
        }
        anyBurning = true;
        zone.remaining -= dt;
        float a = zone.duration > 0.0f ? 1.0f - zone.remaining / zone.duration : 1.0f;
        if (a > 1.0f) {
            a = 1.0f;
        }
        const float b = EvaluateBurnCurve(curve, a);
        const int32_t state = a >= 1.0f  ? BurnZone::State_Done
                              : b < 0.33f ? BurnZone::State_Started
                              : b < 0.66f ? BurnZone::State_PastThird
                              : b < 1.0f  ? BurnZone::State_PastTwoThirds
                                          : BurnZone::State_Done;
        if (state != zone.state) {
            SetBurnState(i, state);
        }
        m_boneParams[i].w = b;
    }
    Instance* owner = GetOwnerInstance();
    if (Fire().setBoneParams != nullptr) {
        Fire().setBoneParams(owner, m_boneParams.get(), BoneParamMask, 0, uint32_t(m_burnZoneCount));
    }
    if (!anyBurning) {
        FreeBurnZones();
        char name[32];
        std::snprintf(name, sizeof(name), "ObjTrans_%d", BurnLookTransition);
        FireSendEventByName(owner, name);
    }
}

void FlammableComponent::SetBurnState(int32_t zoneIndex, int32_t state) {
    if (zoneIndex < 0 || zoneIndex >= m_burnZoneCount) {
        return;
    }
    BurnZone& zone = m_burnZones[zoneIndex];
    zone.state = state;
    int32_t effect = 0;
    if (state == BurnZone::State_PastThird) {
        effect = m_burnConfig != nullptr ? m_burnConfig->thirdEffect : 0;
    } else if (state == BurnZone::State_PastTwoThirds) {
        effect = m_burnConfig != nullptr ? m_burnConfig->twoThirdsEffect : 0;
    } else if (state == BurnZone::State_Done) {
        zone.state = BurnZone::State_NotBurning;
    }
    if (effect != 0 && zone.visible != 0 && Fire().startEffect != nullptr) {
        Fire().startEffect(GetOwnerInstance(), effect, zoneIndex);
    }
}

// Transitions -------------------------------------------------------------------------------------------

void FlammableComponent::RequestTransition(uint8_t from, uint8_t to) {
    if (NetHasSession() && GetNetRole() != Role_Master) {
        SendRequestTransition(from, to);
        return;
    }
    ApplyTransition(from, to);
}

void FlammableComponent::ApplyTransition(uint8_t from, uint8_t to) {
    if (NetHasSession() && GetNetRole() != Role_Master) {
        return;
    }
    if (m_fireState != nullptr) {
        m_fireState->SetState(from);
        m_fireState->PerformTransition(to);
    }
    m_transitionSet->Queue(from, to);
}

void FlammableComponent::SendRequestTransition(uint8_t from, uint8_t to) {
    const Instance* owner = GetOwnerInstance();
    if (owner == nullptr || Fire().sendTransitionRequest == nullptr) {
        return;
    }
    NetBitStream parameters;
    parameters.WriteBits(owner->GetUniqueID(), 64);
    parameters.WriteBits(from, 8);
    parameters.WriteBits(to, 8);
    Fire().sendTransitionRequest(parameters);
}

void FlammableComponent::RPC_RequestFlammableTransition(uint64_t /*sender*/, NetBitStream& parameters) {
    uint64_t uniqueID = 0;
    uint64_t from = 0;
    uint64_t to = 0;
    if (!parameters.ReadBits(uniqueID, 64) || !parameters.ReadBits(from, 8) || !parameters.ReadBits(to, 8)) {
        return;
    }
    if (uniqueID == 0) {
        return;
    }
    Instance* instance = Instance::FindByUniqueID(uniqueID);
    FlammableComponent* component = instance != nullptr ? Instance::GetFlammableComponent(instance) : nullptr;
    if (component == nullptr) {
        return;
    }
    component->ApplyTransition(uint8_t(from), uint8_t(to));
}

} // namespace qel
