// Instance services: the instance in the collision scene and its rigid body. The object's "physical" type
// data says whether it is a rigid body (PhysicalData.h); a rigid body is registered with the shape of that
// data and the fixed bones of its "destructible" data, anything else as a static or kinematic body.
#include "engine/instance/Instance.h"

#include "engine/collide/CollisionScene.h"
#include "engine/instance/InstanceServices.h"
#include "engine/object/HashTypeName.h"
#include "engine/object/ObjectZone.h"
#include "engine/physics/PhysicalData.h"
#include "engine/physics/RigidbodyComponent.h"

namespace {

const void* DesignTypeData(const Instance* instance, uint32_t typeHash) {
    const qel::ObjectZone* zone =
        instance->m_objectRef != nullptr ? instance->m_objectRef : instance->GetObjectZone();
    return zone != nullptr ? zone->FindTypeData(typeHash) : nullptr;
}

uint32_t PhysicalFlags(const void* physical) {
    return physical != nullptr ? qel::ReadPhysicsField<uint32_t>(physical, qel::PhysicalData_Flags) : 0;
}

void RefreshPlannerObstacles(Instance* instance) {
    const InstanceServiceHooks& hooks = GetInstanceServiceHooks();
    if ((instance->m_flags & Instance::IF_PLANNER_OBSTACLE) != 0 && hooks.refreshPlannerObstacles != nullptr) {
        hooks.refreshPlannerObstacles(instance);
    }
}

void DropFromCollisionScene(Instance* instance) {
    qel::CollisionScene::Get().Remove(instance->GetHandle());
}

void DestroyRigidbody(Instance* instance) {
    qel::DestroyRigidbodyComponent(instance->GetHandle());
}

} // namespace

void Instance::RegisterWithCollisionScene(bool asRigidBody) {
    const void* physical = DesignTypeData(this, qel::TypeName_physical);
    const bool asksForRigidBody = (PhysicalFlags(physical) & qel::PhysicalFlag_RigidBody) != 0;
    const void* shape =
        physical != nullptr ? qel::ReadPhysicsField<const void*>(physical, qel::PhysicalData_Shape) : nullptr;
    qel::CollisionScene& scene = qel::CollisionScene::Get();
    if (asRigidBody && asksForRigidBody) {
        if (GetRigidbodyComponent(this) == nullptr && qel::CreateRigidbodyComponent(m_handle, physical) != nullptr) {
            const void* destructible = DesignTypeData(this, qel::TypeName_destructible);
            const uint32_t fixedCount =
                destructible != nullptr
                    ? qel::ReadPhysicsField<uint32_t>(destructible, qel::DestructibleData_FixedBoneCount)
                    : 0;
            const int32_t* fixedBones =
                destructible != nullptr
                    ? qel::ReadPhysicsField<const int32_t*>(destructible, qel::DestructibleData_FixedBones)
                    : nullptr;
            scene.Remove(m_handle);
            scene.AddRigidBody(m_handle, shape, fixedCount, fixedBones);
        }
    } else {
        scene.Remove(m_handle);
        scene.AddStaticOrKinematic(m_handle, shape);
        if (asksForRigidBody) {
            // The instance is no longer simulated: its rigid body goes with the slot. Only emptying the slot
            // would leave the component live in its pool without an owner that knows it.
            qel::DestroyRigidbodyComponent(m_handle);
        }
    }
    RefreshPlannerObstacles(this);
    if (GetInstanceServiceHooks().handNavigationShape != nullptr) {
        GetInstanceServiceHooks().handNavigationShape(this);
    }
}

void Instance::RefreshCollisionRegistration() {
    RegisterWithCollisionScene(
        (PhysicalFlags(DesignTypeData(this, qel::TypeName_physical)) & qel::PhysicalFlag_RegisterAsRigidBody) != 0);
}

void Instance::RemoveFromPhysics() {
    RefreshPlannerObstacles(this);
    DropFromCollisionScene(this);
    DestroyRigidbody(this);
}

void Instance::InstallCollisionRemovalSteps() {
    AddRemovalStep(RemovalStep::ComponentsBeforeUniqueID, &DropFromCollisionScene);
    AddRemovalStep(RemovalStep::ComponentsAfterTransform, &DestroyRigidbody);
}
