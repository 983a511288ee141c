// Removal and destruction: QueueRemoval takes an instance out of every look-up at once, pulls in what must
// go with it and appends it to a removal queue; the queues are worked off once per frame under a budget;
// Destroy tears an instance down in a fixed order, telling every service first and destroying the
// components last. Main thread only.
#include "engine/instance/Instance.h"

#include "engine/core/LogChannel.h"
#include "engine/core/container/HashMap.h"
#include "engine/instance/HierarchyComponent.h"
#include "engine/instance/InstanceArray.h"
#include "engine/instance/InstanceBirthParams.h"
#include "engine/instance/InstanceRemovalQueue.h"
#include "engine/instance/TransformComponent.h"
#include "engine/instance/UserDataComponent.h"
#include "engine/object/ObjectComponent.h"

namespace {

// The functions of each step, in the order they were added (several subsystems share a step).
struct RemovalStepFunctions {
    void (*functions[Instance::RemovalStepCapacity])(Instance* instance) = {};
    uint32_t count = 0;
};
RemovalStepFunctions s_removalSteps[uint32_t(Instance::RemovalStep::Count)];
void (*s_zoneRelease)(qel::ObjectZoneRef* reference) = nullptr;
void (*s_removalsComplete)() = nullptr;
int32_t s_removalBudget = 2000;

qel::HashMap64<qel::Array<uint64_t>>& RemovalDependants() {
    static qel::HashMap64<qel::Array<uint64_t>> s_table;
    return s_table;
}

void RunStep(Instance::RemovalStep step, Instance* instance) {
    const RemovalStepFunctions& functions = s_removalSteps[uint32_t(step)];
    for (uint32_t i = 0; i < functions.count; ++i) {
        functions.functions[i](instance);
    }
}

} // namespace

void Instance::SetRemovalStep(RemovalStep step, void (*function)(Instance* instance)) {
    if (step < RemovalStep::Count) {
        s_removalSteps[uint32_t(step)] = RemovalStepFunctions{};
        AddRemovalStep(step, function);
    }
}

bool Instance::AddRemovalStep(RemovalStep step, void (*function)(Instance* instance)) {
    if (step >= RemovalStep::Count || function == nullptr) {
        return false;
    }
    RemovalStepFunctions& functions = s_removalSteps[uint32_t(step)];
    for (uint32_t i = 0; i < functions.count; ++i) {
        if (functions.functions[i] == function) {
            return true; // added once, run once
        }
    }
    if (functions.count == RemovalStepCapacity) {
        qel::ReportFatalError("Instance removal: step %u already has %u functions", uint32_t(step),
                              RemovalStepCapacity);
        return false;
    }
    functions.functions[functions.count++] = function;
    return true;
}

void Instance::SetZoneRelease(void (*release)(qel::ObjectZoneRef* reference)) {
    s_zoneRelease = release;
}

void Instance::SetRemovalsCompleteCallback(void (*callback)()) {
    s_removalsComplete = callback;
}

void Instance::SetRemovalBudget(int32_t microseconds) {
    s_removalBudget = microseconds;
}

int32_t Instance::GetRemovalBudget() {
    return s_removalBudget;
}

void Instance::Kill(bool clearObjectKeep) {
    QueueRemoval(clearObjectKeep, false, InstanceRemovalQueue::GetMain());
}

void Instance::KillAndNotify(bool clearObjectKeep) {
    QueueRemoval(clearObjectKeep, true, InstanceRemovalQueue::GetMain());
}

void Instance::KillToObjectQueue(bool notifyWorldState) {
    QueueRemoval(false, notifyWorldState, InstanceRemovalQueue::GetObject());
}

void Instance::KillObject() {
    if ((m_flags & IF_REMOVED) != 0) {
        return;
    }
    if (qel::ObjectComponent* object = GetComponentUnchecked<qel::ObjectComponent>(this)) {
        object->ClearObjectFlags(qel::ObjectComponent::OF_KEEP_ALIVE);
        object->MarkDead();
    }
    QueueRemoval(false, false, InstanceRemovalQueue::GetObject());
}

void Instance::KillImmediately() {
    InstanceRemovalQueue immediate(InstanceRemovalQueue::ImmediateCapacity - 1, InstanceRemovalQueue::ImmediatePass);
    QueueRemoval(true, false, immediate);
    int32_t budget = InstanceRemovalQueue::UnlimitedBudget;
    immediate.Process(false, budget);
}

