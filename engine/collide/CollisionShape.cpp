#include "engine/collide/CollisionShape.h"

#include "engine/files/resolve/ZoneSection.h"

#include <cstring>
#include <new>

namespace qel {

namespace {

void* BuildZoneCollisionShape(const void* description) {
    return BuildCollisionShape(description);
}

void DestroyZoneCollisionShape(void* shape) {
    DestroyCollisionShape(static_cast<CollisionShape*>(shape));
}

} // namespace

CollisionShape* BuildCollisionShape(const void* description) {
    if (description == nullptr) {
        return nullptr;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(description);
    uint32_t kind;
    memcpy(&kind, bytes + CollisionGeom_Kind, sizeof(kind));
    if (kind != GeomCylinder::Kind) {
        return nullptr;
    }
    float dimensions[2];
    memcpy(dimensions, bytes + CollisionGeom_Dimensions, sizeof(dimensions));
    return new (std::nothrow) GeomCylinder(dimensions[0], dimensions[1]);
}

void DestroyCollisionShape(CollisionShape* shape) {
    delete shape;
}

void InstallCollideResolveHooks() {
    ZoneSectionHooks hooks = ZoneSection::GetHooks();
    hooks.buildCollisionShape = &BuildZoneCollisionShape;
    hooks.destroyCollisionShape = &DestroyZoneCollisionShape;
    ZoneSection::SetHooks(hooks);
}

} // namespace qel
