// qel::ControllerComponent: holds the controller (qel::Controller) that drives its instance, with the
// controller kind word: -1 until a controller is installed, 0 for an active controller. Least form: the
// pooled component with the held controller, its kind and its create and remove functions; creating the
// controllers and updating them arrive with the controllers. The controller is not owned here yet.
// Main thread only.
#pragma once

#include "engine/instance/Component.h"
#include "engine/instance/ComponentPool.h"

#include <cstdint>

namespace qel {

class Controller;

class ControllerComponent : public Component, public PooledComponent<ControllerComponent> {
public:
    static constexpr int32_t Kind_None = -1;
    static constexpr int32_t Kind_Active = 0;

    ControllerComponent() = default;

    // Resets the controller scheduler's pool iterator first (its walk may stand on this component's
    // block), then removes the component as every pooled type does.
    static void Remove(uint32_t instanceSlot);

    int32_t GetControllerKind() const { return m_controllerKind; }
    Controller* GetController() const { return m_controller; }
    void SetController(Controller* controller, int32_t kind) {
        m_controller = controller;
        m_controllerKind = kind;
    }

private:
    int32_t m_controllerKind = Kind_None;
    Controller* m_controller = nullptr;
};

} // namespace qel
