// Instance transforms: the setters that mark and queue, the transform-update list, the root list and the
// two rings, the job-based rebuild of every queued hierarchy root with its attached children, the pose
// read-back and the matrix queries.
//
// Threads: job workers append to the lists (atomic counters; the per-instance queued flags make each
// instance appear once) and rebuild roots, one root with its subtree per item. The root list is read and
// reset only under its lock held exclusively; appends while animation jobs run hold it shared; while roots
// are deferred, appends go to the deferred-root ring. Collision updates never run in transform jobs: they
// wait in the deferred-collision ring for the main thread. Every list and ring refuses an append at its
// capacity; a refused instance keeps its queued flag clear, so a later change queues it again.
#include "engine/instance/Instance.h"

#include "engine/core/job/JobChain.h"
#include "engine/core/job/JobWorkers.h"
#include "engine/core/job/ParallelFor.h"
#include "engine/core/math/Euler.h"
#include "engine/core/thread/CriticalSection.h"
#include "engine/instance/HierarchyComponent.h"
#include "engine/instance/InstanceArray.h"
#include "engine/instance/TransformComponent.h"
#include "engine/object/ObjectComponent.h"

#include <atomic>
#include <cmath>
#include <shared_mutex>

namespace {

constexpr uint32_t TransformUpdateCapacity = 12000;
constexpr uint32_t RootListCapacity = 20000;
constexpr uint32_t RingCapacity = 2048;
constexpr uint32_t LockTries = 512;
constexpr uint32_t JobChainCapacity = 1024;
constexpr float AngleTolerance = 1e-5f;

Instance::FrameInputs s_frameInputs;

uint64_t s_transformUpdateList[TransformUpdateCapacity];
std::atomic<uint32_t> s_transformUpdateCount{0};

uint64_t s_rootList[RootListCapacity];
std::atomic<uint32_t> s_rootCount{0};
std::shared_mutex s_rootLock;
// The roots kept by the last ProcessRootList, rebuilt by the jobs.
Instance* s_rootSnapshot[RootListCapacity];

std::atomic<bool> s_rootsDeferred{false};
std::atomic<bool> s_transformJobsRunning{false};
std::atomic<bool> s_animationJobsActive{false};
std::atomic<uint32_t> s_transformPass{1};

Instance::AttachPointSource s_attachPointSource = nullptr;
void (*s_collisionUpdate)(Instance* instance) = nullptr;

// A ring of handles under a critical section: pushed at (start + count), popped at start.
struct HandleRing {
    qel::CriticalSection lock{64};
    uint64_t entries[RingCapacity] = {};
    uint16_t count = 0;
    uint16_t start = 0;

