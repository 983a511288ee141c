// PortableComponent: makes an instance something a character can pick up and carry. Least form: the pooled
// component with its create and remove functions; carrying, its messages and its frame update arrive with
// the gameplay components. Main thread only.
#pragma once

#include "engine/instance/Component.h"
#include "engine/instance/ComponentPool.h"

class PortableComponent : public qel::Component, public qel::PooledComponent<PortableComponent> {
public:
    PortableComponent() = default;
};
