#include "engine/instance/Instance.h"

#include "engine/core/event/EventSystem.h"
#include "engine/instance/HierarchyComponent.h"
#include "engine/instance/InstanceArray.h"
#include "engine/instance/InstanceRemovalQueue.h"
#include "engine/instance/UserDataComponent.h"
#include "engine/object/ControllerComponent.h"
#include "engine/object/HashTypeName.h"
#include "engine/object/ObjectComponent.h"

#include <limits>

namespace {

const uint32_t* (*s_instanceObjectZoneFlags)(const qel::ObjectZone* zone) = nullptr;
uint32_t (*s_instanceStreamUnitReader)(const qel::StreamComponent* component) = nullptr;
float s_worldKillHeight = -std::numeric_limits<float>::infinity();

} // namespace

namespace qel {

void SetWorldKillHeight(float height) {
    s_worldKillHeight = height;
}

float GetWorldKillHeight() {
    return s_worldKillHeight;
}

} // namespace qel

Instance::~Instance() {
    if (m_userData != nullptr) {
        m_userData->DestroyWithFlags(qel::Component::DF_FREE_MEMORY);
        m_userData = nullptr;
    }
}

Instance* Instance::FromHandle(uint64_t handle) {
    return InstanceArray::Get().FromHandle(handle);
}

uint64_t Instance::FindHandleByUniqueID(uint64_t uniqueID, bool* found) {
    if (found != nullptr) {
        *found = false;
    }
    if (uniqueID == 0) {
        return 0;
    }
    auto it = InstanceArray::Get().GetUniqueIDTable().Find(uniqueID);
    if (it.IsEnd()) {
        return 0;
    }
    if (found != nullptr) {
        *found = true;
    }
    return it->value;
}

Instance* Instance::FindByUniqueID(uint64_t uniqueID, bool* found) {
    const uint64_t handle = FindHandleByUniqueID(uniqueID, found);
    return handle != 0 ? FromHandle(handle) : nullptr;
}

void Instance::SetUniqueID(uint64_t uniqueID) {
    ClearUniqueID();
    m_uniqueID = uniqueID;
    if (uniqueID != 0) {
        auto it = InstanceArray::Get().GetUniqueIDTable().Insert(uniqueID, m_handle);
        if (!it.IsEnd()) {
            it->value = m_handle;
        }
    }
}

void Instance::ClearUniqueID() {
    if (m_uniqueID == 0) {
        return;
    }
    auto& table = InstanceArray::Get().GetUniqueIDTable();
    auto it = table.Find(m_uniqueID);
    // Only this instance's own entry goes; another live instance may have taken the ID since.
    if (!it.IsEnd() && it->value == m_handle) {
        table.Erase(it);
    }
    m_uniqueID = 0;
}

void Instance::SendMessage(uint32_t message, void* data, Instance* sender) {
    if ((m_flags & IF_REMOVED) != 0 &&
        (m_stateFlags.load(std::memory_order_relaxed) & ISF_KEEP_FOR_MESSAGES) == 0) {
        return;
    }
    const qel::ObjectComponent* object = GetObjectComponent(this);
    if (object == nullptr || object->GetHandlers().message == nullptr) {
        return;
    }
    object->GetHandlers().message(this, message, data, sender);
}

uint32_t Instance::GetDesignFlags(const Instance* instance) {
    const uint32_t* flags = instance != nullptr && s_instanceObjectZoneFlags != nullptr
                                ? s_instanceObjectZoneFlags(instance->GetObjectZone())
                                : nullptr;
    return flags != nullptr ? *flags : 0;
}

bool Instance::IsAttachedBelowPlayer() const {
    // A chain is at most as long as the table has slots; a longer walk means a cycle of parent links.
    const Instance* current = this;
    for (uint32_t steps = 0; steps < InstanceArray::Capacity; ++steps) {
        if (current->m_hierarchy == nullptr) {
            return false;
        }
        const Instance* parent = FromHandle(current->m_hierarchy->GetParent());
        if (parent == nullptr || parent == this) {
            return false;
        }
        if ((parent->m_flags & IF_PLAYER) != 0) {
            return true;
        }
        current = parent;
    }
    return false;
}

uint32_t Instance::GetStreamUnitId(const Instance* instance) {
    const qel::StreamComponent* stream = GetStreamComponent(instance);
    if (stream != nullptr && s_instanceStreamUnitReader != nullptr) {
        return s_instanceStreamUnitReader(stream);
    }
    return instance != nullptr ? instance->m_streamUnitId : 0;
}

void Instance::SetStreamUnitReader(uint32_t (*reader)(const qel::StreamComponent* component)) {
    s_instanceStreamUnitReader = reader;
}

qel::Controller* Instance::GetActiveController(const Instance* instance) {
    const qel::ControllerComponent* component = GetComponentValidated<qel::ControllerComponent>(instance);
    if (component == nullptr || component->GetControllerKind() != 0) {
        return nullptr;
    }
    return component->GetController();
}

qel::UserDataComponent* Instance::GetOrCreateUserDataComponent() {
    if (m_userData == nullptr) {
        m_userData = new qel::UserDataComponent(this);
    }
    return m_userData;
}

void Instance::InstallEventTargetHooks(const uint32_t* (*objectZoneFlags)(const qel::ObjectZone* zone)) {
    s_instanceObjectZoneFlags = objectZoneFlags;
    EventTargetHooks hooks;
    hooks.findByUniqueID = [](uint64_t uniqueID) { return Instance::FindByUniqueID(uniqueID); };
    hooks.resolveHandle = &Instance::FromHandle;
    hooks.getUniqueID = [](const Instance* instance) { return instance->GetUniqueID(); };
    hooks.sendMessage = [](Instance* instance, uint32_t message, void* data) {
        instance->SendMessage(message, data);
    };
    hooks.getObjectFlags = &Instance::GetDesignFlags;
    EventSystem::SetTargetHooks(hooks);
}

bool Instance::HasBirthListener(uint64_t uniqueID) {
    return InstanceArray::Get().HasBirthListener(uniqueID);
}

bool Instance::HasRemovalListener(uint64_t uniqueID) {
    return InstanceArray::Get().HasRemovalListener(uniqueID);
}

void Instance::NotifyBirthListeners(uint64_t uniqueID, Instance* instance) {
    InstanceArray::Get().NotifyBirthListeners(uniqueID, instance);
}

void Instance::NotifyRemovalListeners(uint64_t uniqueID, Instance* instance) {
    InstanceArray::Get().NotifyRemovalListeners(uniqueID, instance);
}

void Instance::SetLifecycleState(uint32_t state) {
    uint32_t old = m_stateFlags.load(std::memory_order_relaxed);
    uint32_t wanted;
    do {
        wanted = (old & ~ISF_LIFECYCLE_MASK) | ((state << ISF_LIFECYCLE_SHIFT) & ISF_LIFECYCLE_MASK);
    } while (!m_stateFlags.compare_exchange_weak(old, wanted, std::memory_order_acq_rel,
                                                 std::memory_order_relaxed));
}

void Instance::MarkWorldState() {
    m_flags |= IF_WORLD_STATE;
    for (uint32_t i = 0; i < m_spawned.GetCount(); ++i) {
        Instance* spawned = FromHandle(m_spawned[i]);
        if (spawned != nullptr) {
            spawned->MarkWorldState();
        }
    }
}
