// The owner questions of qel::Component. They read the instance passes' frame inputs, so they live with
// the instance library rather than with the instance table.
#include "engine/instance/Component.h"

#include "engine/instance/Instance.h"

namespace qel {

bool Component::IsOwnerPlayerInPlay() const {
    const int32_t state = Instance::GetFrameInputs().gameState;
    return (state == GameState_InPlayA || state == GameState_InPlayB) && m_owner != nullptr &&
           (m_owner->m_flags & Instance::IF_PLAYER) != 0;
}

bool Component::IsOwnerActive() const {
    return m_owner != nullptr && m_owner->CountsAsActive();
}

} // namespace qel
