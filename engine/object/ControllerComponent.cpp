#include "engine/object/ControllerComponent.h"

#include "engine/object/ControllerScheduler.h"

namespace qel {

void ControllerComponent::Remove(uint32_t instanceSlot) {
    ControllerScheduler::ResetIterator();
    PooledComponent::Remove(instanceSlot);
}

} // namespace qel