    bool Push(uint64_t handle) {
        qel::CriticalSectionLock guard(lock);
        if (count >= RingCapacity) {
            return false;
        }
        entries[(start + count) % RingCapacity] = handle;
        ++count;
        return true;
    }
    // False when empty.
    bool Pop(uint64_t* handle) {
        qel::CriticalSectionLock guard(lock);
        if (count == 0) {
            return false;
        }
        *handle = entries[start];
        start = uint16_t((start + 1) % RingCapacity);
        --count;
        return true;
    }
};
HandleRing s_deferredRoots;
HandleRing s_deferredCollision;

qel::JobChain* InstanceJobChain() {
    static qel::JobChain* s_chain = new qel::JobChain(qel::JobChainConfig{}, true, int32_t(JobChainCapacity));
    return s_chain;
}

// Both lock modes try without blocking first, then block.
void LockExclusive() {
    for (uint32_t i = 0; i < LockTries; ++i) {
        if (s_rootLock.try_lock()) {
            return;
        }
    }
    s_rootLock.lock();
}

void LockShared() {
    for (uint32_t i = 0; i < LockTries; ++i) {
        if (s_rootLock.try_lock_shared()) {
            return;
        }
    }
    s_rootLock.lock_shared();
}

// Reserves one index below the capacity; false at capacity (nothing reserved).
bool ReserveIndex(std::atomic<uint32_t>& counter, uint32_t capacity, uint32_t* index) {
    uint32_t current = counter.load(std::memory_order_relaxed);
    do {
        if (current >= capacity) {
            return false;
        }
    } while (!counter.compare_exchange_weak(current, current + 1, std::memory_order_acq_rel,
                                            std::memory_order_relaxed));
    *index = current;
    return true;
}

bool DiffersXYZ(const qel::Vector3& a, const qel::Vector3& b) {
    return a.x != b.x || a.y != b.y || a.z != b.z;
}

bool AnglesDiffer(const qel::Vector3& a, const qel::Vector3& b) {
    return std::fabs(a.x - b.x) > AngleTolerance || std::fabs(a.y - b.y) > AngleTolerance ||
           std::fabs(a.z - b.z) > AngleTolerance;
}

// A changed position or rotation of a setter: marks the instance moved, queues its transform update and its
// root rebuild, and stores the value's x, y and z in the member (whose w is kept). Inline, so that the
// setters cost what they did when each spelt it out.
inline void StoreMoved(Instance& instance, qel::Vector3& member, const qel::Vector3& value) {
    instance.m_flags |= Instance::IF_MOVED;
    instance.QueueTransformUpdate();
    instance.QueueRootTransformBuild();
    member = qel::Vector3{value.x, value.y, value.z, member.w};
}

bool HasUnitScale(const qel::Vector3& scale) {
    return scale.x == 1.0f && scale.y == 1.0f && scale.z == 1.0f;
}

// The Euler angles of a matrix's rotation with the scale divided out of its rows.
qel::Vector3 UnscaledAngles(const qel::Matrix& m, const qel::Vector3& scale) {
    qel::Matrix rotation = m;
    if (!HasUnitScale(scale)) {
        const float s[3] = {scale.x, scale.y, scale.z};
        for (int row = 0; row < 3; ++row) {
            if (s[row] != 0.0f) {
                rotation[row] = rotation[row] * (1.0f / s[row]);
            }
        }
    }
    qel::Vector3 angles;
    qel::MatrixToEulerXYZ(angles, rotation);
    return angles;
}

bool IsAnimated(const Instance* instance, const qel::TransformComponent* transform) {
    return Instance::GetAnimComponentUnchecked(instance) != nullptr &&
           (transform->m_flags & qel::TransformComponent::TF_ROOT_NOT_ANIMATED) == 0;
}

Instance* ParentOf(const Instance* instance) {
    return instance->m_hierarchy != nullptr ? instance->m_hierarchy->GetParentInstance() : nullptr;
}

void RebuildRoots(uint32_t begin, uint32_t end, void* context) {
    Instance* const* roots = static_cast<Instance* const*>(context);
    for (uint32_t i = begin; i < end; ++i) {
        roots[i]->UpdateTransforms(true);
    }
}

} // namespace

void Instance::SetFrameInputs(const FrameInputs& inputs) {
    s_frameInputs = inputs;
}

const Instance::FrameInputs& Instance::GetFrameInputs() {
    return s_frameInputs;
}

void Instance::SetAttachPointSource(AttachPointSource source) {
    s_attachPointSource = source;
}

void Instance::SetCollisionUpdate(void (*update)(Instance* instance)) {
    s_collisionUpdate = update;
}

void Instance::SetAnimationJobsActive(bool active) {
    s_animationJobsActive.store(active, std::memory_order_release);
}

bool Instance::AreTransformJobsRunning() {
    return s_transformJobsRunning.load(std::memory_order_acquire);
}

uint32_t Instance::GetTransformUpdateCount() {
    return s_transformUpdateCount.load(std::memory_order_acquire);
}

uint32_t Instance::GetRootListCount() {
    return s_rootCount.load(std::memory_order_acquire);
}

uint32_t Instance::GetTransformPass() {
    return s_transformPass.load(std::memory_order_acquire);
}

// Setters. -------------------------------------------------------------------------------------------

void Instance::SetPosition(const qel::Vector3& position) {
    if (!DiffersXYZ(position, m_position)) {
        return;
    }
    StoreMoved(*this, m_position, position);
}

void Instance::SetRotationEuler(const qel::Vector3& angles) {
    // Through a rotation matrix, so that equal rotations compare equal in the stored form.
    qel::Matrix m;
    qel::EulerXYZToMatrix(m, angles);
    SetRotationFromMatrix(m);
}

void Instance::SetRotationFromMatrix(const qel::Matrix& matrix) {
    qel::Vector3 angles;
    qel::MatrixToEulerXYZ(angles, matrix);
    if (!AnglesDiffer(angles, m_rotation)) {
        return;
    }
    StoreMoved(*this, m_rotation, angles);
}

void Instance::SetRotation(const qel::Quat& rotation) {
    qel::Matrix m;
    qel::QuatToMatrix(m, rotation);
    SetRotationFromMatrix(m);
}

void Instance::SetRotationFromAltEuler(const qel::Vector3& zyxAngles) {
    qel::Matrix m;
    qel::EulerZYXToMatrix(m, zyxAngles);
    SetRotationFromMatrix(m);
}

