// Collision shapes built from the collision-geometry descriptions of zone records, and BuildCollisionShape,
// which the zone section calls for each "collisiongeom" block entry. The zone that asked owns the shape and
// destroys it through DestroyCollisionShape.
//
// Description layout read here (the zone section's collision target): +20 u32 geometry kind, +64 and +68
// the two float dimensions (radius and height of a cylinder). Kind 2 builds a GeomCylinder; other kinds
// (kind 3, meshes, included: mesh collision data are not built yet) give null.
//
// Shapes are plain data after construction and may be read from any thread; building and destroying
// happen on the main thread.
#pragma once

#include <cstdint>

namespace qel {

class CollisionShape {
public:
    virtual ~CollisionShape() = default;
    virtual uint32_t GetKind() const = 0;
};

class GeomCylinder : public CollisionShape {
public:
    static constexpr uint32_t Kind = 2;
    GeomCylinder(float radius, float height) : m_radius(radius), m_height(height) {}
    uint32_t GetKind() const override { return Kind; }
    float GetRadius() const { return m_radius; }
    float GetHeight() const { return m_height; }

private:
    float m_radius;
    float m_height;
};

constexpr uint32_t CollisionGeom_Kind = 20;
constexpr uint32_t CollisionGeom_Dimensions = 64;

CollisionShape* BuildCollisionShape(const void* description);
void DestroyCollisionShape(CollisionShape* shape);

// Connects the zone section's collision-geometry fix-up to BuildCollisionShape (start-up).
void InstallCollideResolveHooks();

} // namespace qel
