// MaterialSwapComponent: swaps the materials of its instance's model. Least form: the pooled component with
// its create and remove functions; the swaps and their per-frame update arrive with the material-swap
// components.
// Main thread only.
#pragma once

#include "engine/instance/Component.h"
#include "engine/instance/ComponentPool.h"

class MaterialSwapComponent : public qel::Component, public qel::PooledComponent<MaterialSwapComponent> {
public:
    MaterialSwapComponent() = default;
};
