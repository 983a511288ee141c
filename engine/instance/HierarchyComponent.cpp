#include "engine/instance/HierarchyComponent.h"

#include "engine/core/math/Euler.h"
#include "engine/core/thread/CriticalSection.h"
#include "engine/instance/Instance.h"
#include "engine/instance/InstanceArray.h"
#include "engine/instance/TransformComponent.h"
#include "engine/object/ObjectComponent.h"

#include <cmath>
#include <cstring>

namespace qel {

namespace {

HierarchyComponent::AttachPointServices s_attachPointServices;

struct SiblingOrder {
    uint64_t provider;
    uint64_t child;
};
// Appended from transform jobs, processed on the main thread.
CriticalSection s_siblingOrderLock;
Array<SiblingOrder> s_siblingOrders;

// The object flag that keeps an instance in its own stream unit and scale when attached keeping offset.
constexpr uint32_t DesignFlag_KeepUnit = 0x20000;
// The update class (instance flag bits 27 to 30) that hangs on the linked instance at initialisation.
constexpr uint32_t UpdateClass_Linked = 2;

HierarchyComponent* HierarchyOf(const Instance* instance) {
    return instance != nullptr ? instance->m_hierarchy : nullptr;
}

// The world matrix of a point of an instance, by kind, from the current pose.
bool PointMatrix(const Instance* instance, uint8_t kind, int16_t index, Matrix* out) {
    switch (kind) {
    case AttachKind_PointId:
        return instance->GetAttachMatrixById(index, out);
    case AttachKind_PointIndex:
        return instance->GetAttachMatrix(index, out);
    default: {
        const TransformComponent* transform = instance->m_transform;
        const Matrix* bones = transform != nullptr ? transform->Bones() : nullptr;
        if (bones == nullptr || index < 0 || uint32_t(index) >= transform->GetBoneCount()) {
            instance->GetWorldMatrix(out);
            return bones == nullptr;
        }
        *out = bones[index];
        return true;
    }
    }
}

void NormaliseRows(Matrix& m) {
    for (int row = 0; row < 3; ++row) {
        const float length = std::sqrt(m[row].x * m[row].x + m[row].y * m[row].y + m[row].z * m[row].z);
        if (length > 0.0f) {
            m[row].x /= length;
            m[row].y /= length;
            m[row].z /= length;
        }
    }
}

float RowDistanceSq(const Vector3& a, const Vector3& b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    const float dz = a.z - b.z;
    const float dw = a.w - b.w;
    return dx * dx + dy * dy + dz * dz + dw * dw;
}

} // namespace

void HierarchyComponent::SetAttachPointServices(const AttachPointServices& services) {
    s_attachPointServices = services;
}

HierarchyComponent* HierarchyComponent::Create(uint64_t handle) {
    Instance* instance = Instance::FromHandle(handle);
    if (instance == nullptr) {
        return nullptr;
    }
    HierarchyComponent* component = PooledComponent::Create(handle);
    if (component != nullptr) {
        component->SetOwner(instance);
        instance->m_hierarchy = component;
    }
    return component;
}

void HierarchyComponent::Remove(uint32_t instanceSlot) {
    if (Instance* instance =
            InstanceArray::Get().FromHandle(InstanceArray::Get().GetSlotHandle(instanceSlot))) {
        instance->m_hierarchy = nullptr;
    }
    PooledComponent::Remove(instanceSlot);
}

Instance* HierarchyComponent::GetParentInstance() const {
    return Instance::FromHandle(m_parent);
}

Instance* HierarchyComponent::GetFirstChildInstance() const {
    return Instance::FromHandle(m_firstChild);
}

Instance* HierarchyComponent::GetNextSiblingInstance() const {
    return Instance::FromHandle(m_nextSibling);
}

bool HierarchyComponent::WouldMakeCycle(const Instance* parent) const {
    const Instance* current = parent;
    for (uint32_t steps = 0; current != nullptr && steps <= InstanceArray::Capacity; ++steps) {
        if (current == m_owner) {
            return true;
        }
        const HierarchyComponent* hierarchy = HierarchyOf(current);
        current = hierarchy != nullptr ? hierarchy->GetParentInstance() : nullptr;
    }
    return current != nullptr; // a chain longer than the table: treat as a cycle
}

void HierarchyComponent::Link(Instance* parent, uint8_t parentKind, int16_t parentIndex, uint8_t childKind,
                              int16_t childIndex) {
    HierarchyComponent* parentHierarchy = parent->m_hierarchy;
    m_nextSibling = Instance::FromHandle(parentHierarchy->m_firstChild) != nullptr ? parentHierarchy->m_firstChild : 0;
    parentHierarchy->m_firstChild = m_owner->GetHandle();
    m_parent = parent->GetHandle();
    m_parentKind = parentKind;
    m_parentIndex = parentIndex;
    m_childKind = childKind;
    m_childIndex = childIndex;
}

void HierarchyComponent::AttachTo(Instance* parent, uint8_t parentKind, int16_t parentIndex, uint8_t childKind,
                                  int16_t childIndex) {
    if (parent == nullptr || m_owner == nullptr || WouldMakeCycle(parent)) {
        return;
    }
    if (GetParentInstance() != nullptr) {
        Detach();
    }
    if (parent->m_hierarchy == nullptr) {
        return;
    }
    Link(parent, parentKind, parentIndex, childKind, childIndex);
    if (TransformComponent* transform = m_owner->m_transform) {
        const float x = transform->m_scale.x;
        if (x != 0.0f) {
            transform->m_scale = transform->m_scale * (1.0f / x); // all four lanes
        }
    }
    m_rideUniqueId = 0;
    m_attachFlags = 0;
    if (m_owner->m_transform != nullptr) {
        m_owner->m_transform->Invalidate();
    }
    if (parent->m_transform != nullptr) {
        parent->m_transform->Invalidate();
    }
    parent->DirtyAnimatedAncestor();
    m_owner->MatchActivation(parent);
}

void HierarchyComponent::AttachToRef(Instance* parent, BoneRef parentRef, const BoneRef* childRef, bool legacyBone) {
    uint8_t parentKind = 0;
    int16_t parentIndex = 0;
    parentRef.Decode(parent, legacyBone, &parentKind, &parentIndex);
    uint8_t childKind = 0;
    int16_t childIndex = 0;
    if (childRef != nullptr) {
        childRef->Decode(m_owner, legacyBone, &childKind, &childIndex);
    }
    AttachTo(parent, parentKind, parentIndex, childKind, childIndex);
}

void HierarchyComponent::AttachKeepingOffset(Instance* parent, uint8_t parentKind, int16_t parentIndex,
                                             uint8_t childKind, int16_t childIndex, bool keepScale) {
    if (parent == nullptr || m_owner == nullptr || WouldMakeCycle(parent)) {
        return;
    }
    const bool keepUnit = (Instance::GetDesignFlags(m_owner) & DesignFlag_KeepUnit) != 0;
    if (GetParentInstance() != nullptr) {
        Detach();
    }
    if (parent->m_hierarchy == nullptr) {
        return; // callers guarantee a hierarchy component; without one the owner stays detached
    }
    Link(parent, parentKind, parentIndex, childKind, childIndex);
    if (!keepUnit && m_owner->m_transform != nullptr) {
        m_owner->m_transform->m_scale = Vector3{1.0f, 1.0f, 1.0f, 1.0f};
    }
    m_rideUniqueId = 0;
    m_attachFlags = ((m_attachFlags & AF_NO_SCALE) == 0 && keepScale) ? AF_OFFSET : uint8_t(AF_OFFSET | AF_NO_SCALE);
    Matrix child;
    PointMatrix(m_owner, childKind, childIndex, &child);
    Matrix point;
    PointMatrix(parent, parentKind, parentIndex, &point);
    if ((m_attachFlags & AF_NO_SCALE) != 0) {
        NormaliseRows(point);
    }
    Matrix inverse;
    InvertRigidTransform(inverse, point);
    MatrixMultiply(m_offset, inverse, child); // child first, then the inverse of the parent point
    if (m_owner->m_transform != nullptr) {
        m_owner->m_transform->Invalidate();
    }
    if (parent->m_transform != nullptr) {
        parent->m_transform->Invalidate();
    }
    parent->DirtyAnimatedAncestor();
}

void HierarchyComponent::AttachKeepingOffsetToRef(Instance* parent, BoneRef parentRef, const BoneRef* childRef,
                                                  bool legacyBone) {
    uint8_t parentKind = 0;
    int16_t parentIndex = 0;
    parentRef.Decode(parent, legacyBone, &parentKind, &parentIndex);
    uint8_t childKind = 0;
    int16_t childIndex = 0;
    if (childRef != nullptr) {
        childRef->Decode(m_owner, legacyBone, &childKind, &childIndex);
    }
    AttachKeepingOffset(parent, parentKind, parentIndex, childKind, childIndex, false);
}

void HierarchyComponent::AttachAtCurrentTransform(Instance* parent, int16_t parentBone, uint8_t childKind,
                                                  int16_t childIndex) {
    if (parent == nullptr || parent->m_hierarchy == nullptr || s_attachPointServices.add == nullptr ||
        WouldMakeCycle(parent)) {
        return;
    }
    Matrix bone;
    PointMatrix(parent, AttachKind_Bone, parentBone, &bone);
    Vector3 local;
    InverseTransformPoint(bone, bone[3], m_owner->m_position, local);
    Matrix ownerRoot;
    m_owner->GetWorldMatrix(&ownerRoot);
    if (const TransformComponent* transform = m_owner->m_transform; transform != nullptr && transform->Bones() != nullptr) {
        ownerRoot = transform->Bones()[0];
    }
    Matrix boneTransposed = Matrix::Identity();
    for (int row = 0; row < 3; ++row) {
        boneTransposed[row] = Vector3{(&bone[0].x)[row], (&bone[1].x)[row], (&bone[2].x)[row], 0.0f};
    }
    HierarchyComponent* work = parent->m_hierarchy;
    MatrixMultiply3x3(work->m_work, boneTransposed, ownerRoot);
    Euler euler;
    euler.FromMatrix(work->m_work, Euler::OrderZYX);
    const int32_t id = s_attachPointServices.add(parent, local, Vector3{euler.x, euler.y, euler.z, 0.0f}, parentBone);
    AttachTo(parent, AttachKind_PointId, int16_t(id), childKind, childIndex);
}

void HierarchyComponent::Detach() {
    Instance* parent = GetParentInstance();
    if (parent == nullptr) {
        return;
    }
    if (HierarchyComponent* parentHierarchy = parent->m_hierarchy) {
        const uint64_t self = m_owner->GetHandle();
        const uint64_t next = Instance::FromHandle(m_nextSibling) != nullptr ? m_nextSibling : 0;
        if (parentHierarchy->m_firstChild == self) {
            parentHierarchy->m_firstChild = next;
        } else {
            Instance* sibling = parentHierarchy->GetFirstChildInstance();
            for (uint32_t steps = 0; sibling != nullptr && steps < InstanceArray::Capacity; ++steps) {
                HierarchyComponent* siblingHierarchy = sibling->m_hierarchy;
                if (siblingHierarchy == nullptr) {
                    break;
                }
                if (siblingHierarchy->m_nextSibling == self) {
                    siblingHierarchy->m_nextSibling = next;
                    break;
                }
                sibling = siblingHierarchy->GetNextSiblingInstance();
            }
        }
    }
    if ((parent->m_flags & Instance::IF_PLAYER) != 0 && m_parentKind == AttachKind_PointId && m_parentIndex != -1 &&
        s_attachPointServices.remove != nullptr) {
        s_attachPointServices.remove(parent, m_parentIndex);
    }
    if ((m_attachFlags & (AF_OFFSET | AF_NO_SCALE)) == AF_OFFSET && m_owner->m_transform != nullptr) {
        Vector3& scale = m_owner->m_transform->m_scale;
        for (int row = 0; row < 3; ++row) {
            const Vector3& r = m_offset[row];
            (&scale.x)[row] = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
        }
    }
    parent->DirtyAnimatedAncestor();
    m_nextSibling = 0;
    m_parent = 0;
    m_parentIndex = -1;
    m_childIndex = -1;
    switch (m_owner->GetActivationEntryState()) {
    case 0:
        m_owner->Deactivate(true);
        break;
    case 1:
        m_owner->SetDormant(true);
        break;
    case 2:
        m_owner->Activate(true);
        break;
    default:
        break;
    }
}

void HierarchyComponent::DetachChildren() {
    Instance* child = GetFirstChildInstance();
    for (uint32_t steps = 0; child != nullptr && steps < InstanceArray::Capacity; ++steps) {
        HierarchyComponent* childHierarchy = child->m_hierarchy;
        if (childHierarchy == nullptr) {
            break;
        }
        // Detach removes a player's dynamic point the child hung on; removing it here as well would drop
        // the point twice (and a second point that took over its id).
        Instance* next = childHierarchy->GetNextSiblingInstance();
        childHierarchy->Detach();
        child = next;
    }
    m_firstChild = 0;
    m_owner->DirtyAnimatedAncestor();
}

void HierarchyComponent::AttachToLinkedInstance() {
    Instance* linked = m_owner->FindLinkedInstance();
    if (linked == nullptr) {
        return;
    }
    const uint32_t updateClass = (m_owner->m_flags & Instance::IF_UPDATE_CLASS_MASK) >> 27;
    if (updateClass != UpdateClass_Linked) {
        return;
    }
    AttachKeepingOffset(linked, AttachKind_Bone, 0, AttachKind_Bone, 0, false);
}

void HierarchyComponent::RegisterAttachPointProvider(Instance* follower, const uint32_t* pointIds,
                                                     uint32_t pointCount) {
    if (follower == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < pointCount; ++i) {
        SetAttachPointProvider(pointIds[i], follower->GetHandle());
    }
}

HierarchyComponent::Provider* HierarchyComponent::SetAttachPointProvider(uint32_t id, uint64_t handle) {
    for (Provider& provider : m_providers) {
        if (provider.id == id) {
            provider.handle = handle;
            return &provider;
        }
    }
    const uint32_t count = m_providers.GetCount();
    m_providers.PushBack(Provider{id, handle});
    return m_providers.GetCount() > count ? &m_providers[count] : nullptr;
}

uint64_t HierarchyComponent::RemoveAttachPointProviders(const Instance* instance) {
    const uint64_t handle = instance != nullptr ? instance->GetHandle() : 0;
    for (uint32_t i = m_providers.GetCount(); i-- > 0;) {
        if (Instance::FromHandle(m_providers[i].handle) == nullptr || m_providers[i].handle == handle) {
            m_providers.EraseRange(m_providers.GetData() + i, m_providers.GetData() + i + 1);
        }
    }
    return handle;
}

void HierarchyComponent::ApplyAttachment(Instance* owner, Matrix* bones, uint32_t boneCount) {
    if (m_parentKind == AttachKind_Linked || bones == nullptr) {
        return;
    }
    Instance* parent = GetParentInstance();
    if (parent == nullptr) {
        return;
    }
    Matrix child;
    if (m_childKind == AttachKind_PointId || m_childKind == AttachKind_PointIndex) {
        const bool found = m_childKind == AttachKind_PointId ? owner->GetAttachMatrixById(m_childIndex, &child)
                                                              : owner->GetAttachMatrix(m_childIndex, &child);
        if (!found) {
            return;
        }
    } else {
        if (m_childIndex < 0 || uint32_t(m_childIndex) >= boneCount) {
            return;
        }
        child = bones[m_childIndex];
    }
    Matrix target;
    if (m_parentKind == AttachKind_PointId) {
        const Instance* source = parent;
        for (const Provider& provider : parent->m_hierarchy->m_providers) {
            if (provider.id == uint32_t(int32_t(m_parentIndex))) {
                if (Instance* follower = Instance::FromHandle(provider.handle)) {
                    source = follower;
                    if (follower->m_hierarchy != nullptr &&
                        follower->m_hierarchy->m_lastUpdatePass < Instance::GetTransformPass()) {
                        QueueSiblingOrder(follower, owner);
                    }
                }
                break;
            }
        }
        if (!source->GetAttachMatrixById(m_parentIndex, &target)) {
            return;
        }
    } else if (m_parentKind == AttachKind_PointIndex) {
        if (!parent->GetAttachMatrix(m_parentIndex, &target)) {
            return;
        }
    } else {
        const TransformComponent* parentTransform = parent->m_transform;
        const Matrix* parentBones = parentTransform != nullptr ? parentTransform->Bones() : nullptr;
        if (parentBones == nullptr || m_parentIndex < 0 || uint32_t(m_parentIndex) >= parentTransform->GetBoneCount()) {
            return;
        }
        target = parentBones[m_parentIndex];
    }
    if ((m_attachFlags & AF_NO_SCALE) != 0) {
        NormaliseRows(target);
    }
    if ((m_attachFlags & AF_OFFSET) != 0) {
        Matrix withOffset;
        MatrixMultiply(withOffset, target, m_offset); // the offset first, then the parent point
        target = withOffset;
    }
    constexpr uint8_t eulerFlags = AF_LOCK_X | AF_LOCK_Y | AF_LOCK_Z | AF_ROOT_X | AF_ROOT_Y | AF_ROOT_Z;
    if ((m_attachFlags & eulerFlags) != 0) {
        Vector3 angles;
        MatrixToEulerXYZ(angles, target);
        Matrix parentRoot;
        Instance::GetParentRootMatrix(owner, &parentRoot);
        Vector3 rootAngles;
        MatrixToEulerXYZ(rootAngles, parentRoot);
        if ((m_attachFlags & AF_ROOT_X) != 0) {
            angles.x = rootAngles.x;
        }
        if ((m_attachFlags & AF_ROOT_Y) != 0) {
            angles.y = rootAngles.y;
        }
        if ((m_attachFlags & AF_ROOT_Z) != 0) {
            angles.z = rootAngles.z;
        }
        if ((m_attachFlags & AF_LOCK_X) != 0) {
            angles.x = 0.0f;
        }
        if ((m_attachFlags & AF_LOCK_Y) != 0) {
            angles.y = 0.0f;
        }
        if ((m_attachFlags & AF_LOCK_Z) != 0) {
            angles.z = 0.0f;
        }
        EulerXYZToMatrix(target, angles);
        target[3].w = 1.0f;
    }
    if (RowDistanceSq(target[0], child[0]) <= 1e-10f && RowDistanceSq(target[1], child[1]) <= 1e-10f &&
        RowDistanceSq(target[2], child[2]) <= 1e-10f && RowDistanceSq(target[3], child[3]) <= 1e-4f) {
        return;
    }
    Matrix childRigid = child;
    for (int row = 0; row < 4; ++row) {
        childRigid[row].w = row == 3 ? 1.0f : 0.0f;
    }
    Matrix inverse;
    MatrixInverse(inverse, childRigid);
    Matrix delta;
    MatrixMultiply(delta, target, inverse); // undo the child point, then place it on the target
    for (uint32_t i = 0; i < boneCount; ++i) {
        Matrix moved;
        MatrixMultiply(moved, delta, bones[i]);
        bones[i] = moved;
    }
}

void HierarchyComponent::QueueSiblingOrder(const Instance* provider, const Instance* child) {
    if (provider == nullptr || child == nullptr) {
        return;
    }
    CriticalSectionLock lock(s_siblingOrderLock);
    s_siblingOrders.PushBack(SiblingOrder{provider->GetHandle(), child->GetHandle()});
}

uint32_t HierarchyComponent::GetSiblingOrderCount() {
    CriticalSectionLock lock(s_siblingOrderLock);
    return s_siblingOrders.GetCount();
}

void HierarchyComponent::ProcessSiblingOrders() {
    CriticalSectionLock lock(s_siblingOrderLock);
    for (const SiblingOrder& order : s_siblingOrders) {
        Instance* provider = Instance::FromHandle(order.provider);
        Instance* child = Instance::FromHandle(order.child);
        if (provider == nullptr || child == nullptr || provider == child || provider->m_hierarchy == nullptr ||
            child->m_hierarchy == nullptr) {
            continue;
        }
        Instance* parent = provider->m_hierarchy->GetParentInstance();
        if (parent == nullptr || parent->m_hierarchy == nullptr || child->m_hierarchy->m_parent != provider->m_hierarchy->m_parent) {
            continue;
        }
        HierarchyComponent* list = parent->m_hierarchy;
        // Walk the list: nothing to do when the provider comes first; remember the link before each.
        uint64_t* beforeChild = nullptr;
        uint64_t* beforeProvider = nullptr;
        uint64_t* link = &list->m_firstChild;
        bool providerFirst = false;
        for (uint32_t steps = 0; Instance::FromHandle(*link) != nullptr && steps < InstanceArray::Capacity; ++steps) {
            if (*link == order.provider) {
                beforeProvider = link;
                if (beforeChild == nullptr) {
                    providerFirst = true;
                }
            } else if (*link == order.child) {
                beforeChild = link;
            }
            HierarchyComponent* next = Instance::FromHandle(*link)->m_hierarchy;
            if (next == nullptr) {
                break;
            }
            link = &next->m_nextSibling;
        }
        if (providerFirst || beforeProvider == nullptr || beforeChild == nullptr) {
            continue;
        }
        // Unlink the provider (it comes after the child, so the child's link stays valid), then relink it
        // directly before the child.
        *beforeProvider = provider->m_hierarchy->m_nextSibling;
        provider->m_hierarchy->m_nextSibling = order.child;
        *beforeChild = order.provider;
    }
    s_siblingOrders.Resize(0);
}

void HierarchyComponent::WriteState(SaveStream* stream) const {
    const uint8_t frozen =
        m_owner != nullptr && m_owner->m_transform != nullptr &&
                (m_owner->m_transform->m_flags & TransformComponent::TF_LOCKED) != 0
            ? 1
            : 0;
    const struct {
        const void* data;
        uint64_t size;
    } items[2] = {{&m_offset, sizeof(Matrix)}, {&frozen, 1}};
    for (const auto& item : items) {
        if (stream->measureOnly) {
            stream->position += item.size;
            continue;
        }
        if (stream->position + item.size > stream->size) {
            continue;
        }
        std::memcpy(stream->cursor, item.data, item.size);
        stream->cursor += item.size;
        stream->position += item.size;
    }
}

} // namespace qel
