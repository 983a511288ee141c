// Activation and the per-frame instance pass: the activation states (0 inactive, 1 dormant, 2 active),
// the activation list swept on the job workers, the per-frame pass over every object component, and the
// post-update and late lists.
//
// Threads: the sweep runs on job workers; the state changes it makes go through ApplyActivationChange,
// which holds the activation critical section. The per-frame pass runs on the main thread and applies its
// delayed changes directly. Entries are registered and removed on the main thread only.
#include "engine/instance/Instance.h"

#include "engine/collide/CollisionScene.h"
#include "engine/core/event/EventSystem.h"
#include "engine/core/job/ParallelFor.h"
#include "engine/core/thread/CriticalSection.h"
#include "engine/instance/HierarchyComponent.h"
#include "engine/instance/InstanceArray.h"
#include "engine/instance/TransformComponent.h"
#include "engine/object/HashTypeName.h"
#include "engine/object/ObjectComponent.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

constexpr uint32_t ActivationEntryCount = 15000;
constexpr float ActivationDelaySeconds = 0.1f;
constexpr uint32_t LocalRootCapacity = 256;
constexpr uint16_t NoActivationIndex = 0xFFFF;
constexpr uint8_t EntryFlag_ObjectFlagA = 0x1;
constexpr uint8_t EntryFlag_Networked = 0x2;
constexpr uint8_t EntryFlag_Authority = 0x4;

struct alignas(16) ActivationEntry {
    qel::Vector3 position;
    Instance* instance;
    float nearDistanceSq;
    float farDistanceSq;
    float sessionScale;
    int32_t lastVisibleFrame;
    int32_t lastDrawnFrame;
    float timer;
    int32_t state;
    uint8_t entryFlags;
};

// One heap block: the entries, then the entry count and the sweep cursor.
struct ActivationList {
    ActivationEntry entries[ActivationEntryCount];
    uint16_t count;
    uint16_t cursor;
};

ActivationList* List() {
    static ActivationList* s_list = [] {
        auto* list = static_cast<ActivationList*>(std::aligned_alloc(alignof(ActivationList), sizeof(ActivationList)));
        if (list != nullptr) {
            list->count = 0;
            list->cursor = 0;
        }
        return list;
    }();
    return s_list;
}

qel::CriticalSection s_activationLock{64};
bool (*s_keepActive)(Instance* instance) = nullptr;
// The sweep's fixed time step: the players' step at the first sweep.
float s_sweepStep = -1.0f;

uint64_t s_postUpdateList[Instance::PostUpdateListCapacity];
uint32_t s_postUpdateCount = 0;
uint64_t s_lateList[Instance::PostUpdateListCapacity];
uint32_t s_lateCount = 0;

bool DiffersXYZ3(const qel::Vector3& a, const qel::Vector3& b) {
    return a.x != b.x || a.y != b.y || a.z != b.z;
}

