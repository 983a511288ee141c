// qel::BaseInstanceAnchor and qel::BaseInstanceBoneAnchor: anchors of an instance, or of one bone of an
// instance, named by the instance's unique ID and resolved on every call. Once the instance is gone they
// answer the origin, zero angles and unit 0, and attach nothing.
//
// A bone anchor reads bone `bone` of the instance's current bone matrices: position is that matrix's
// translation row as it stands, rotation its XYZ Euler angles. When the instance has no current bone
// matrices, or the bone is not below their count, it answers as for a gone instance (nothing past the
// array is read).
//
// Attaching needs current bone matrices on both instances: AttachInstanceInPlace keeps the attached
// instance's current placement relative to the anchored bone (bone 0 for the instance anchor),
// AttachInstance snaps it onto that bone. Main thread only.
#pragma once

#include "engine/instance/IAnchor.h"

namespace qel {

class BaseInstanceAnchor : public IAnchor {
public:
    explicit BaseInstanceAnchor(uint64_t uniqueId) : m_uniqueId(uniqueId) {}

    IAnchor* Clone() const override;
    Vector3 GetPosition() const override;
    Vector3 GetRotation() const override;
    int32_t GetStreamUnitId() const override;
    void AttachInstanceInPlace(Instance* instance) override;
    void AttachInstance(Instance* instance) override;

    uint64_t GetUniqueId() const { return m_uniqueId; }

private:
    uint64_t m_uniqueId;
};

class BaseInstanceBoneAnchor : public IAnchor {
public:
    BaseInstanceBoneAnchor(uint64_t uniqueId, int32_t bone) : m_uniqueId(uniqueId), m_bone(bone) {}

    IAnchor* Clone() const override;
    Vector3 GetPosition() const override;
    Vector3 GetRotation() const override;
    int32_t GetStreamUnitId() const override;
    void AttachInstanceInPlace(Instance* instance) override;
    void AttachInstance(Instance* instance) override;

    uint64_t GetUniqueId() const { return m_uniqueId; }
    int32_t GetBone() const { return m_bone; }

private:
    uint64_t m_uniqueId;
    int32_t m_bone;
};

} // namespace qel
