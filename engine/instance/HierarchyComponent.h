// qel::HierarchyComponent: the attachment record every instance carries (component slot 7 and the
// instance's hierarchy field). Instances form a forest: an instance hangs on a point of its parent (a bone
// or an attachment point), follows it in every transform pass, and heads a list of the instances that hang
// on it (singly linked through next-sibling handles, newest first).
//
// Links are 64-bit handles, never pointers: a link that no longer resolves counts as absent. An instance is
// in its parent's child list exactly when its parent handle is live. Attaching an instance to itself or to
// one of its own descendants is refused, so parent links never form a cycle.
//
// Attaching, detaching, the provider table and the sibling-order pass run on the main thread.
// ApplyAttachment runs inside the transform pass (on job workers): it reads links and writes only the
// owner's bone matrices, except for QueueSiblingOrder, whose queue is guarded by a lock.
#pragma once

#include "engine/core/container/Array.h"
#include "engine/core/math/Matrix.h"
#include "engine/core/math/Vector3.h"
#include "engine/instance/BoneRef.h"
#include "engine/instance/Component.h"
#include "engine/instance/ComponentPool.h"

#include <cstdint>

namespace qel {

struct SaveStream;

// The kind of an attachment point.
enum AttachKind : uint8_t {
    AttachKind_Bone = 0,    // bone index into the instance's bone matrices
    AttachKind_PointId = 1, // attachment point by id
    AttachKind_PointIndex = 2,
    AttachKind_Linked = 3, // linked without following
};

class HierarchyComponent : public Component, public PooledComponent<HierarchyComponent> {
public:
    // Attach flags.
    static constexpr uint8_t AF_OFFSET = 0x01;
    static constexpr uint8_t AF_LOCK_X = 0x02;
    static constexpr uint8_t AF_LOCK_Y = 0x04;
    static constexpr uint8_t AF_LOCK_Z = 0x08;
    static constexpr uint8_t AF_NO_SCALE = 0x10;
    static constexpr uint8_t AF_ROOT_X = 0x20;
    static constexpr uint8_t AF_ROOT_Y = 0x40;
    static constexpr uint8_t AF_ROOT_Z = 0x80;

    struct Provider {
        uint32_t id;
        uint64_t handle;
    };

    // What the collision service does with attachment points made and dropped at run time.
    struct AttachPointServices {
        // (parent, local position, XYZ... Euler rotation of order 21, parent bone) -> new point id.
        int32_t (*add)(Instance* parent, const Vector3& position, const Vector3& rotation, int16_t bone) = nullptr;
        void (*remove)(Instance* parent, int32_t id) = nullptr;
    };
    static void SetAttachPointServices(const AttachPointServices& services);

    HierarchyComponent() = default;

    // Made in the instance's slot 7 with the instance as owner, and kept in the instance's hierarchy field;
    // null for a handle with serial 0 or one that does not resolve.
    static HierarchyComponent* Create(uint64_t handle);
    // Takes the component off the instance in this table slot (slot and hierarchy field) and returns it to
    // the pool; nothing when the instance has none.
    static void Remove(uint32_t instanceSlot);

    // Snap attach (no offset). Ignored for the owner itself or a descendant of it; a parent without a
    // hierarchy component leaves the owner detached.
    void AttachTo(Instance* parent, uint8_t parentKind, int16_t parentIndex, uint8_t childKind, int16_t childIndex);
    void AttachToRef(Instance* parent, BoneRef parentRef, const BoneRef* childRef, bool legacyBone);
    // Attach so that the child stays where it is (the offset matrix keeps the difference).
    void AttachKeepingOffset(Instance* parent, uint8_t parentKind, int16_t parentIndex, uint8_t childKind,
                             int16_t childIndex, bool keepScale);
    void AttachKeepingOffsetToRef(Instance* parent, BoneRef parentRef, const BoneRef* childRef, bool legacyBone);
    // Makes an attachment point on the parent's bone at the child's current place and attaches to it.
    void AttachAtCurrentTransform(Instance* parent, int16_t parentBone, uint8_t childKind, int16_t childIndex);
    void Detach();
    void DetachChildren();
    // Initialisation: an instance of update class 2 hangs on its linked instance, keeping its place.
    void AttachToLinkedInstance();

    void RegisterAttachPointProvider(Instance* follower, const uint32_t* pointIds, uint32_t pointCount);
    Provider* SetAttachPointProvider(uint32_t id, uint64_t handle);
    uint64_t RemoveAttachPointProviders(const Instance* instance);
    const Array<Provider>& GetProviders() const { return m_providers; }

    // Moves the owner's bone matrices so that its child point lies on the parent point.
    void ApplyAttachment(Instance* owner, Matrix* bones, uint32_t boneCount);

    // Sibling order: a provider must be rebuilt before the siblings that read its points. The queue takes
    // appends from several threads; ProcessSiblingOrders (main thread, once per world update) relinks.
    static void QueueSiblingOrder(const Instance* provider, const Instance* child);
    static void ProcessSiblingOrders();
    static uint32_t GetSiblingOrderCount();

    // Writes the offset matrix and the transform component's frozen byte to a save stream.
    void WriteState(SaveStream* stream) const;

    Instance* GetParentInstance() const;
    Instance* GetFirstChildInstance() const;
    Instance* GetNextSiblingInstance() const;

    uint64_t GetParent() const { return m_parent; }
    // The raw parent link, without the child list (for code that keeps the list itself).
    void SetParent(uint64_t parent) { m_parent = parent; }
    uint64_t GetFirstChild() const { return m_firstChild; }
    uint64_t GetNextSibling() const { return m_nextSibling; }
    int16_t GetParentIndex() const { return m_parentIndex; }
    int16_t GetChildIndex() const { return m_childIndex; }
    uint8_t GetParentKind() const { return m_parentKind; }
    uint8_t GetChildKind() const { return m_childKind; }
    uint8_t GetAttachFlags() const { return m_attachFlags; }
    void SetAttachFlags(uint8_t flags) { m_attachFlags = flags; }
    Matrix& GetOffset() { return m_offset; }
    const Matrix& GetOffset() const { return m_offset; }
    void SetOffset(const Matrix& offset) { m_offset = offset; }
    uint64_t GetRideUniqueId() const { return m_rideUniqueId; }
    void SetRideUniqueId(uint64_t uniqueId) { m_rideUniqueId = uniqueId; }
    uint32_t GetLastUpdatePass() const { return m_lastUpdatePass; }
    void SetLastUpdatePass(uint32_t pass) { m_lastUpdatePass = pass; }

private:
    // Steps shared by both attach forms: link at the head of the parent's child list, store the points.
    void Link(Instance* parent, uint8_t parentKind, int16_t parentIndex, uint8_t childKind, int16_t childIndex);
    // True when the parent is the owner or hangs (through any number of parents) below it.
    bool WouldMakeCycle(const Instance* parent) const;

    Matrix m_work;
    Matrix m_offset;
    uint64_t m_rideUniqueId = 0;
    uint64_t m_parent = 0;
    uint64_t m_firstChild = 0;
    uint64_t m_nextSibling = 0;
    uint32_t m_lastUpdatePass = 0;
    int16_t m_parentIndex = -1;
    int16_t m_childIndex = -1;
    uint8_t m_parentKind = 0;
    uint8_t m_childKind = 0;
    uint8_t m_attachFlags = 0;
    Array<Provider> m_providers;
};

} // namespace qel