float DistanceSq(const qel::Vector3& a, const qel::Vector3& b) {
    const qel::Vector3 d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

void PostEvent(uint32_t id, Instance* instance) {
    if (EventSystem* events = EventSystem::Get()) {
        const EventId eventId = id;
        events->SendEventNoPayload(&eventId, instance, instance->GetHandle());
    }
}

template <class F> void ForEachChild(Instance* instance, F&& f) {
    Instance* child = instance->m_hierarchy != nullptr ? instance->m_hierarchy->GetFirstChildInstance() : nullptr;
    for (uint32_t steps = 0; child != nullptr && steps < InstanceArray::Capacity; ++steps) {
        Instance* next = child->m_hierarchy != nullptr ? child->m_hierarchy->GetNextSiblingInstance() : nullptr;
        f(child);
        child = next;
    }
}

// The transition between two states, without the lock.
void Transition(Instance* instance, int32_t from, int32_t to) {
    if (from == to) {
        return;
    }
    if (to == 2) {
        instance->Activate(true);
    } else if (to == 1) {
        instance->SetDormant(true);
    } else if (to == 0) {
        instance->Deactivate(true);
    }
}

void SweepRange(uint32_t begin, uint32_t end, void* context) {
    const float step = *static_cast<const float*>(context);
    const Instance::FrameInputs& inputs = Instance::GetFrameInputs();
    ActivationList* list = List();
    for (uint32_t i = begin; i < end; ++i) {
        ActivationEntry& entry = list->entries[i];
        if (entry.timer > 0.0f) {
            entry.timer -= step;
            if (entry.timer > 0.0f) {
                continue;
            }
        }
        Instance* instance = entry.instance;
        if (Instance::FromHandle(instance->GetHandle()) != instance) {
            continue; // freed without removal (a table cleared at once): its entry goes with the list
        }
        const int32_t renderFrame = inputs.renderFrame;
        const bool networked = (entry.entryFlags & EntryFlag_Networked) != 0;
        const bool keepsMessages = (instance->GetStateFlags() & Instance::ISF_KEEP_FOR_MESSAGES) != 0;
        float nearest = -1.0f;
        for (uint32_t v = 0; v < inputs.viewerCount; ++v) {
            if (inputs.viewers[v].kind == 1) {
                if (!networked) {
                    continue;
                }
                if ((entry.entryFlags & (EntryFlag_ObjectFlagA | EntryFlag_Authority)) == 0 && !keepsMessages) {
                    continue;
                }
            }
            const float d = DistanceSq(entry.position, inputs.viewers[v].position);
            if (nearest < 0.0f || d < nearest) {
                nearest = d;
            }
        }
        float threshold;
        if (entry.lastVisibleFrame == renderFrame && entry.lastDrawnFrame == renderFrame) {
            threshold = entry.nearDistanceSq;
        } else {
            threshold = inputs.gameState == Instance::GameState_Seven ? entry.nearDistanceSq : entry.farDistanceSq;
        }
        int32_t newState = nearest > threshold ? 0 : 2;
        if ((instance->m_flags & Instance::IF_NO_DISTANCE_ACTIVATION) != 0) {
            newState = 0;
        }
        const int32_t oldState = entry.state & 0xF;
        if (newState == oldState) {
            continue;
        }
        entry.timer = ActivationDelaySeconds;
        const uint32_t rootState = instance->FindHierarchyRoot()->GetStateFlags();
        const uint32_t physicsPose = Instance::ISF_PHYSICS_POSE | Instance::ISF_PHYSICS_POSE_OPTION;
        if ((rootState & physicsPose) == physicsPose && newState != 2) {
            continue;
        }
        instance->ApplyActivationChange(oldState, newState);
        entry.state = (entry.state & ~0xF) | newState;
    }
}

} // namespace

void Instance::SetKeepActiveCallback(bool (*callback)(Instance* instance)) {
    s_keepActive = callback;
}

bool Instance::CountsAsActive() const {
    return (m_flags & IF_REMOVING) == 0 && ((m_flags & IF_FORCE_ACTIVE) != 0 || m_activationState == 2);
}

void Instance::Activate(bool notify) {
    if (CountsAsActive() || (m_flags & IF_REMOVED) != 0) {
        return;
    }
    m_activationState = 2;
    if (notify) {
        PostEvent(EventActivated, this);
    }
    RunLevel2Hooks();
    ForEachChild(this, [notify](Instance* child) { child->Activate(notify); });
}

void Instance::SetDormant(bool notify) {
    if ((GetStateFlags() & ISF_RESIDENT) != 0 || (m_flags & IF_REMOVED) != 0) {
        return;
    }
    if ((m_flags & (IF_FORCE_ACTIVE | IF_REMOVING)) == 0 && m_activationState == 1) {
        return;
    }
    m_activationState = 1;
    if (notify) {
        PostEvent(EventActivated, this);
        SendMessage(EventActivated, nullptr);
    }
    RunLevel1Hooks();
}

void Instance::Deactivate(bool notify) {
    if ((GetStateFlags() & ISF_RESIDENT) != 0 || (m_flags & IF_REMOVED) != 0 || m_activationState == 0) {
        return;
    }
    m_activationState = 0;
    if (notify) {
        PostEvent(EventDeactivated, this);
    }
    RunLevel0Hooks();
    ForEachChild(this, [notify](Instance* child) { child->Deactivate(notify); });
}

void Instance::ActivateNow() {
    if (CountsAsActive() || (m_flags & IF_REMOVED) != 0) {
        return;
    }
    m_activationRequest = 2;
    m_activationDelay = 0.0f;
    m_activationTarget = 2;
    Activate(false);
    if (m_activationIndex != NoActivationIndex && List() != nullptr) {
        ActivationEntry& entry = List()->entries[m_activationIndex];
        entry.state = (entry.state & ~0xF) | 2;
    }
}

