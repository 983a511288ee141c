// qel::FluidVolumeComponent: a volume of fluid (water and the like) that an instance carries. Least form: the
// pooled component with its create and remove functions (removing from an instance without one does nothing);
// the volume's data, rendering and update arrive with the fluid volumes. Main thread only.
#pragma once

#include "engine/instance/Component.h"
#include "engine/instance/ComponentPool.h"

namespace qel {

class FluidVolumeComponent : public Component, public PooledComponent<FluidVolumeComponent> {
public:
    FluidVolumeComponent() = default;
};

} // namespace qel
