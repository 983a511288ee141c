// qel::FlammableComponent: makes an instance burnable; its fire behaviour lives in the fire state object it
// owns. Least form: the pooled component with its fire state (the entries whose stored positions the world
// relocation shifts), its create and remove functions and RelocateAll; fire transitions, replication and
// events arrive with the gameplay components. Main thread only.
#pragma once

#include "engine/core/container/Array.h"
#include "engine/core/math/Vector3.h"
#include "engine/instance/Component.h"
#include "engine/instance/ComponentPool.h"

// FireState: the fire state object of a flammable component. Least form: its entries, each with four
// stored world positions.
struct FireState {
    struct Entry {
        qel::Vector3 positions[4];
    };
    qel::Array<Entry> entries;

    // Adds the offset's x, y and z to the four positions of every entry.
    void Relocate(const qel::Vector3& offset);
};

namespace qel {

class FlammableComponent : public Component, public PooledComponent<FlammableComponent> {
public:
    FlammableComponent() = default;

    // Shifts every live flammable component's fire state by the world offset (x, y, z; the fourth value is
    // ignored). Components that are allocated but not yet live are not touched.
    static void RelocateAll(const Vector3& offset);

    FireState& GetFireState() { return m_fireState; }

private:
    FireState m_fireState;
};

} // namespace qel