void Instance::ActivateTree() {
    ActivateNow();
    ForEachChild(this, [](Instance* child) { child->ActivateTree(); });
    for (uint32_t i = 0; i < m_spawned.GetCount(); ++i) {
        if (Instance* spawned = FromHandle(m_spawned[i]); spawned != nullptr && spawned != this) {
            spawned->ActivateTree();
        }
    }
}

void Instance::ApplyActivationChange(int32_t from, int32_t to) {
    qel::CriticalSectionLock lock(s_activationLock);
    Transition(this, from, to);
}

void Instance::RegisterForActivation() {
    m_activationIndex = NoActivationIndex;
    ActivationList* list = List();
    if (list == nullptr || (m_flags & IF_REMOVED) != 0 || list->count >= ActivationListCapacity ||
        (GetStateFlags() & ISF_PHYSICS_POSE) != 0 ||
        (m_flags & (IF_PLAYER | IF_AUTHORITY)) == (IF_PLAYER | IF_AUTHORITY)) {
        return;
    }
    const qel::ObjectComponent* object = GetComponentUnchecked<qel::ObjectComponent>(this);
    if (object != nullptr && (object->GetObjectFlags() & qel::ObjectComponent::OF_NOT_ACTIVATED) != 0) {
        return;
    }
    if (GetAnimComponentUnchecked(this) == nullptr && GetCollideComponentUnchecked(this) == nullptr) {
        return;
    }
    const uint16_t index = list->count++;
    ActivationEntry& entry = list->entries[index];
    entry.position = m_transform != nullptr ? m_transform->m_root[3] : m_position;
    entry.instance = this;
    entry.sessionScale = 1.0f;
    entry.lastVisibleFrame = 0;
    entry.lastDrawnFrame = 0;
    entry.state = 2;
    m_activationIndex = index;
    RefreshActivationDistances();
    entry.entryFlags = 0;
    RefreshActivationFlags();
    if ((m_flags & IF_AUTHORITY) != 0) {
        entry.entryFlags |= EntryFlag_Authority;
    }
}

void Instance::UnregisterFromActivation() {
    ActivationList* list = List();
    if (m_activationIndex == NoActivationIndex || list == nullptr || m_activationIndex >= list->count) {
        m_activationIndex = NoActivationIndex;
        return;
    }
    const uint16_t last = uint16_t(list->count - 1);
    if (m_activationIndex != last) {
        list->entries[m_activationIndex] = list->entries[last];
        list->entries[m_activationIndex].instance->m_activationIndex = m_activationIndex;
    }
    --list->count;
    m_activationIndex = NoActivationIndex;
}

void Instance::RefreshActivationDistances() {
    if (m_activationIndex == NoActivationIndex || List() == nullptr) {
        return;
    }
    ActivationEntry& entry = List()->entries[m_activationIndex];
    const float nearDistance = m_transform != nullptr ? m_transform->m_activationDistance[0] : 12000.0f;
    const float farDistance = m_transform != nullptr ? m_transform->m_activationDistance[1] : 6000.0f;
    entry.nearDistanceSq = nearDistance * nearDistance;
    entry.farDistanceSq = farDistance * farDistance;
    entry.timer = -1.0f;
}

void Instance::RefreshActivationFlags() {
    if (m_activationIndex == NoActivationIndex || List() == nullptr) {
        return;
    }
    ActivationEntry& entry = List()->entries[m_activationIndex];
    entry.entryFlags = uint8_t((entry.entryFlags & ~EntryFlag_ObjectFlagA) |
                               ((m_flags & IF_OBJECT_FLAG_A) != 0 ? EntryFlag_ObjectFlagA : 0));
}

void Instance::ShiftActivationList(const qel::Vector3& offset) {
    ActivationList* list = List();
    if (list == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < list->count; ++i) {
        list->entries[i].position = list->entries[i].position + qel::Vector3{offset.x, offset.y, offset.z, 0.0f};
    }
}

uint32_t Instance::GetActivationListCount() {
    return List() != nullptr ? List()->count : 0;
}