void Instance::AddRemovalDependant(uint64_t uniqueID) {
    if (m_uniqueID == 0 || uniqueID == 0) {
        return;
    }
    if (qel::Array<uint64_t>* dependants = RemovalDependants().FindOrAdd(m_uniqueID)) {
        dependants->PushBack(uniqueID);
    }
}

void Instance::QueueDependants(bool clearObjectKeep, bool notifyWorldState, InstanceRemovalQueue& queue) {
    if (m_hierarchy != nullptr) {
        Instance* child = m_hierarchy->GetFirstChildInstance();
        for (uint32_t steps = 0; child != nullptr && steps < InstanceArray::Capacity; ++steps) {
            Instance* next = child->m_hierarchy != nullptr ? child->m_hierarchy->GetNextSiblingInstance() : nullptr;
            if ((child->m_flags & (IF_REMOVED | IF_PLAYER)) == 0) {
                child->QueueRemoval(clearObjectKeep, notifyWorldState, queue);
            }
            child = next;
        }
        Instance* parent = m_hierarchy->GetParentInstance();
        if (parent != nullptr && (parent->m_flags & IF_REMOVED) == 0) {
            m_hierarchy->Detach();
        }
    }
    for (uint32_t i = 0; i < m_spawned.GetCount(); ++i) {
        if (Instance* spawned = FromHandle(m_spawned[i])) {
            spawned->QueueRemoval(clearObjectKeep, notifyWorldState, queue);
        }
    }
    auto& table = RemovalDependants();
    auto it = table.Find(m_uniqueID);
    if (m_uniqueID != 0 && !it.IsEnd()) {
        qel::Array<uint64_t> dependants;
        for (const uint64_t uniqueID : it->value) {
            dependants.PushBack(uniqueID);
        }
        table.Erase(it);
        for (const uint64_t uniqueID : dependants) {
            if (Instance* dependant = FindByUniqueID(uniqueID)) {
                dependant->QueueRemoval(clearObjectKeep, notifyWorldState, queue);
            }
        }
    }
}

void Instance::QueueRemoval(bool clearObjectKeep, bool notifyWorldState, InstanceRemovalQueue& queue) {
    const bool wasRemoved = (m_flags & IF_REMOVED) != 0;
    if (!wasRemoved || m_removalPass < queue.GetPass()) {
        const uint8_t previousPass = m_removalPass;
        if (!wasRemoved) {
            RunStep(RemovalStep::StreamUnitInstanceGoing, this);
            if (notifyWorldState && GetLifecycleState() == LIFECYCLE_LIVE) {
                RunStep(RemovalStep::WorldStateRemoved, this);
            }
            m_flags |= IF_REMOVED | IF_REMOVING;
            RunStep(RemovalStep::WorldManagerRemove, this);
            UnregisterFromActivation();
            m_activationIndex = 0xFFFF;
        }
        // The pass is recorded before the dependants are queued, so that links that lead back here end
        // instead of recursing for ever.
        m_removalPass = queue.GetPass();
        QueueDependants(clearObjectKeep, notifyWorldState, queue);
        if (!wasRemoved) {
            RunStep(RemovalStep::StreamLayerRemoving, this);
        }
        if (!queue.Append(m_handle)) {
            // Not queued: a later request through this queue must append it.
            m_removalPass = previousPass;
        }
    }
    if (clearObjectKeep) {
        if (qel::ObjectComponent* object = GetComponentUnchecked<qel::ObjectComponent>(this)) {
            object->ClearObjectFlags(qel::ObjectComponent::OF_KEEP_ALIVE);
        }
    }
}

void Instance::ProcessRemovalQueues(bool useBudget, bool clearKeepFlags) {
    int32_t objectBudget = InstanceRemovalQueue::UnlimitedBudget;
    InstanceRemovalQueue::GetObject().Process(clearKeepFlags, objectBudget);
    if (s_removalBudget > 1) {
        s_removalBudget -= InstanceRemovalQueue::UnlimitedBudget - objectBudget;
    }
    int32_t budget = useBudget ? s_removalBudget : InstanceRemovalQueue::UnlimitedBudget;
    InstanceRemovalQueue::GetMain().Process(clearKeepFlags, budget);
    if (useBudget) {
        s_removalBudget = budget;
    }
    if (InstanceRemovalQueue::GetObject().IsEmpty() && InstanceRemovalQueue::GetMain().IsEmpty() &&
        s_removalsComplete != nullptr) {
        s_removalsComplete();
    }
}

