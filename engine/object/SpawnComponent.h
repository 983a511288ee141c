// qel::SpawnComponent: spawns further instances on behalf of its instance. Least form: the pooled component
// with its create and remove functions; the spawning behaviour arrives with the spawn components.
// Main thread only.
#pragma once

#include "engine/instance/Component.h"
#include "engine/instance/ComponentPool.h"

namespace qel {

class SpawnComponent : public Component, public PooledComponent<SpawnComponent> {
public:
    SpawnComponent() = default;
};

} // namespace qel
