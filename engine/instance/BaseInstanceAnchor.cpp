#include "engine/instance/BaseInstanceAnchor.h"

#include "engine/core/math/Euler.h"
#include "engine/core/math/Matrix.h"
#include "engine/instance/HierarchyComponent.h"
#include "engine/instance/Instance.h"
#include "engine/instance/TransformComponent.h"

namespace qel {

namespace {

// The instance's current bone matrices, or null without them.
const Matrix* CurrentBones(const Instance* instance, uint32_t* count) {
    const TransformComponent* transform = instance != nullptr ? instance->m_transform : nullptr;
    const Matrix* bones = transform != nullptr ? transform->Bones() : nullptr;
    *count = bones != nullptr ? transform->GetBoneCount() : 0;
    return bones;
}

// The anchored bone's matrix, or null when the instance is gone, has no current bone matrices or the bone
// is not among them.
const Matrix* AnchoredBone(uint64_t uniqueId, int32_t bone) {
    uint32_t count = 0;
    const Matrix* bones = CurrentBones(Instance::FindByUniqueID(uniqueId), &count);
    return bones != nullptr && bone >= 0 && uint32_t(bone) < count ? &bones[bone] : nullptr;
}

int32_t AnchoredUnit(uint64_t uniqueId) {
    const Instance* instance = Instance::FindByUniqueID(uniqueId);
    return instance != nullptr ? int32_t(Instance::GetStreamUnitId(instance)) : 0;
}

// The anchored instance when both it and the attaching instance have current bone matrices and the
// attaching one can be attached.
Instance* AttachParent(uint64_t uniqueId, Instance* instance) {
    Instance* parent = Instance::FindByUniqueID(uniqueId);
    uint32_t count = 0;
    if (instance == nullptr || parent == nullptr || instance->m_hierarchy == nullptr ||
        CurrentBones(instance, &count) == nullptr || CurrentBones(parent, &count) == nullptr) {
        return nullptr;
    }
    return parent;
}

Vector3 RotationOf(const Matrix* m) {
    Vector3 angles{};
    if (m != nullptr) {
        MatrixToEulerXYZ(angles, *m);
        angles.w = 0.0f;
    }
    return angles;
}

} // namespace

IAnchor* BaseInstanceAnchor::Clone() const {
    return new BaseInstanceAnchor(m_uniqueId);
}

Vector3 BaseInstanceAnchor::GetPosition() const {
    const Instance* instance = Instance::FindByUniqueID(m_uniqueId);
    return instance != nullptr ? instance->m_position : Vector3{};
}

Vector3 BaseInstanceAnchor::GetRotation() const {
    const Instance* instance = Instance::FindByUniqueID(m_uniqueId);
    return instance != nullptr ? instance->m_rotation : Vector3{};
}

int32_t BaseInstanceAnchor::GetStreamUnitId() const {
    return AnchoredUnit(m_uniqueId);
}

void BaseInstanceAnchor::AttachInstanceInPlace(Instance* instance) {
    if (Instance* parent = AttachParent(m_uniqueId, instance)) {
        instance->m_hierarchy->AttachKeepingOffset(parent, AttachKind_Bone, 0, AttachKind_Bone, 0, false);
    }
}

void BaseInstanceAnchor::AttachInstance(Instance* instance) {
    if (Instance* parent = AttachParent(m_uniqueId, instance)) {
        instance->m_hierarchy->AttachTo(parent, AttachKind_Bone, 0, AttachKind_Bone, 0);
    }
}

IAnchor* BaseInstanceBoneAnchor::Clone() const {
    return new BaseInstanceBoneAnchor(m_uniqueId, m_bone);
}

Vector3 BaseInstanceBoneAnchor::GetPosition() const {
    const Matrix* m = AnchoredBone(m_uniqueId, m_bone);
    return m != nullptr ? (*m)[3] : Vector3{};
}

Vector3 BaseInstanceBoneAnchor::GetRotation() const {
    return RotationOf(AnchoredBone(m_uniqueId, m_bone));
}

int32_t BaseInstanceBoneAnchor::GetStreamUnitId() const {
    return AnchoredUnit(m_uniqueId);
}

void BaseInstanceBoneAnchor::AttachInstanceInPlace(Instance* instance) {
    if (Instance* parent = AttachParent(m_uniqueId, instance)) {
        instance->m_hierarchy->AttachKeepingOffset(parent, AttachKind_Bone, int16_t(m_bone), AttachKind_Bone, 0,
                                                   false);
    }
}

void BaseInstanceBoneAnchor::AttachInstance(Instance* instance) {
    if (Instance* parent = AttachParent(m_uniqueId, instance)) {
        instance->m_hierarchy->AttachTo(parent, AttachKind_Bone, int16_t(m_bone), AttachKind_Bone, 0);
    }
}

} // namespace qel
