#include "engine/scene/SceneEntity.h"

namespace qel {

void SceneEntity::Update(const SceneEntityUpdate& update) {
    if ((update.flags & SceneEntityUpdate::Visibility) != 0) {
        m_visible = update.visible != 0;
    }
    if ((update.flags & SceneEntityUpdate::Transform) != 0) {
        m_previousWorld = m_world;
        m_world = update.world;
    }
    ++m_updateCount;
}

} // namespace qel