void Instance::SetTransform(const qel::Matrix& matrix) {
    SetPosition(matrix[3]);
    SetRotationFromMatrix(matrix);
}

void Instance::SetPositionInParent(const qel::Vector3& position, bool alreadyLocal) {
    Instance* parent = m_hierarchy != nullptr ? m_hierarchy->GetParentInstance() : nullptr;
    if (parent == nullptr) {
        SetPosition(position);
        return;
    }
    const qel::Vector3 local = alreadyLocal ? position : position - parent->m_position;
    qel::Matrix& offset = m_hierarchy->GetOffset();
    offset[3] = qel::Vector3{local.x, local.y, local.z, 1.0f};
    m_hierarchy->SetAttachFlags(m_hierarchy->GetAttachFlags() | qel::HierarchyComponent::AF_OFFSET);
    m_flags |= IF_MOVED;
    if (m_transform != nullptr) {
        m_transform->Invalidate();
    }
}

void Instance::SetRotationInParent(const qel::Quat& rotation, bool alreadyLocal) {
    Instance* parent = m_hierarchy != nullptr ? m_hierarchy->GetParentInstance() : nullptr;
    if (parent == nullptr) {
        SetRotation(rotation);
        return;
    }
    qel::Quat local = rotation;
    if (!alreadyLocal) {
        qel::Quat parentRotation;
        parent->GetRotationQuat(&parentRotation);
        qel::Quat inverse;
        qel::QuatInverse(inverse, parentRotation);
        qel::QuatMultiply(local, rotation, inverse);
    }
    qel::Matrix m;
    qel::QuatToMatrix(m, local);
    qel::Matrix& offset = m_hierarchy->GetOffset();
    for (int row = 0; row < 3; ++row) {
        offset[row] = m[row];
    }
    m_hierarchy->SetAttachFlags(m_hierarchy->GetAttachFlags() | qel::HierarchyComponent::AF_OFFSET);
    m_flags |= IF_MOVED;
    if (m_transform != nullptr) {
        m_transform->Invalidate();
    }
}

void Instance::TeleportTo(const qel::Vector3& position) {
    SetPosition(position);
    // The motion history restarts here: previous values equal the new ones after the next read-back.
    m_prevPosition = m_position;
    if (m_transform != nullptr) {
        m_transform->m_flags |= qel::TransformComponent::TF_COPY_AT_READBACK;
    }
    Instance* child = m_hierarchy != nullptr ? m_hierarchy->GetFirstChildInstance() : nullptr;
    for (uint32_t steps = 0; child != nullptr && steps < InstanceArray::Capacity; ++steps) {
        if (child->m_transform != nullptr) {
            child->m_transform->m_flags |= qel::TransformComponent::TF_COPY_AT_READBACK;
        }
        child = child->m_hierarchy != nullptr ? child->m_hierarchy->GetNextSiblingInstance() : nullptr;
    }
}

// Queues. --------------------------------------------------------------------------------------------

void Instance::QueueTransformUpdate() {
    if ((m_stateFlags.fetch_or(ISF_TRANSFORM_QUEUED, std::memory_order_acq_rel) & ISF_TRANSFORM_QUEUED) != 0) {
        return;
    }
    uint32_t index = 0;
    if (!ReserveIndex(s_transformUpdateCount, TransformUpdateCapacity, &index)) {
        ClearStateFlags(ISF_TRANSFORM_QUEUED);
        return;
    }
    s_transformUpdateList[index] = m_handle;
}

void Instance::QueueRootTransformBuild() {
    Instance* root = FindHierarchyRoot();
    const bool shared = s_animationJobsActive.load(std::memory_order_acquire);
    if (shared) {
        LockShared();
    }
    if (s_rootsDeferred.load(std::memory_order_acquire)) {
        s_deferredRoots.Push(root->m_handle); // a full ring refuses the root
    } else if ((root->m_stateFlags.fetch_or(ISF_ROOT_QUEUED, std::memory_order_acq_rel) & ISF_ROOT_QUEUED) == 0) {
        uint32_t index = 0;
        if (ReserveIndex(s_rootCount, RootListCapacity, &index)) {
            s_rootList[index] = root->m_handle;
        } else {
            root->ClearStateFlags(ISF_ROOT_QUEUED);
        }
    }
    if (shared) {
        s_rootLock.unlock_shared();
    }
}

