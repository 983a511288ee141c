// qel::DamageComponent: the damage record of an instance: what it deals when it hits. Least form: the pooled
// component with its create and remove functions; its damage data and behaviour arrive with the gameplay
// components.
// Main thread only.
#pragma once

#include "engine/instance/Component.h"
#include "engine/instance/ComponentPool.h"

namespace qel {

class DamageComponent : public Component, public PooledComponent<DamageComponent> {
public:
    DamageComponent() = default;
};

} // namespace qel
