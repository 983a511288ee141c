#include "engine/collide/CollisionScene.h"

namespace qel {

CollisionScene& CollisionScene::Get() {
    static CollisionScene scene;
    return scene;
}

void CollisionScene::Remove(uint64_t handle) {
    m_bodies.erase(handle);
}

void CollisionScene::AddRigidBody(uint64_t handle, const void* shape, uint32_t fixedBoneCount,
                                  const int32_t* fixedBones) {
    m_bodies[handle] = Registration{BodyKind::RigidBody, shape, fixedBoneCount, fixedBones};
}

void CollisionScene::AddStaticOrKinematic(uint64_t handle, const void* shape) {
    m_bodies[handle] = Registration{BodyKind::StaticOrKinematic, shape, 0, nullptr};
}

CollisionScene::Registration CollisionScene::Find(uint64_t handle) const {
    const auto it = m_bodies.find(handle);
    return it != m_bodies.end() ? it->second : Registration{};
}

} // namespace qel