void Instance::DeferRootQueueing() {
    LockExclusive();
    s_rootsDeferred.store(true, std::memory_order_release);
    s_rootLock.unlock();
}

void Instance::ProcessRootList() {
    LockExclusive();
    uint32_t kept = 0;
    const uint32_t count = s_rootCount.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < count; ++i) {
        Instance* instance = FromHandle(s_rootList[i]);
        if (instance == nullptr || (instance->GetStateFlags() & ISF_ROOT_QUEUED) == 0) {
            continue;
        }
        instance->ClearStateFlags(ISF_ROOT_QUEUED);
        const uint32_t state = instance->GetStateFlags();
        if ((state & ISF_INITIALISED) != 0 && instance->m_transform != nullptr && (state & ISF_PHYSICS_POSE) == 0 &&
            ParentOf(instance) == nullptr) {
            s_rootSnapshot[kept++] = instance;
        }
    }
    s_rootCount.store(0, std::memory_order_release);
    s_rootsDeferred.store(false, std::memory_order_release);
    s_rootLock.unlock();

    uint64_t handle = 0;
    while (s_deferredRoots.Pop(&handle)) {
        if (Instance* instance = FromHandle(handle)) {
            instance->QueueRootTransformBuild();
        }
    }
    s_transformPass.fetch_add(1, std::memory_order_acq_rel);
    s_transformJobsRunning.store(true, std::memory_order_release);
    if (kept == 0) {
        return;
    }
    if (!qel::AreJobWorkersRunning() ||
        !qel::ParallelForOnChain(kept, s_rootSnapshot, &RebuildRoots, InstanceJobChain(), 1)) {
        RebuildRoots(0, kept, s_rootSnapshot);
    }
}

void Instance::FinishTransformJobs() {
    if (qel::AreJobWorkersRunning()) {
        InstanceJobChain()->Wait();
    }
    s_transformJobsRunning.store(false, std::memory_order_release);
    DrainDeferredCollision();
}

void Instance::ResetRootListForPass() {
    LockExclusive();
    const uint32_t count = s_rootCount.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < count; ++i) {
        if (Instance* instance = FromHandle(s_rootList[i])) {
            instance->ClearStateFlags(ISF_ROOT_QUEUED);
        }
    }
    s_rootCount.store(0, std::memory_order_release);
    s_rootLock.unlock();
}

void Instance::DrainDeferredCollision() {
    uint64_t handle = 0;
    while (s_deferredCollision.Pop(&handle)) {
        Instance* instance = FromHandle(handle);
        if (instance != nullptr && GetCollideComponentUnchecked(instance) != nullptr && s_collisionUpdate != nullptr) {
            s_collisionUpdate(instance);
        }
    }
}

void Instance::ProcessTransformUpdateList() {
    const uint32_t count = s_transformUpdateCount.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < count; ++i) {
        Instance* instance = FromHandle(s_transformUpdateList[i]);
        if (instance == nullptr) {
            continue;
        }
        instance->ClearStateFlags(ISF_TRANSFORM_QUEUED);
        instance->m_prevPosition = instance->m_position;
        instance->m_prevRotation = instance->m_rotation;
        if (instance->m_activationIndex != 0xFFFF) {
            qel::Vector3 reported = instance->m_position;
            if (instance->m_transform != nullptr) {
                reported = instance->m_transform->m_root[3];
            }
            instance->SetActivationEntryPosition(reported);
        }
    }
    s_transformUpdateCount.store(0, std::memory_order_release);
}

void Instance::UpdateAllRootTransforms() {
    for (auto it = qel::TransformComponent::GetPool().Begin(); !it.IsEnd(); it.Next()) {
        Instance* instance = it.Get()->GetOwner();
        if (instance != nullptr && FromHandle(instance->m_handle) == instance && ParentOf(instance) == nullptr) {
            instance->UpdateTransforms(true);
        }
    }
}

void Instance::RemoveFromRootList() {
    if ((GetStateFlags() & ISF_ROOT_QUEUED) == 0) {
        return;
    }
    LockExclusive();
    const uint32_t count = s_rootCount.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < count; ++i) {
        if (s_rootList[i] == m_handle) {
            s_rootList[i] = 0; // a 0 handle never resolves: the entry is skipped
        }
    }
    ClearStateFlags(ISF_ROOT_QUEUED);
    s_rootLock.unlock();
}

// Matrix building. -----------------------------------------------------------------------------------