int32_t Instance::GetActivationEntryState() const {
    ActivationList* list = List();
    if (m_activationIndex == NoActivationIndex || list == nullptr || m_activationIndex >= list->count) {
        return -1;
    }
    // The low 4 bits, read as a signed 4-bit value.
    const int32_t bits = list->entries[m_activationIndex].state & 0xF;
    return bits >= 8 ? bits - 16 : bits;
}

void Instance::SetActivationEntryPosition(const qel::Vector3& position) {
    ActivationList* list = List();
    if (m_activationIndex != NoActivationIndex && list != nullptr && m_activationIndex < list->count) {
        list->entries[m_activationIndex].position = position;
    }
}

void Instance::StampActivationEntryFrames(int32_t frame, bool visible) const {
    // Render workers stamp while the sweep may read: single atomic stores of whole words.
    ActivationList* list = List();
    if (m_activationIndex == NoActivationIndex || list == nullptr || m_activationIndex >= list->count) {
        return;
    }
    ActivationEntry& entry = list->entries[m_activationIndex];
    std::atomic_ref<int32_t>(entry.lastDrawnFrame).store(frame, std::memory_order_relaxed);
    if (visible) {
        std::atomic_ref<int32_t>(entry.lastVisibleFrame).store(frame, std::memory_order_relaxed);
    }
}

void Instance::SweepActivationList() {
    ActivationList* list = List();
    if (list == nullptr || list->count == 0) {
        return;
    }
    if (s_sweepStep < 0.0f) {
        s_sweepStep = GetFrameInputs().playerStepSeconds;
    }
    const uint32_t count = list->count;
    if (count <= ActivationSweepWindow || GetFrameInputs().gameState == GameState_Seven) {
        list->cursor = 0;
        qel::ParallelFor(0, count, &s_sweepStep, &SweepRange, 64);
        return;
    }
    const uint32_t start = list->cursor < count ? list->cursor : 0;
    const uint32_t end = start + ActivationSweepWindow;
    if (end <= count) {
        qel::ParallelFor(start, end, &s_sweepStep, &SweepRange, 64);
    } else {
        qel::ParallelFor(start, count, &s_sweepStep, &SweepRange, 64);
        qel::ParallelFor(0, end - count, &s_sweepStep, &SweepRange, 64);
    }
    list->cursor = uint16_t((start + ActivationSweepWindow) % count);
}

// The per-frame pass. --------------------------------------------------------------------------------

void Instance::UpdateActivationRequest() {
    int32_t request;
    if ((GetStateFlags() & ISF_PHYSICS_POSE) != 0 || (m_flags & IF_PLAYER) != 0) {
        request = 2;
    } else if ((m_flags & IF_NO_DISTANCE_ACTIVATION) != 0) {
        request = 0;
    } else {
        const FrameInputs& inputs = GetFrameInputs();
        const float dInstance = DistanceSq(inputs.viewerPosition, m_position);
        float dRoot = dInstance;
        if (m_transform != nullptr && (m_transform->m_flags & qel::TransformComponent::TF_COPIED) == 0) {
            dRoot = DistanceSq(inputs.viewerPosition, m_transform->m_root[3]);
        }
        // Without a drawn-recently record the become-active distance applies.
        const float distance = m_transform != nullptr ? m_transform->m_activationDistance[1] : 6000.0f;
        const float thresholdSq = distance * distance;
        if (dInstance <= thresholdSq || dRoot <= thresholdSq) {
            request = 2;
        } else if (s_keepActive != nullptr) {
            request = s_keepActive(this) ? 0 : 2;
        } else {
            request = 0;
        }
    }
    if (request != m_activationTarget && request != m_activationRequest) {
        m_activationDelay = ActivationDelaySeconds;
        m_activationRequest = request;
    } else if (request == m_activationTarget) {
        // Back on the side of the current target before the delay ran out: the pending change is dropped,
        // so that an instance at the edge does not flicker.
        m_activationRequest = request;
    }
}

