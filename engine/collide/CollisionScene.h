// qel::CollisionScene: the instances the collision scene holds and how each is held. Least form: the scene
// keeps one registration per instance handle (a rigid body with its shape data and the two values of its
// destructible data, or a static or kinematic body with its shape data or none); the queries, jobs and
// contacts arrive with the collision subsystem. Adding an instance that is held already replaces its
// registration. Main thread only.
#pragma once

#include <cstdint>
#include <unordered_map>

namespace qel {

class CollisionScene {
public:
    enum class BodyKind : uint8_t { None, StaticOrKinematic, RigidBody };
    struct Registration {
        BodyKind kind = BodyKind::None;
        const void* shape = nullptr;
        // The destructible data's bones that never break off (count and list), rigid bodies only.
        uint32_t fixedBoneCount = 0;
        const int32_t* fixedBones = nullptr;
    };

    static CollisionScene& Get();

    // Takes the instance out of the scene; nothing when it is not held.
    void Remove(uint64_t handle);
    void AddRigidBody(uint64_t handle, const void* shape, uint32_t fixedBoneCount, const int32_t* fixedBones);
    void AddStaticOrKinematic(uint64_t handle, const void* shape);
    // The instance's registration; kind None when the scene does not hold it.
    Registration Find(uint64_t handle) const;
    uint32_t GetCount() const { return uint32_t(m_bodies.size()); }
    // Level unload and tests: nothing held.
    void Clear() { m_bodies.clear(); }

private:
    std::unordered_map<uint64_t, Registration> m_bodies;
};

} // namespace qel
