// qel::ModelMarkerAnchor: the anchor of a model marker (an attachment point of the model) of an instance
// named by its unique ID. Position and rotation are those of the marker's world matrix (the origin and zero
// angles when the instance is gone or the marker unknown); the unit id is the instance's stream unit, -1 when
// the instance is gone. AttachInstance attaches an instance at the marker; AttachInstanceInPlace does
// nothing. Main thread only.
#pragma once

#include "engine/instance/IAnchor.h"

namespace qel {

class ModelMarkerAnchor : public IAnchor {
public:
    ModelMarkerAnchor(uint64_t uniqueId, int32_t markerId) : m_uniqueId(uniqueId), m_markerId(markerId) {}

    IAnchor* Clone() const override;
    Vector3 GetPosition() const override;
    Vector3 GetRotation() const override;
    int32_t GetStreamUnitId() const override;
    void AttachInstanceInPlace(Instance* instance) override;
    void AttachInstance(Instance* instance) override;

    uint64_t GetUniqueId() const { return m_uniqueId; }
    int32_t GetMarkerId() const { return m_markerId; }

private:
    uint64_t m_uniqueId;
    int32_t m_markerId;
};

} // namespace qel