void Instance::UpdateAll() {
    const FrameInputs& inputs = GetFrameInputs();
    if ((inputs.gameFlags & GameFlags_InstancePass) == 0) {
        return;
    }
    ResetRootListForPass();
    const bool running = inputs.gameState != GameState_Paused && (inputs.gameFlags2 & GameFlags2_Paused) == 0;
    Instance* localRoots[LocalRootCapacity];
    uint32_t localRootCount = 0;
    uint32_t gameFlags = inputs.gameFlags;
    for (auto it = qel::ObjectComponent::GetPool().Begin(); !it.IsEnd(); it.Next()) {
        qel::ObjectComponent* object = it.Get();
        Instance* instance = FromHandle(qel::ObjectComponent::GetPool().GetOwnerHandle(object));
        if (instance == nullptr || instance->GetLifecycleState() != LIFECYCLE_LIVE) {
            continue;
        }
        instance->m_flags &= ~IF_BONES_REBUILT;
        instance->UpdateActivationRequest();
        if (instance->m_activationRequest != instance->m_activationTarget) {
            const float step =
                (instance->m_flags & (IF_PLAYER | IF_PLAYER_TIME)) != 0 ? inputs.playerStepSeconds : inputs.stepSeconds;
            instance->m_activationDelay -= step;
            if (instance->m_activationDelay <= 0.0f) {
                instance->m_activationTarget = instance->m_activationRequest;
                Transition(instance, instance->m_activationState, instance->m_activationTarget);
            }
        }
        const bool runs = (instance->m_flags & IF_REMOVING) == 0 &&
                          ((instance->m_flags & IF_FORCE_ACTIVE) != 0 || instance->m_activationState != 0);
        const bool mayRun =
            running || (((GetDesignFlags(instance) & 0x4) != 0 || inputs.gameState != GameState_Paused) &&
                        ((instance->m_flags & IF_UPDATE_WHILE_PAUSED) != 0 || (inputs.gameFlags2 & GameFlags2_Paused) == 0));
        if (runs && mayRun) {
            if (instance->m_transform != nullptr && (DiffersXYZ3(instance->m_position, instance->m_prevPosition) ||
                                                     DiffersXYZ3(instance->m_rotation, instance->m_prevRotation))) {
                instance->m_transform->m_flags |= qel::TransformComponent::TF_CHANGED;
            }
            if ((object->GetObjectFlags() & qel::ObjectComponent::OF_FROZEN) == 0) {
                if (object->GetObjectType() == qel::ObjectType_Generic) {
                    instance->ProcessObject(&gameFlags, inputs.gameFlags2, inputs.gameState);
                } else if ((instance->GetStateFlags() & ISF_PHYSICS_POSE) == 0 && object->GetHandlers().update != nullptr) {
                    object->GetHandlers().update(instance, &gameFlags, qel::TypeName_object, inputs.gameState);
                }
                instance->QueueForPostUpdateLists();
            }
        }
        // The kill height (object processing applies it itself to objects of type 3).
        if (object->GetObjectType() != qel::ObjectType_Generic && (instance->GetStateFlags() & ISF_PHYSICS_POSE) == 0 &&
            instance->m_position.z < qel::GetWorldKillHeight() && !instance->IsPlayerOrAttachedToPlayer()) {
            instance->Kill(false);
        }
        if (!runs || FromHandle(instance->m_handle) != instance) {
            continue;
        }
        const qel::HierarchyComponent* hierarchy = instance->m_hierarchy;
        Instance* parent = hierarchy != nullptr ? hierarchy->GetParentInstance() : nullptr;
        Instance* firstChild = hierarchy != nullptr ? hierarchy->GetFirstChildInstance() : nullptr;
        if (parent == nullptr && firstChild == nullptr) {
            instance->UpdateTransforms(true);
        } else if (parent == nullptr) {
            if (localRootCount < LocalRootCapacity) {
                localRoots[localRootCount++] = instance;
                instance->UpdateTransforms(false);
            }
        } else if ((instance->m_flags & IF_PLAYER) != 0) {
            instance->UpdateTransforms(true);
        }
    }
    for (uint32_t i = 0; i < localRootCount; ++i) {
        // The root's own rebuild ran without recursion; its children learn of it here, as the recursion
        // would have told them.
        const bool rootRebuilt = (localRoots[i]->m_flags & IF_BONES_REBUILT) != 0;
        ForEachChild(localRoots[i], [rootRebuilt](Instance* child) {
            if (rootRebuilt && child->m_transform != nullptr) {
                child->m_transform->m_flags |= qel::TransformComponent::TF_CHANGED;
            }
            child->UpdateTransforms(true);
        });
    }
    DrainDeferredCollision();
}

