#include "engine/object/ObjectComponent.h"

#include "engine/instance/Instance.h"

namespace qel {

ObjectComponent* ObjectComponent::Create(uint64_t handle) {
    ObjectComponent* component = PooledComponent::Create(handle);
    if (component != nullptr) {
        component->SetOwner(Instance::FromHandle(handle));
    }
    return component;
}

void ObjectComponent::BindObjectType(int32_t type) {
    if (const ObjectTypeHandlers* handlers = ObjectList::FindHandler(type)) {
        m_handlers = *handlers;
    }
    m_objectType = type;
}

bool ObjectComponent::Init(uint32_t* gameFlags) {
    if (ObjectInstanceFunction before = ObjectList::GetGlobalHook(0)) {
        before(m_owner, gameFlags);
    }
    if (m_handlers.init != nullptr) {
        m_handlers.init(m_owner, gameFlags);
    }
    if (ObjectInstanceFunction after = ObjectList::GetGlobalHook(1)) {
        after(m_owner, gameFlags);
    }
    if ((Instance::GetDesignFlags(m_owner) & DesignFlag_NotActivated) != 0) {
        m_objectFlags |= OF_NOT_ACTIVATED;
    }
    m_objectFlags |= OF_INITIALISED;
    return true;
}

bool ObjectComponent::OnDestroy(uint32_t* gameFlags) {
    if (m_handlers.destroy != nullptr) {
        m_handlers.destroy(m_owner, gameFlags);
    }
    if (ObjectInstanceFunction afterDestroy = ObjectList::GetGlobalHook(2)) {
        afterDestroy(m_owner, gameFlags);
    }
    return true;
}

void ObjectComponent::RefreshFlagFromObjectData() {
    if ((Instance::GetDesignFlags(m_owner) & DesignFlag_NotActivated) == 0) {
        m_objectFlags &= ~OF_NOT_ACTIVATED;
    }
}

void ObjectComponent::MarkHierarchyChanged() {
    m_objectFlags |= OF_WORLD_STATE_TRACKED;
    if (m_owner != nullptr) {
        m_owner->MarkWorldState();
    }
}

} // namespace qel
