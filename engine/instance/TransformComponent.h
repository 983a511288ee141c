// qel::TransformComponent: the bone matrices of an instance (component slot 6 and the instance's transform
// field). It holds the instance's scale, the root matrix, the current and previous bone-matrix arrays, the
// bone count, a flag word and the two activation distances. When the component is animated or has two or
// more bones, each array is preceded by one extra matrix, the root matrix of the pose; Bones() and
// PreviousBones() point past it.
//
// A skeleton (parent index and bind translation per bone) may be given for the bind pose of bones that no
// animation drives; it is not owned.
//
// Main thread, except during the transform pass, when the job that rebuilds an instance's hierarchy root
// is the only writer of the instance's component.
#pragma once

#include "engine/core/container/Array.h"
#include "engine/core/math/Matrix.h"
#include "engine/core/math/Vector3.h"
#include "engine/instance/Component.h"
#include "engine/instance/ComponentPool.h"

#include <cstdint>

namespace qel {

class TransformComponent : public Component, public PooledComponent<TransformComponent> {
public:
    static constexpr uint16_t TF_COPIED = 0x1;            // current copied to previous
    static constexpr uint16_t TF_COPY_AT_READBACK = 0x2;  // copy current to previous at the next read-back
    static constexpr uint16_t TF_LOCKED = 0x4;            // the matrices are locked
    static constexpr uint16_t TF_ROOT_NOT_ANIMATED = 0x8; // the root is not animated
    static constexpr uint16_t TF_CHANGED = 0x10;          // changed in this pass
    static constexpr uint16_t TF_INITIAL = 0x20;          // cleared by the initial build

    TransformComponent() = default;

    // Made in the instance's slot 6 with the instance as owner, kept in its transform field; null for a
    // handle that does not resolve.
    static TransformComponent* Create(uint64_t handle);
    static void Remove(uint32_t instanceSlot);

    // The bone count (at least 1) and whether the pose is animated; the arrays are made again on the next
    // EnsureArrays.
    void SetLayout(uint32_t boneCount, bool animated);
    // Makes the arrays when they do not exist: every matrix identity. False when the heap has none.
    bool EnsureArrays();
    bool HasExtraRoot() const { return m_animated || m_boneCount > 1; }
    bool IsAnimatedLayout() const { return m_animated; }
    // Null until EnsureArrays.
    Matrix* Bones() { return m_current.GetCount() != 0 ? m_current.GetData() + (HasExtraRoot() ? 1 : 0) : nullptr; }
    const Matrix* Bones() const {
        return m_current.GetCount() != 0 ? m_current.GetData() + (HasExtraRoot() ? 1 : 0) : nullptr;
    }
    Matrix* PreviousBones() {
        return m_previous.GetCount() != 0 ? m_previous.GetData() + (HasExtraRoot() ? 1 : 0) : nullptr;
    }
    const Matrix* PreviousBones() const {
        return m_previous.GetCount() != 0 ? m_previous.GetData() + (HasExtraRoot() ? 1 : 0) : nullptr;
    }
    // The extra root matrix of the pose (null without one) and the matrix the root is built into.
    Matrix* PoseRoot() { return HasExtraRoot() && m_current.GetCount() != 0 ? m_current.GetData() : nullptr; }
    Matrix* RootTarget() { return HasExtraRoot() ? PoseRoot() : Bones(); }
    uint32_t GetBoneCount() const { return m_boneCount; }
    // Copies the current array to the previous one.
    void CopyCurrentToPrevious();

    // The skeleton of the bind pose (parents[i] < i, -1 for the root); not owned.
    void SetSkeleton(const int16_t* parents, const Vector3* bindTranslations) {
        m_parents = parents;
        m_bindTranslations = bindTranslations;
    }
    const int16_t* GetParents() const { return m_parents; }
    const Vector3* GetBindTranslations() const { return m_bindTranslations; }

    // Sets TF_CHANGED; without an animation component on the owner the owner's hierarchy root is queued
    // for the rebuild.
    void Invalidate();

    Vector3 m_scale{1.0f, 1.0f, 1.0f, 1.0f};
    Matrix m_root;
    uint16_t m_flags = 0;
    float m_activationDistance[2] = {12000.0f, 6000.0f};

private:
    Array<Matrix> m_current;
    Array<Matrix> m_previous;
    uint32_t m_boneCount = 1;
    bool m_animated = false;
    const int16_t* m_parents = nullptr;
    const Vector3* m_bindTranslations = nullptr;
};

} // namespace qel
