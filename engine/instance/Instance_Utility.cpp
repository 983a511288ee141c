// The instance utility functions: aim and sense points, attaching at points, spawning attached objects,
// the hand-over to physics, hiding and removal, and the fade of an instance's effects. They only combine
// the instance's own operations, the attachment hierarchy and the neighbours of InstanceServiceHooks.
#include "engine/core/event/EventSystem.h"
#include "engine/core/math/Euler.h"
#include "engine/fx/FXComponent.h"
#include "engine/instance/DrawableComponent.h"
#include "engine/instance/HierarchyComponent.h"
#include "engine/instance/Instance.h"
#include "engine/instance/InstanceArray.h"
#include "engine/instance/InstanceBirthParams.h"
#include "engine/instance/InstanceServices.h"
#include "engine/instance/InstanceUtility.h"
#include "engine/instance/TransformComponent.h"
#include "engine/object/ObjectComponent.h"

#include <cmath>
#include <cstdint>

namespace {

// The teams that take part in combat.
constexpr int32_t FirstCombatTeam = 4;
constexpr int32_t LastCombatTeam = 20;
constexpr int32_t ExtraCombatTeam = 22;
// Birth flag of instances born by the spawn helpers (copied, no birth effect).
constexpr uint8_t SpawnBirthFlag = InstanceBirthParams::BF_COPIED;
// The collide mode of solid collision primitives, also the one a dropped object gets.
constexpr int32_t SolidCollideMode = 1;

bool IsLive(const Instance* instance) {
    return instance != nullptr && Instance::FromHandle(instance->GetHandle()) == instance;
}

uint32_t RootBoneIndex(const Instance* instance) {
    return instance->m_transform != nullptr && instance->m_transform->GetBoneCount() >= 2 ? 1 : 0;
}

// The current or previous root bone matrix; false without that bone array.
bool RootBoneMatrix(const Instance* instance, bool previous, qel::Matrix* out) {
    const qel::TransformComponent* transform = instance->m_transform;
    const qel::Matrix* bones =
        transform == nullptr ? nullptr : (previous ? transform->PreviousBones() : transform->Bones());
    if (bones == nullptr) {
        return false;
    }
    *out = bones[RootBoneIndex(instance)];
    return true;
}

qel::Vector3 Translation(const qel::Matrix& m) {
    return qel::Vector3{m[3].x, m[3].y, m[3].z, 0.0f};
}

// Frames per second of the instance's clock: the player clock for players and instances on player time.
float FrameRate(const Instance* instance) {
    const Instance::FrameInputs& inputs = Instance::GetFrameInputs();
    const float step = (instance->m_flags & (Instance::IF_PLAYER | Instance::IF_PLAYER_TIME)) != 0
                           ? inputs.playerStepSeconds
                           : inputs.stepSeconds;
    return step > 0.0f ? 1.0f / step : 0.0f;
}

bool IsFinite(const qel::Vector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

void MarkHierarchyChanged(Instance* instance) {
    if (qel::ObjectComponent* object = Instance::GetObjectComponent(instance)) {
        object->MarkHierarchyChanged();
    }
}

// An integer point as an attachment kind and index: n >= 0 bone n, -n the attachment point with id n.
// False for a point that does not fit the hierarchy's 16-bit index.
bool DecodePoint(int32_t point, uint8_t* kind, int16_t* index) {
    if (point > INT16_MAX || point < -INT16_MAX) {
        return false;
    }
    *kind = point >= 0 ? qel::AttachKind_Bone : qel::AttachKind_PointId;
    *index = int16_t(point >= 0 ? point : -point);
    return true;
}

// The current world matrix of a point of the instance; false when it is not found (a bone outside the
// skeleton, an attachment point that does not resolve).
bool PointMatrix(const Instance* instance, uint8_t kind, int16_t index, qel::Matrix* out) {
    switch (kind) {
    case qel::AttachKind_Bone:
        return instance->GetBoneTransform(1, index, out, false);
    case qel::AttachKind_PointId:
        return instance->GetAttachMatrixById(index, out);
    case qel::AttachKind_PointIndex:
        return instance->GetAttachMatrix(index, out);
    default:
        return false;
    }
}

// The instance's effect component; made through the effect manager when asked and missing.
qel::FXComponent* EffectsComponent(Instance* instance, bool create) {
    if (!IsLive(instance)) {
        return nullptr;
    }
    qel::FXComponent* component = Instance::GetFXComponent(instance);
    const InstanceServiceHooks& hooks = GetInstanceServiceHooks();
    if (component == nullptr && create && hooks.createEffectsComponent != nullptr) {
        component = hooks.createEffectsComponent(instance);
    }
    return component;
}

} // namespace

// Points and motion. ---------------------------------------------------------------------------------

void Instance::GetAimPoint(qel::Vector3* out, const Instance* instance) {
    *out = qel::Vector3{};
    if (instance == nullptr) {
        return;
    }
    if ((instance->m_flags & IF_PLAYER) != 0) {
        *out = qel::Vector3{instance->m_position.x, instance->m_position.y, instance->m_position.z, 0.0f};
        return;
    }
    qel::Matrix root;
    if (!RootBoneMatrix(instance, false, &root)) {
        instance->GetWorldMatrix(&root);
    }
    *out = Translation(root) + root[2] * AimPointUpOffset;
    out->w = 0.0f;
}

bool Instance::GetSensePoint(const Instance* instance, qel::Vector3* out) {
    if (instance == nullptr || out == nullptr) {
        return false;
    }
    const InstanceServiceHooks& hooks = GetInstanceServiceHooks();
    if ((instance->m_flags & IF_PLAYER) != 0) {
        const int32_t bone = hooks.playerAimBone != nullptr ? hooks.playerAimBone(instance) : -1;
        qel::Matrix m;
        if (bone < 0 || bone > INT16_MAX || !instance->GetBoneTransform(1, int16_t(bone), &m, false)) {
            return false;
        }
        *out = Translation(m);
        return true;
    }
    return hooks.senseTargetPoint != nullptr && hooks.senseTargetPoint(instance, out);
}

bool Instance::GetBoneOrAttachTranslation(const Instance* instance, int32_t point, qel::Vector3* out) {
    uint8_t kind = 0;
    int16_t index = 0;
    qel::Matrix m;
    if (instance == nullptr || out == nullptr || !DecodePoint(point, &kind, &index) ||
        !PointMatrix(instance, kind, index, &m)) {
        return false;
    }
    *out = Translation(m);
    return true;
}

void Instance::GetRootTranslation(qel::Vector3* out, const Instance* instance) {
    *out = qel::Vector3{};
    if (instance == nullptr) {
        return;
    }
    qel::Matrix root;
    if (!RootBoneMatrix(instance, false, &root)) {
        instance->GetWorldMatrix(&root);
    }
    *out = Translation(root);
}

void Instance::GetAngularVelocity(qel::Vector3* out, const Instance* instance, int32_t boneA, int32_t boneB) {
    *out = qel::Vector3{};
    const qel::TransformComponent* transform = instance != nullptr ? instance->m_transform : nullptr;
    const qel::Matrix* current = transform != nullptr ? transform->Bones() : nullptr;
    const qel::Matrix* previous = transform != nullptr ? transform->PreviousBones() : nullptr;
    if (current == nullptr || previous == nullptr || boneA < 0 || boneB < 0 ||
        uint32_t(boneA) >= transform->GetBoneCount() || uint32_t(boneB) >= transform->GetBoneCount()) {
        return;
    }
    if (boneA == boneB) {
        // The bone's rotation over the last frame: now, after undoing the previous one.
        qel::Quat now;
        qel::Quat before;
        qel::MatrixToQuat(now, current[boneA]);
        qel::MatrixToQuat(before, previous[boneA]);
        qel::Quat undo;
        qel::QuatInverse(undo, before);
        qel::Quat turn;
        qel::QuatMultiply(turn, now, undo);
        qel::QuatToRotationVector(*out, turn);
        out->w = 0.0f;
        return;
    }
    // The segment from bone b to bone a turning about its middle: the angular velocity of its half vector.
    const qel::Vector3 r1 = (Translation(current[boneA]) - Translation(current[boneB])) * 0.5f;
    const qel::Vector3 r0 = (Translation(previous[boneA]) - Translation(previous[boneB])) * 0.5f;
    const qel::Vector3 v = (r1 - r0) * FrameRate(instance);
    const qel::Vector3 m = (r1 + r0) * 0.5f;
    const float lengthSq = qel::LengthSquared(m);
    if (lengthSq > 0.0f) {
        *out = qel::Cross(m, v) * (1.0f / lengthSq);
        out->w = 0.0f;
    }
}

// Attaching. -----------------------------------------------------------------------------------------

void Instance::AttachToBoneRef(Instance* child, Instance* parent, qel::BoneRef parentRef,
                               int32_t childPoint) {
    if (!IsLive(child) || !IsLive(parent)) {
        return;
    }
    qel::Matrix point;
    const bool found = parent->GetBoneTransform(parentRef.kind, parentRef.value, &point, false);
    MarkHierarchyChanged(child);
    uint8_t parentKind = 0;
    int16_t parentIndex = 0;
    uint8_t childKind = 0;
    int16_t childIndex = 0;
    bool attach = DecodePoint(childPoint, &childKind, &childIndex);
    switch (parentRef.kind) {
    case 1:
        parentKind = qel::AttachKind_Bone;
        parentIndex = parentRef.value;
        break;
    case 2:
        parentRef.Decode(parent, false, &parentKind, &parentIndex); // the bone with that id
        break;
    case 3:
        parentKind = qel::AttachKind_PointIndex;
        parentIndex = parentRef.value;
        break;
    case 0:
        // Parent bone 0, the child's attachment point -childPoint.
        attach = attach && parentRef.value == 0;
        parentKind = qel::AttachKind_Bone;
        parentIndex = 0;
        childKind = qel::AttachKind_PointId;
        childIndex = int16_t(-childPoint);
        break;
    default:
        attach = false; // kind 4 and unknown kinds
        break;
    }
    if (attach && child->m_hierarchy != nullptr) {
        child->m_hierarchy->AttachTo(parent, parentKind, parentIndex, childKind, childIndex);
    }
    if (found) {
        child->TeleportTo(Translation(point));
    }
}

void Instance::AttachToBone(Instance* child, Instance* parent, int32_t parentPoint, int32_t childPoint) {
    uint8_t parentKind = 0;
    int16_t parentIndex = 0;
    uint8_t childKind = 0;
    int16_t childIndex = 0;
    if (!IsLive(child) || !IsLive(parent) || !DecodePoint(parentPoint, &parentKind, &parentIndex) ||
        !DecodePoint(childPoint, &childKind, &childIndex)) {
        return;
    }
    qel::Matrix point;
    const bool found = PointMatrix(parent, parentKind, parentIndex, &point);
    MarkHierarchyChanged(child);
    if (child->m_hierarchy != nullptr) {
        child->m_hierarchy->AttachTo(parent, parentKind, parentIndex, childKind, childIndex);
    }
    if (found) {
        child->TeleportTo(Translation(point));
    }
}

bool Instance::AttachToNearestBone(Instance* child, Instance* parent, const qel::Vector3& point) {
    if (!IsLive(child) || !IsLive(parent) || child->m_hierarchy == nullptr) {
        return false;
    }
    const int32_t nearest = parent->FindClosestBone(point);
    const int16_t bone = nearest >= 0 && nearest <= INT16_MAX ? int16_t(nearest) : int16_t(0);
    child->m_hierarchy->AttachKeepingOffset(parent, qel::AttachKind_Bone, bone, qel::AttachKind_Bone, 0,
                                            false);
    return true;
}

void Instance::SetRotationAndFacing(const qel::Vector3& angles) {
    SetRotationEuler(angles);
    const InstanceServiceHooks& hooks = GetInstanceServiceHooks();
    if ((GetDesignFlags(this) & DesignFlag_TakesFacing) != 0 && hooks.playerTakeFacing != nullptr) {
        hooks.playerTakeFacing(this);
    }
    if (GetRigidbodyComponent(this) != nullptr && hooks.hasRigidBody != nullptr && hooks.hasRigidBody(this) &&
        hooks.setRigidBodyOrientation != nullptr) {
        qel::Quat rotation;
        GetRotationQuat(&rotation);
        hooks.setRigidBodyOrientation(this, rotation);
    }
}

// Spawning attached. ---------------------------------------------------------------------------------

Instance* Instance::SpawnAttached(Instance* parent, qel::BoneRef parentRef, uint32_t objectId,
                                  const qel::BoneRef* childRef, uint32_t value1, uint32_t value2) {
    if (!IsLive(parent)) {
        return nullptr;
    }
    const bool childCounts = childRef != nullptr && !(childRef->kind == 0 && childRef->value <= 0) &&
                             !(childRef->kind == 1 && childRef->value == 0);
    // The point is read as the attachment will read it, so that the new instance is born where it hangs.
    uint8_t parentKind = 0;
    int16_t parentIndex = 0;
    parentRef.Decode(parent, false, &parentKind, &parentIndex);
    qel::Matrix target;
    if (!PointMatrix(parent, parentKind, parentIndex, &target)) {
        target = qel::Matrix::Identity();
        target[3] = qel::Vector3{parent->m_position.x, parent->m_position.y, parent->m_position.z, 1.0f};
    }

    ObjectInstanceBirthParams params(objectId, int32_t(GetStreamUnitId(parent)));
    params.SetPosition(Translation(target));
    // In the instance's own Euler order, so that the new instance is born turned as the point is.
    qel::Vector3 angles;
    qel::MatrixToEulerXYZ(angles, target);
    params.SetRotation(angles);
    params.birthFlags |= SpawnBirthFlag;
    params.reserved2 = value1;
    params.reserved3 = value2;
    Instance* born = params.Birth();
    if (born == nullptr) {
        return nullptr;
    }
    MarkHierarchyChanged(born);
    if (childCounts) {
        // Move the new instance so that its child point C lies on the parent point P: its root goes
        // through C⁻¹ and then P.
        uint8_t childKind = 0;
        int16_t childIndex = 0;
        childRef->Decode(born, false, &childKind, &childIndex);
        qel::Matrix childPoint;
        if (!PointMatrix(born, childKind, childIndex, &childPoint)) {
            childPoint = qel::Matrix::Identity();
            childPoint[3] = qel::Vector3{born->m_position.x, born->m_position.y, born->m_position.z, 1.0f};
        }
        qel::Matrix inverse;
        qel::InvertRigidTransform(inverse, childPoint);
        qel::Matrix offset;
        qel::MatrixMultiply(offset, target, inverse); // C⁻¹ first, then P
        qel::Matrix root;
        if (!RootBoneMatrix(born, false, &root)) {
            born->GetWorldMatrix(&root);
        }
        qel::Matrix world;
        qel::MatrixMultiply(world, offset, root); // the root first, then the offset
        born->TeleportTo(Translation(world));
        qel::Vector3 worldAngles;
        qel::MatrixToEulerXYZ(worldAngles, world);
        born->SetRotationAndFacing(worldAngles);
        if (born->m_transform != nullptr) {
            born->m_transform->Invalidate();
        }
        born->BuildBoneMatrices();
    }
    if (born->m_hierarchy != nullptr) {
        born->m_hierarchy->AttachToRef(parent, parentRef, childCounts ? childRef : nullptr, false);
    }
    return born;
}

Instance* Instance::SpawnAttachedAtBone(Instance* parent, qel::BoneRef parentRef, uint32_t objectId,
                                        int32_t childPoint, uint32_t value1, uint32_t value2) {
    if (childPoint > INT16_MAX || childPoint < -INT16_MAX) {
        return nullptr;
    }
    const qel::BoneRef childRef{uint8_t(childPoint < 0 ? 0 : 1), 0,
                                int16_t(childPoint < 0 ? -childPoint : childPoint)};
    return SpawnAttached(parent, parentRef, objectId, childPoint != 0 ? &childRef : nullptr, value1, value2);
}

Instance* Instance::SpawnAttachedAtPoints(Instance* parent, int32_t parentPoint, uint32_t objectId,
                                          int32_t childPoint, uint32_t value1, uint32_t value2) {
    if (parentPoint > INT16_MAX || parentPoint < -INT16_MAX || childPoint > INT16_MAX ||
        childPoint < -INT16_MAX) {
        return nullptr;
    }
    const auto fromPoint = [](int32_t point) {
        return point < 0 ? qel::BoneRef{4, 0, int16_t(-point)} : qel::BoneRef{1, 0, int16_t(point)};
    };
    const qel::BoneRef childRef = fromPoint(childPoint);
    return SpawnAttached(parent, fromPoint(parentPoint), objectId, childPoint != 0 ? &childRef : nullptr,
                         value1, value2);
}

// Physics hand-over. ---------------------------------------------------------------------------------

bool Instance::DropAsPhysicsObject(Instance* instance, float maxLinear, float maxAngular) {
    if (!IsLive(instance)) {
        return false;
    }
    if (instance->m_hierarchy != nullptr) {
        instance->m_hierarchy->Detach();
    }
    instance->RemoveFromPhysics();
    instance->RegisterWithCollisionScene(true);
    const InstanceServiceHooks& hooks = GetInstanceServiceHooks();
    if (GetRigidbodyComponent(instance) != nullptr && hooks.hasRigidBody != nullptr &&
        hooks.hasRigidBody(instance)) {
        qel::Vector3 linear;
        qel::Matrix now;
        qel::Matrix before;
        if (RootBoneMatrix(instance, false, &now) && RootBoneMatrix(instance, true, &before)) {
            linear = (Translation(now) - Translation(before)) * FrameRate(instance);
        }
        const auto root = int32_t(RootBoneIndex(instance));
        qel::Vector3 angular;
        GetAngularVelocity(&angular, instance, root, root);
        const float linearSpeed = qel::Length(linear);
        if (maxLinear >= 0.0f && linearSpeed > maxLinear) {
            const float ratio = maxLinear / linearSpeed;
            linear = linear * ratio;
            if (maxAngular < 0.0f) {
                angular = angular * ratio; // without a limit of its own the turn slows as the motion does
            }
        }
        const float angularSpeed = qel::Length(angular);
        if (maxAngular >= 0.0f && angularSpeed > maxAngular) {
            angular = angular * (maxAngular / angularSpeed);
        }
        if (hooks.wakeRigidBody != nullptr) {
            hooks.wakeRigidBody(instance);
        }
        if (IsFinite(linear) && hooks.setRigidBodyLinearVelocity != nullptr) {
            hooks.setRigidBodyLinearVelocity(instance, linear);
        }
        if (IsFinite(angular) && hooks.setRigidBodyAngularVelocity != nullptr) {
            hooks.setRigidBodyAngularVelocity(instance, angular);
        }
    }
    return hooks.setCollideModes != nullptr && hooks.setCollideModes(instance, SolidCollideMode, -1, -1);
}

// Hiding and removal. --------------------------------------------------------------------------------

void Instance::HideAndRemove(Instance* instance) {
    if (!IsLive(instance)) {
        return;
    }
    if (EventSystem* events = EventSystem::Get()) {
        events->SendEventWithValue(instance, Event_HideAndRemove, 0);
    }
    if (qel::DrawableComponent* drawable = GetDrawableComponent(instance)) {
        drawable->Hide();
    }
    const InstanceServiceHooks& hooks = GetInstanceServiceHooks();
    if (GetCollideComponentUnchecked(instance) != nullptr && hooks.collisionSetFlagAndRefresh != nullptr) {
        hooks.collisionSetFlagAndRefresh(instance);
    }
    instance->KillToObjectQueue(false);
}

void Instance::TranslatePoseTree(Instance* instance, const qel::Vector3& offset) {
    if (instance == nullptr) {
        return;
    }
    instance->TranslateBonePose(offset);
    const auto nextSibling = [](const Instance* i) {
        return i->m_hierarchy != nullptr ? i->m_hierarchy->GetNextSiblingInstance() : nullptr;
    };
    const auto firstChild = [](const Instance* i) {
        return i->m_hierarchy != nullptr ? i->m_hierarchy->GetFirstChildInstance() : nullptr;
    };
    uint32_t steps = 0;
    for (Instance* child = firstChild(instance); child != nullptr && steps < InstanceArray::Capacity;
         child = nextSibling(child), ++steps) {
        child->TranslateBonePose(offset);
        for (Instance* grandchild = firstChild(child);
             grandchild != nullptr && steps < InstanceArray::Capacity;
             grandchild = nextSibling(grandchild), ++steps) {
            grandchild->TranslateBonePose(offset);
        }
    }
}

// Effects fade. --------------------------------------------------------------------------------------

void Instance::SetEffectsFadeFlag(Instance* instance) {
    if (qel::FXComponent* effects = EffectsComponent(instance, true)) {
        effects->SetFadeFlag();
    }
}

void Instance::ClearEffectsFadeFlag(Instance* instance) {
    if (qel::FXComponent* effects = EffectsComponent(instance, true)) {
        effects->ClearFadeFlag();
    }
}

void Instance::FadeOutEffects(Instance* instance, float seconds) {
    if (qel::FXComponent* effects = EffectsComponent(instance, true)) {
        effects->FadeOut(seconds);
    }
}

void Instance::FadeInEffects(Instance* instance, float seconds, bool option) {
    if (qel::FXComponent* effects = EffectsComponent(instance, true)) {
        effects->FadeIn(seconds, option);
    }
}

void Instance::SetEffectsFade(Instance* instance, float value) {
    if (qel::FXComponent* effects = EffectsComponent(instance, value != 0.0f)) {
        effects->m_fade = value;
    }
}

float Instance::GetEffectsFade(const Instance* instance) {
    const qel::FXComponent* effects = IsLive(instance) ? GetFXComponent(instance) : nullptr;
    return effects != nullptr ? effects->m_fade : 0.0f;
}

// Small utilities. -----------------------------------------------------------------------------------

int32_t Instance::GetCollisionClass(const Instance* instance) {
    if (instance == nullptr) {
        return 0;
    }
    if ((instance->m_flags & IF_PLAYER) != 0) {
        return PlayerCollisionClass;
    }
    const qel::ObjectComponent* object = GetComponentUnchecked<qel::ObjectComponent>(instance);
    return object != nullptr ? object->GetObjectType() : 0;
}

bool Instance::IsTeamInCombatRange(const Instance* instance) {
    const int32_t team = GetTeam(instance);
    return (team >= FirstCombatTeam && team <= LastCombatTeam) || team == ExtraCombatTeam;
}

bool HPrimIsSolid(const qel::HPrim* primitive) {
    const InstanceServiceHooks& hooks = GetInstanceServiceHooks();
    return primitive != nullptr && hooks.primitiveCollideMode != nullptr &&
           hooks.primitiveCollideMode(primitive) == SolidCollideMode;
}