void Instance::QueueForPostUpdateLists() {
    const qel::ObjectComponent* object = GetObjectComponent(this);
    if (object == nullptr) {
        return;
    }
    if (object->GetHandlers().postUpdate != nullptr &&
        ((object->GetObjectFlags() & qel::ObjectComponent::OF_POST_UPDATE_ALWAYS) != 0 ||
         (m_flags & IF_COLLISION_DISABLED) == 0) &&
        s_postUpdateCount < PostUpdateListCapacity) {
        s_postUpdateList[s_postUpdateCount++] = m_handle;
    }
    if ((object->GetObjectFlags() & qel::ObjectComponent::OF_LATE) != 0 && s_lateCount < PostUpdateListCapacity) {
        s_lateList[s_lateCount++] = m_handle;
    }
}

void Instance::RunPostUpdateList() {
    for (uint32_t i = 0; i < s_postUpdateCount; ++i) {
        Instance* instance = FromHandle(s_postUpdateList[i]);
        const qel::ObjectComponent* object = instance != nullptr ? GetComponentUnchecked<qel::ObjectComponent>(instance) : nullptr;
        if (object != nullptr && object->GetHandlers().postUpdate != nullptr) {
            uint32_t gameFlags = GetFrameInputs().gameFlags;
            object->GetHandlers().postUpdate(instance, &gameFlags);
        }
    }
    s_postUpdateCount = 0;
}

void Instance::RunLateList() {
    for (uint32_t i = 0; i < s_lateCount; ++i) {
        Instance* instance = FromHandle(s_lateList[i]);
        const qel::ObjectComponent* object = instance != nullptr ? GetComponentUnchecked<qel::ObjectComponent>(instance) : nullptr;
        if (object != nullptr && object->GetLateFunction() != nullptr) {
            uint32_t gameFlags = GetFrameInputs().gameFlags;
            object->GetLateFunction()(instance, &gameFlags);
        }
    }
    s_lateCount = 0;
}

uint32_t Instance::GetPostUpdateListCount() {
    return s_postUpdateCount;
}

uint32_t Instance::GetLateListCount() {
    return s_lateCount;
}

// The object processing of the per-frame pass: the object's update, then the kill height.
void Instance::ProcessObject(uint32_t* gameFlags, uint32_t gameFlags2, int32_t gameState) {
    qel::ObjectComponent* object = GetObjectComponent(this);
    if (object == nullptr) {
        return;
    }
    if (gameState == GameState_Paused || (gameFlags2 & GameFlags2_Paused) != 0) {
        const bool runsWhilePaused = (GetDesignFlags(this) & 0x4) != 0;
        if (!runsWhilePaused && gameState == GameState_Paused) {
            return;
        }
        if ((m_flags & IF_UPDATE_WHILE_PAUSED) == 0 && (gameFlags2 & GameFlags2_Paused) != 0) {
            return;
        }
    }
    if ((object->GetObjectFlags() & qel::ObjectComponent::OF_FROZEN) != 0) {
        return;
    }
    if (object->GetHandlers().update != nullptr) {
        object->GetHandlers().update(this, gameFlags, qel::TypeName_object, gameState);
    }
    if ((GetStateFlags() & ISF_PHYSICS_POSE) != 0) {
        return;
    }
    if (qel::GetWorldKillHeight() > m_position.z && (GetDesignFlags(this) & DesignFlag_NoKillHeight) == 0 &&
        (m_flags & IF_PLAYER) == 0 && !IsAttachedBelowPlayer()) {
        Kill(false);
    }
}

// Level unload: the activation list and the post-update and late lists name instances of the table, so
// they are emptied with it; otherwise the next sweep would follow entries whose instances are gone.
void Instance::ClearTable() {
    {
        qel::CriticalSectionLock lock(s_activationLock);
        if (ActivationList* list = List()) {
            list->count = 0;
            list->cursor = 0;
        }
    }
    s_postUpdateCount = 0;
    s_lateCount = 0;
    InstanceArray::Get().Clear();
    // The collision scene holds instances by handle: none of them is left.
    qel::CollisionScene::Get().Clear();
}