void Instance::Destroy() {
    const uint64_t uniqueID = m_uniqueID;
    const uint32_t slot = uint32_t(m_handle);
    m_placement = nullptr;
    NotifyRemovalListeners(uniqueID, this);

    RunStep(RemovalStep::StreamUnitDestroyed, this);
    RemoveFromRootList();

    const uint32_t stateAtStart = GetLifecycleState();
    SetLifecycleState(LIFECYCLE_DESTROYING);

    // The hold on the linked instance is released while the birth parameters, which say whether there is
    // one, still exist; then the parameters go.
    const uint32_t state = GetStateFlags();
    const bool initialised = (state & ISF_INITIALISED) != 0;
    if ((state & (ISF_SYNC_INIT | ISF_INITIALISED)) == 0 && m_objectRef != nullptr && stateAtStart == LIFECYCLE_BORN) {
        SetStateFlags(ISF_HOLD_RELEASED);
        bool holds = true;
        if (m_birthParams != nullptr && m_birthParams->GetKind() == InstanceBirthParams::KIND_OBJECT) {
            const auto* params = static_cast<const ObjectInstanceBirthParams*>(m_birthParams);
            holds = (params->birthFlags & (InstanceBirthParams::BF_NO_HOLD | InstanceBirthParams::BF_NO_HOLD_2)) == 0 &&
                    (params->objectFlags & ObjectInstanceBirthParams::OBF_NO_HOLD) == 0;
        }
        Instance* linked = holds ? FindLinkedInstance() : nullptr;
        if (linked != nullptr && linked != this) {
            linked->ReleaseInitHold();
        }
    }
    if (InstanceBirthParams* params = m_birthParams) {
        m_birthParams = nullptr;
        delete params;
    }
    RunStep(RemovalStep::PlacementChildren, this);
    RunStep(RemovalStep::DetachEffects, this);
    if (qel::ObjectComponent* object = GetComponentUnchecked<qel::ObjectComponent>(this)) {
        object->AddObjectFlags(qel::ObjectComponent::OF_DESTROYED);
    }
    RunStep(RemovalStep::DeadChildren, this);
    RunStep(RemovalStep::PreDestruction, this);
    if (initialised) {
        RunStep(RemovalStep::ActionGraphRelease, this);
    }
    RunStep(RemovalStep::ForgetInstance, this);

    if (m_hierarchy != nullptr) {
        if (m_hierarchy->GetParentInstance() != nullptr) {
            m_hierarchy->Detach();
        }
        if (m_hierarchy->GetFirstChildInstance() != nullptr) {
            m_hierarchy->DetachChildren();
        }
    }
    RunStep(RemovalStep::StreamForget, this);

    RunStep(RemovalStep::ComponentsBeforeObject, this);
    if (initialised) {
        RunStep(RemovalStep::ObjectEndOfLife, this);
    }
    RunStep(RemovalStep::ComponentsBeforeUniqueID, this);
    m_flags &= ~IF_PLANNER_OBSTACLE;
    {
        auto& table = InstanceArray::Get().GetUniqueIDTable();
        auto it = table.Find(uniqueID);
        if (uniqueID != 0 && !it.IsEnd() && it->value == m_handle) {
            table.Erase(it);
        }
    }
    RunStep(RemovalStep::PaperdollComponent, this);
    if (initialised) {
        RunRemoveFunctions();
    }
    RunStep(RemovalStep::ComponentsBeforeTransform, this);
    if (m_transform != nullptr) {
        qel::TransformComponent::Remove(slot);
    }
    RunStep(RemovalStep::ComponentsAfterTransform, this);
    if (GetComponentUnchecked<qel::ObjectComponent>(this) != nullptr) {
        qel::ObjectComponent::Remove(slot);
    }
    RunStep(RemovalStep::ComponentsAfterObject, this);
    if (m_hierarchy != nullptr) {
        qel::HierarchyComponent::Remove(slot);
    }
    RunStep(RemovalStep::ComponentsLast, this);

    if (qel::UserDataComponent* userData = m_userData) {
        m_userData = nullptr;
        userData->DestroyWithFlags(qel::Component::DF_FREE_MEMORY);
    }
    RunStep(RemovalStep::OwnedRecords, this);
    RunStep(RemovalStep::NetworkInstance, this);

    qel::ObjectZoneRef* objectRef = m_objectRef;
    m_objectRef = nullptr;
    m_uniqueID = 0;
    m_placement = nullptr;
    InstanceArray::Get().Free(this);
    if (objectRef != nullptr && s_zoneRelease != nullptr) {
        s_zoneRelease(objectRef);
    }
}