bool Instance::TransformChanged() const {
    const qel::TransformComponent* transform = m_transform;
    if (transform == nullptr) {
        return false;
    }
    if ((transform->m_flags & qel::TransformComponent::TF_LOCKED) != 0 ||
        (s_frameInputs.gameFlags2 & GameFlags2_Paused) != 0) {
        return false;
    }
    if ((transform->m_flags & qel::TransformComponent::TF_CHANGED) != 0 || (GetStateFlags() & ISF_PHYSICS_POSE) != 0) {
        return true;
    }
    const bool runs = (m_flags & IF_REMOVING) == 0 && ((m_flags & IF_FORCE_ACTIVE) != 0 || m_activationState != 0);
    if (!runs) {
        return false;
    }
    if (transform->Bones() == nullptr) {
        return true;
    }
    if (transform->PreviousBones() != nullptr && (transform->m_flags & qel::TransformComponent::TF_COPIED) == 0) {
        // The built root against the stored values: a setter changed them since the last build.
        if (DiffersXYZ(transform->m_root[3], m_position) ||
            AnglesDiffer(UnscaledAngles(transform->m_root, transform->m_scale), m_rotation)) {
            return true;
        }
        if (DiffersXYZ(m_position, m_prevPosition) || AnglesDiffer(m_rotation, m_prevRotation)) {
            return true;
        }
    }
    return false;
}

void Instance::UpdateTransforms(bool recurse) {
    const qel::ObjectComponent* object = GetComponentUnchecked<qel::ObjectComponent>(this);
    if (object != nullptr && (object->GetObjectFlags() & qel::ObjectComponent::OF_FROZEN) != 0) {
        return;
    }
    m_flags &= ~IF_BONES_REBUILT;
    const bool changed = TransformChanged();
    if (changed) {
        m_transform->CopyCurrentToPrevious();
        BuildBoneMatrices();
        m_flags |= IF_BONES_REBUILT;
    }
    if (recurse && m_hierarchy != nullptr) {
        Instance* child = m_hierarchy->GetFirstChildInstance();
        for (uint32_t steps = 0; child != nullptr && steps < InstanceArray::Capacity; ++steps) {
            if (changed && child->m_transform != nullptr) {
                child->m_transform->m_flags |= qel::TransformComponent::TF_CHANGED;
            }
            child->UpdateTransforms(true);
            child = child->m_hierarchy != nullptr ? child->m_hierarchy->GetNextSiblingInstance() : nullptr;
        }
    }
    if (m_hierarchy != nullptr) {
        m_hierarchy->SetLastUpdatePass(GetTransformPass());
    }
}

void Instance::BuildBoneMatrices() {
    qel::TransformComponent* transform = m_transform;
    if (transform == nullptr || !transform->EnsureArrays() ||
        (transform->m_flags & qel::TransformComponent::TF_LOCKED) != 0) {
        return;
    }
    const bool animated = IsAnimated(this, transform);
    qel::Matrix root;
    if (animated && ParentOf(this) != nullptr) {
        if (DiffersXYZ(m_position, qel::Vector3{})) {
            m_position = qel::Vector3{0.0f, 0.0f, 0.0f, m_position.w};
            QueueTransformUpdate();
        }
    } else {
        qel::EulerXYZToMatrix(root, m_rotation);
    }
    if (!HasUnitScale(transform->m_scale)) {
        root[0] = root[0] * transform->m_scale.x;
        root[1] = root[1] * transform->m_scale.y;
        root[2] = root[2] * transform->m_scale.z;
    }
    root[3] = qel::Vector3{m_position.x, m_position.y, m_position.z, 1.0f};
    *transform->RootTarget() = root;
    transform->m_root = root;
    // An animated pose is built by the animation system into the bone array; other bones take the bind pose.
    if (!animated && transform->GetBoneCount() >= 2) {
        qel::Matrix* bones = transform->Bones();
        const int16_t* parents = transform->GetParents();
        const qel::Vector3* bind = transform->GetBindTranslations();
        for (uint32_t i = 0; i < transform->GetBoneCount(); ++i) {
            const int16_t parent = parents != nullptr ? parents[i] : -1;
            const qel::Matrix& parentMatrix = parent >= 0 && uint32_t(parent) < i ? bones[parent] : root;
            qel::Matrix local;
            if (bind != nullptr) {
                local[3] = qel::Vector3{bind[i].x, bind[i].y, bind[i].z, 1.0f};
            }
            qel::MatrixMultiply(bones[i], parentMatrix, local);
        }
    }
    transform->m_flags &= uint16_t(~(qel::TransformComponent::TF_COPIED | qel::TransformComponent::TF_CHANGED));
    UpdateFromPose();
}

