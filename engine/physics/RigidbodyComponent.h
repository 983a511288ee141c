// qel::RigidbodyComponent: the rigid body of an instance, pooled, in a dynamic component slot. Least form:
// the component made from the object's "physical" data (kept as its design data) and destroyed by handle,
// with the moved flag that the transform update reads; the body itself arrives with the multibody world.
// Main thread only.
#pragma once

#include "engine/instance/Component.h"
#include "engine/instance/ComponentPool.h"

#include <cstdint>

namespace qel {

class RigidbodyComponent : public Component, public PooledComponent<RigidbodyComponent> {
public:
    static constexpr uint8_t Flag_Moved = 0x01;

    RigidbodyComponent() = default;

    const void* GetDesignData() const { return m_design; }
    uint8_t GetFlags() const { return m_flags; }

private:
    friend RigidbodyComponent* CreateRigidbodyComponent(uint64_t handle, const void* physicalData);
    const void* m_design = nullptr;
    uint8_t m_flags = 0;
};

// Made in the instance of the handle with the physical data and the instance as owner; null for a handle
// of serial 0 or when the pool has no room.
RigidbodyComponent* CreateRigidbodyComponent(uint64_t handle, const void* physicalData);
// Takes the component of the instance of the handle out of its slot and back to the pool; nothing when the
// handle is not live or the instance has none.
void DestroyRigidbodyComponent(uint64_t handle);

} // namespace qel
