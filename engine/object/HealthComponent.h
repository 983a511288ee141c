// qel::HealthComponent: the health of an instance: its hit points, stages and damage handling. Least form:
// the pooled component with its create and remove functions; health and damage processing arrive with the
// gameplay components.
// Main thread only.
#pragma once

#include "engine/instance/Component.h"
#include "engine/instance/ComponentPool.h"

namespace qel {

class HealthComponent : public Component, public PooledComponent<HealthComponent> {
public:
    HealthComponent() = default;
};

} // namespace qel