void Instance::UpdateFromPose() {
    qel::TransformComponent* transform = m_transform;
    if (transform == nullptr || !transform->EnsureArrays()) {
        return;
    }
    qel::Matrix* bones = transform->Bones();
    if (m_hierarchy != nullptr && m_hierarchy->GetParentInstance() != nullptr) {
        m_hierarchy->ApplyAttachment(this, bones, transform->GetBoneCount());
        transform->m_root = bones[0];
        if (transform->HasExtraRoot()) {
            *transform->PoseRoot() = bones[0];
        }
    }
    const bool animated = IsAnimated(this, transform);
    if (!animated || (GetStateFlags() & ISF_POSE_TRANSLATED) != 0) {
        const qel::Vector3& translation = transform->m_root[3];
        if (DiffersXYZ(translation, m_position)) {
            m_position = qel::Vector3{translation.x, translation.y, translation.z, m_position.w};
            QueueTransformUpdate();
        }
    }
    ClearStateFlags(ISF_POSE_TRANSLATED);
    if (!animated) {
        const qel::Vector3 angles = UnscaledAngles(transform->m_root, transform->m_scale);
        if (AnglesDiffer(angles, m_rotation)) {
            m_rotation = qel::Vector3{angles.x, angles.y, angles.z, m_rotation.w};
            QueueTransformUpdate();
        }
    }
    if ((transform->m_flags & qel::TransformComponent::TF_COPY_AT_READBACK) != 0) {
        transform->CopyCurrentToPrevious();
        transform->m_flags &=
            uint16_t(~(qel::TransformComponent::TF_COPIED | qel::TransformComponent::TF_COPY_AT_READBACK));
    }
    if (GetCollideComponentUnchecked(this) != nullptr) {
        if (s_transformJobsRunning.load(std::memory_order_acquire)) {
            s_deferredCollision.Push(m_handle);
        } else if (s_collisionUpdate != nullptr) {
            s_collisionUpdate(this);
        }
    }
}

void Instance::BuildInitialBoneMatrices() {
    qel::TransformComponent* transform = m_transform;
    if (transform == nullptr || !transform->EnsureArrays()) {
        return;
    }
    qel::Matrix root;
    qel::EulerXYZToMatrix(root, m_rotation);
    const qel::Vector3& scale = transform->m_scale;
    constexpr float nearZero = 1.0f / 65536.0f;
    if (!(std::fabs(scale.x) < nearZero && std::fabs(scale.y) < nearZero && std::fabs(scale.z) < nearZero)) {
        root[0] = root[0] * scale.x;
        root[1] = root[1] * scale.y;
        root[2] = root[2] * scale.z;
    }
    root[3] = qel::Vector3{m_position.x, m_position.y, m_position.z, 1.0f};
    transform->m_root = root;
    *transform->RootTarget() = root;
    qel::Matrix* bones = transform->Bones();
    if (transform->HasExtraRoot()) {
        const int16_t* parents = transform->GetParents();
        const qel::Vector3* bind = transform->GetBindTranslations();
        for (uint32_t i = 0; i < transform->GetBoneCount(); ++i) {
            const int16_t parent = parents != nullptr ? parents[i] : -1;
            bones[i] = parent >= 0 && uint32_t(parent) < i ? bones[parent] : root;
            if (bind != nullptr) {
                bones[i][3] = bones[i][3] + qel::Vector3{bind[i].x, bind[i].y, bind[i].z, 0.0f};
            }
        }
    }
    transform->CopyCurrentToPrevious();
    transform->m_flags &= uint16_t(~(qel::TransformComponent::TF_COPIED | qel::TransformComponent::TF_COPY_AT_READBACK |
                                     qel::TransformComponent::TF_INITIAL));
}

void Instance::UpdateChildrenFromPose(bool skipAnimated) {
    Instance* child = m_hierarchy != nullptr ? m_hierarchy->GetFirstChildInstance() : nullptr;
    for (uint32_t steps = 0; child != nullptr && steps < InstanceArray::Capacity; ++steps) {
        if (!(skipAnimated && GetAnimComponentUnchecked(child) != nullptr)) {
            child->UpdateFromPose();
        }
        child->UpdateChildrenFromPose(skipAnimated);
        child = child->m_hierarchy != nullptr ? child->m_hierarchy->GetNextSiblingInstance() : nullptr;
    }
}

// Queries. -------------------------------------------------------------------------------------------

