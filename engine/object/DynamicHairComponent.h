// DynamicHairComponent: the simulated hair of an instance. Least form: the pooled component with its
// pending relocation (the world offset the hair simulation still has to apply, and the flag that says one
// is pending), its create and remove functions and RelocateAll; the simulation arrives with the hair.
// Main thread only.
#pragma once

#include "engine/core/math/Vector3.h"
#include "engine/instance/Component.h"
#include "engine/instance/ComponentPool.h"

class DynamicHairComponent : public qel::Component, public qel::PooledComponent<DynamicHairComponent> {
public:
    DynamicHairComponent() = default;

    // Hands every live hair component the world offset to apply: stored as its pending relocation, with
    // the pending flag set. An offset that arrives while one is still pending is added to it, so that two
    // relocations before the simulation runs move the hair by both.
    static void RelocateAll(const qel::Vector3& offset);

    const qel::Vector3& GetPendingRelocation() const { return m_pendingRelocation; }
    bool IsRelocationPending() const { return m_relocationPending; }

private:
    qel::Vector3 m_pendingRelocation;
    bool m_relocationPending = false;
};
