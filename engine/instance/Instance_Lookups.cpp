// Instance services: the placement name, the network instance, the camera component, following another
// instance's activity, a forced transform update, the sound game object, the bounds and the reset of the
// dynamic state.
#include "engine/instance/Instance.h"

#include "engine/instance/HierarchyComponent.h"
#include "engine/instance/InstanceServices.h"
#include "engine/instance/TransformComponent.h"
#include "engine/object/ObjectZone.h"

namespace {

// Runs in the per-frame pass: not being removed, and forced active or not inactive.
bool Runs(const Instance* instance) {
    return (instance->m_flags & Instance::IF_REMOVING) == 0 &&
           ((instance->m_flags & Instance::IF_FORCE_ACTIVE) != 0 || instance->m_activationState != 0);
}

bool IsAttached(const Instance* instance) {
    return instance->m_hierarchy != nullptr && instance->m_hierarchy->GetParentInstance() != nullptr;
}

} // namespace

const char* Instance::GetPlacementName() const {
    const InstanceServiceHooks& hooks = GetInstanceServiceHooks();
    if (m_placement != nullptr && hooks.placementName != nullptr) {
        const char* name = hooks.placementName(m_placement);
        if (name != nullptr && name[0] != '\0') {
            return name;
        }
    }
    return GetObjectName();
}

NetInstance* Instance::GetNetInstance() const {
    const InstanceServiceHooks& hooks = GetInstanceServiceHooks();
    return m_uniqueID != 0 && hooks.findNetInstance != nullptr ? hooks.findNetInstance(m_uniqueID) : nullptr;
}

CameraComponent* Instance::GetOrCreateCameraComponent() {
    const InstanceServiceHooks& hooks = GetInstanceServiceHooks();
    return hooks.cameraComponent != nullptr ? hooks.cameraComponent(m_handle, true) : nullptr;
}

void Instance::SetCameraTeleported() {
    CameraComponent* camera = GetOrCreateCameraComponent();
    if (camera != nullptr && GetInstanceServiceHooks().setCameraTeleported != nullptr) {
        GetInstanceServiceHooks().setCameraTeleported(camera);
    }
}

bool Instance::WasCameraTeleported() {
    const CameraComponent* camera = GetOrCreateCameraComponent();
    return camera != nullptr && GetInstanceServiceHooks().wasCameraTeleported != nullptr &&
           GetInstanceServiceHooks().wasCameraTeleported(camera);
}

void Instance::MatchActivation(const Instance* other) {
    if (other == nullptr) {
        return;
    }
    if (!Runs(other)) {
        if (Runs(this)) {
            Deactivate(true);
        }
    } else if (other->m_activationState == 1 && CountsAsActive()) {
        // SetDormant leaves resident and removed instances alone.
        SetDormant(true);
    }
}

void Instance::ForceUpdateRequest() {
    m_flags &= ~IF_BONES_REBUILT;
    m_flags |= IF_MOVED;
    if (!IsAttached(this)) {
        const InstanceServiceHooks& hooks = GetInstanceServiceHooks();
        if (GetNpcComponent(this) != nullptr && hooks.refreshNpcMovement != nullptr) {
            hooks.refreshNpcMovement(this);
        }
        QueueForPostUpdateLists();
    }
    QueueRootTransformBuild();
}

qel::WwiseGameObjectComponent* Instance::GetSoundGameObject() const {
    return GetComponentUnchecked<qel::WwiseGameObjectComponent>(this);
}

qel::Vector3 Instance::GetBoundsHalfExtents() const {
    qel::Vector3 half;
    qel::Matrix box;
    const InstanceServiceHooks& hooks = GetInstanceServiceHooks();
    if (hooks.waterVolumeBounds != nullptr && hooks.waterVolumeBounds(this, &half, &box)) {
        return half;
    }
    const qel::ObjectZone* zone = m_objectRef != nullptr ? m_objectRef : m_objectZone;
    if (zone == nullptr) {
        return {};
    }
    qel::ZoneBounds bounds;
    zone->GetBounds(&bounds);
    if (bounds.min[0] > bounds.max[0] || bounds.min[1] > bounds.max[1] || bounds.min[2] > bounds.max[2]) {
        return {}; // no model gives bounds
    }
    return {(bounds.max[0] - bounds.min[0]) * 0.5f, (bounds.max[1] - bounds.min[1]) * 0.5f,
            (bounds.max[2] - bounds.min[2]) * 0.5f, 0.0f};
}

qel::Matrix Instance::GetBoundsMatrix() const {
    qel::Vector3 half;
    qel::Matrix box;
    const InstanceServiceHooks& hooks = GetInstanceServiceHooks();
    if (hooks.waterVolumeBounds != nullptr && hooks.waterVolumeBounds(this, &half, &box)) {
        return box;
    }
    return m_transform != nullptr ? m_transform->m_root : qel::Matrix::Identity();
}

void Instance::ResetDynamicState(bool recurse) {
    const InstanceServiceHooks& hooks = GetInstanceServiceHooks();
    void (*const resets[])(Instance*) = {hooks.resetHelperWithZero, hooks.setHelperResetFlag, hooks.resetSimulation,
                                         hooks.resetBoneSprings};
    for (void (*reset)(Instance*) : resets) {
        if (reset != nullptr) {
            reset(this);
        }
    }
    if (!recurse) {
        return;
    }
    for (Instance* child = m_hierarchy != nullptr ? m_hierarchy->GetFirstChildInstance() : nullptr; child != nullptr;
         child = child->m_hierarchy != nullptr ? child->m_hierarchy->GetNextSiblingInstance() : nullptr) {
        child->ResetDynamicState(true);
    }
}