bool Instance::GetBoneTransform(uint8_t kind, int16_t value, qel::Matrix* out, bool previous) const {
    if (kind == 3) {
        return GetAttachMatrix(value, out, previous);
    }
    if (kind == 4) {
        return GetAttachMatrixById(value, out, previous);
    }
    const qel::TransformComponent* transform = m_transform;
    const qel::Matrix* bones =
        transform == nullptr ? nullptr : (previous ? transform->PreviousBones() : transform->Bones());
    if (bones == nullptr) {
        return false;
    }
    int32_t index = value;
    if (kind == 2) {
        uint8_t decodedKind = 0;
        int16_t decoded = 0;
        qel::BoneRef{2, 0, value}.Decode(this, false, &decodedKind, &decoded);
        index = decoded;
    } else if (kind == 0) {
        if (index < 0) {
            return false;
        }
        if (uint32_t(index) >= transform->GetBoneCount()) {
            index = 0;
        }
    }
    if (index < 0 || uint32_t(index) >= transform->GetBoneCount()) {
        return false; // kinds 1 and 2 are read unchecked by callers that know the skeleton; never past it here
    }
    *out = bones[index];
    return true;
}

bool Instance::GetAttachMatrixById(int32_t id, qel::Matrix* out, bool previous) const {
    AttachPoint point;
    if (s_attachPointSource == nullptr || !s_attachPointSource(this, true, id, &point)) {
        return false;
    }
    qel::Matrix base;
    if (!GetBoneTransform(0, int16_t(point.bone), &base, previous)) {
        GetWorldMatrix(&base);
    }
    qel::MatrixMultiply(*out, base, point.local);
    return true;
}

bool Instance::GetAttachMatrix(int32_t index, qel::Matrix* out, bool previous) const {
    AttachPoint point;
    if (s_attachPointSource == nullptr || !s_attachPointSource(this, false, index, &point)) {
        return false;
    }
    qel::Matrix base;
    if (!GetBoneTransform(0, int16_t(point.bone), &base, previous)) {
        GetWorldMatrix(&base);
    }
    qel::MatrixMultiply(*out, base, point.local);
    return true;
}

void Instance::GetWorldMatrix(qel::Matrix* out) const {
    qel::EulerXYZToMatrix(*out, m_rotation);
    (*out)[3] = qel::Vector3{m_position.x, m_position.y, m_position.z, 1.0f};
}

void Instance::GetRotationQuat(qel::Quat* out) const {
    qel::Matrix m;
    qel::EulerXYZToMatrix(m, m_rotation);
    qel::MatrixToQuat(*out, m);
}

void Instance::GetNormalizedRotation(qel::Vector3* out) const {
    qel::Matrix m;
    qel::EulerXYZToMatrix(m, m_rotation);
    qel::MatrixToEulerXYZ(*out, m);
}

qel::Vector3 Instance::GetFacingVector() const {
    const qel::Matrix* bones = m_transform != nullptr ? m_transform->Bones() : nullptr;
    return bones != nullptr ? -bones[0][1] : qel::Vector3{0.0f, -1.0f, 0.0f, 0.0f};
}

qel::Vector3 Instance::GetSideVector() const {
    const qel::Matrix* bones = m_transform != nullptr ? m_transform->Bones() : nullptr;
    return bones != nullptr ? -bones[0][0] : qel::Vector3{-1.0f, 0.0f, 0.0f, 0.0f};
}

qel::Vector3 Instance::GetUpVector() const {
    const qel::Matrix* bones = m_transform != nullptr ? m_transform->Bones() : nullptr;
    return bones != nullptr ? bones[0][2] : qel::Vector3{0.0f, 0.0f, 1.0f, 0.0f};
}

qel::Matrix* Instance::GetBoneMatrices() const {
    if (m_transform == nullptr || (m_transform->m_flags & qel::TransformComponent::TF_COPIED) != 0) {
        return nullptr;
    }
    return m_transform->Bones();
}

void Instance::GetVelocity(qel::Vector3* out) const {
    *out = qel::Vector3{};
    const qel::TransformComponent* transform = m_transform;
    if (transform == nullptr || transform->Bones() == nullptr || transform->PreviousBones() == nullptr) {
        return;
    }
    const float step = (m_flags & (IF_PLAYER | IF_PLAYER_TIME)) != 0 ? s_frameInputs.playerStepSeconds
                                                                    : s_frameInputs.stepSeconds;
    if (step <= 0.0f) {
        return;
    }
    const qel::Vector3 delta = transform->Bones()[0][3] - transform->PreviousBones()[0][3];
    *out = qel::Vector3{delta.x / step, delta.y / step, delta.z / step, 0.0f};
}

