// qel::MarkupComponent: the traversal markup of an instance, in the fixed component slot 16. Least form: the
// pooled component with its create and remove functions; the markup entries and their registration arrive
// with the markup components.
// Main thread only.
#pragma once

#include "engine/instance/Component.h"
#include "engine/instance/ComponentPool.h"

namespace qel {

class MarkupComponent : public Component, public PooledComponent<MarkupComponent> {
public:
    MarkupComponent() = default;
};

} // namespace qel
