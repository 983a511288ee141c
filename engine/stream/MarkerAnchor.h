// qel::MarkerAnchor: an inert anchor. It keeps one 64-bit value (copied by Clone, otherwise not read), always
// answers the origin, zero angles and unit 0, and its attach operations do nothing. Main thread only.
#pragma once

#include "engine/instance/IAnchor.h"

namespace qel {

class MarkerAnchor : public IAnchor {
public:
    explicit MarkerAnchor(uint64_t value) : m_value(value) {}

    IAnchor* Clone() const override { return new MarkerAnchor(m_value); }
    Vector3 GetPosition() const override { return Vector3{}; }
    Vector3 GetRotation() const override { return Vector3{}; }
    int32_t GetStreamUnitId() const override { return 0; }
    void AttachInstanceInPlace(Instance* instance) override { (void)instance; }
    void AttachInstance(Instance* instance) override { (void)instance; }

    uint64_t GetValue() const { return m_value; }

private:
    uint64_t m_value;
};

} // namespace qel