void Instance::TranslateBonePose(const qel::Vector3& offset) {
    qel::TransformComponent* transform = m_transform;
    if (transform == nullptr || transform->Bones() == nullptr) {
        return;
    }
    const qel::Vector3 move{offset.x, offset.y, offset.z, 0.0f};
    if (qel::Matrix* root = transform->PoseRoot()) {
        (*root)[3] = (*root)[3] + move;
    }
    for (uint32_t i = 0; i < transform->GetBoneCount(); ++i) {
        transform->Bones()[i][3] = transform->Bones()[i][3] + move;
    }
}

void Instance::TransformBones(const qel::Matrix& matrix, bool recurse) {
    qel::TransformComponent* transform = m_transform;
    if (transform != nullptr && transform->Bones() != nullptr) {
        if (qel::Matrix* root = transform->PoseRoot()) {
            qel::Matrix moved;
            qel::MatrixMultiply(moved, matrix, *root);
            *root = moved;
        }
        for (uint32_t i = 0; i < transform->GetBoneCount(); ++i) {
            qel::Matrix moved;
            qel::MatrixMultiply(moved, matrix, transform->Bones()[i]);
            transform->Bones()[i] = moved;
        }
    }
    if (!recurse || m_hierarchy == nullptr) {
        return;
    }
    Instance* child = m_hierarchy->GetFirstChildInstance();
    for (uint32_t steps = 0; child != nullptr && steps < InstanceArray::Capacity; ++steps) {
        child->TransformBones(matrix, true);
        child = child->m_hierarchy != nullptr ? child->m_hierarchy->GetNextSiblingInstance() : nullptr;
    }
}

int32_t Instance::FindClosestBone(const qel::Vector3& point) const {
    const qel::Matrix* bones = m_transform != nullptr ? m_transform->Bones() : nullptr;
    if (bones == nullptr) {
        return -1;
    }
    int32_t best = -1;
    float bestDistance = 0.0f;
    for (uint32_t i = 0; i < m_transform->GetBoneCount(); ++i) {
        const qel::Vector3 d = bones[i][3] - point;
        const float distance = d.x * d.x + d.y * d.y + d.z * d.z;
        if (best < 0 || distance < bestDistance) {
            best = int32_t(i);
            bestDistance = distance;
        }
    }
    return best;
}

qel::Vector3 Instance::WorldToLocal(const qel::Vector3& point) const {
    qel::Matrix m;
    qel::EulerXYZToMatrix(m, m_rotation);
    qel::Vector3 out;
    qel::InverseTransformPoint(m, m_position, point, out);
    return out;
}

Instance* Instance::FindHierarchyRoot() {
    Instance* current = this;
    for (uint32_t steps = 0; steps < InstanceArray::Capacity; ++steps) {
        Instance* parent = ParentOf(current);
        if (parent == nullptr || parent == this) {
            break;
        }
        current = parent;
    }
    return current;
}

Instance* Instance::FindPlayerAncestor() {
    Instance* current = this;
    for (uint32_t steps = 0; current != nullptr && steps < InstanceArray::Capacity; ++steps) {
        if ((current->m_flags & IF_PLAYER) != 0) {
            return current;
        }
        current = ParentOf(current);
    }
    return nullptr;
}

bool Instance::IsPlayerOrAttachedToPlayer() {
    return FindPlayerAncestor() != nullptr;
}

void Instance::DirtyAnimatedAncestor() {
    Instance* current = this;
    for (uint32_t steps = 0; current != nullptr && steps < InstanceArray::Capacity; ++steps) {
        if (GetAnimComponentUnchecked(current) != nullptr) {
            current->SetStateFlags(ISF_POSE_DIRTY);
            return;
        }
        current = ParentOf(current);
    }
}

void Instance::GetParentRootMatrix(const Instance* instance, qel::Matrix* out) {
    *out = qel::Matrix::Identity();
    const Instance* parent = instance != nullptr ? ParentOf(instance) : nullptr;
    const qel::Matrix* bones = parent != nullptr && parent->m_transform != nullptr ? parent->m_transform->Bones() : nullptr;
    if (bones != nullptr) {
        *out = bones[0];
    }
}

bool Instance::ShareHierarchyRoot(Instance* a, Instance* b) {
    if (a == nullptr || b == nullptr || a == b) {
        return false;
    }
    return a->FindHierarchyRoot() == b->FindHierarchyRoot();
}
