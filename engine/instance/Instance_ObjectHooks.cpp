// Destruction's connections to the object library: the object library's pooled components are destroyed
// at their places in the destruction order, the object reference taken at birth is deleted and its zone
// released, and the zone manager hears when the removal queues are empty. Installed once at start-up (and
// by tests that destroy born instances through the queues).
#include "engine/instance/DrawableComponent.h"
#include "engine/instance/Instance.h"
#include "engine/object/ControllerComponent.h"
#include "engine/object/DamageComponent.h"
#include "engine/object/DynamicHairComponent.h"
#include "engine/object/FlammableComponent.h"
#include "engine/object/FluidVolumeComponent.h"
#include "engine/object/HealthComponent.h"
#include "engine/object/MarkupComponent.h"
#include "engine/object/MaterialSwapComponent.h"
#include "engine/object/NamedValueComponent.h"
#include "engine/object/ObjectZone.h"
#include "engine/object/ObjectZoneManager.h"
#include "engine/object/SpawnComponent.h"

namespace {

template <class T> void RemovePooledComponent(Instance* instance) {
    T::Remove(uint32_t(instance->GetHandle()));
}

// The components before the transform component that belong to the object library.
void RemoveObjectComponentsBeforeTransform(Instance* instance) {
    RemovePooledComponent<qel::DrawableComponent>(instance);
    RemovePooledComponent<qel::MarkupComponent>(instance);
}

// Between the transform and the object component, in the destruction order.
void RemoveObjectComponentsAfterTransform(Instance* instance) {
    RemovePooledComponent<qel::FlammableComponent>(instance);
    RemovePooledComponent<qel::SpawnComponent>(instance);
    RemovePooledComponent<qel::ControllerComponent>(instance);
    RemovePooledComponent<qel::HealthComponent>(instance);
    RemovePooledComponent<qel::DamageComponent>(instance);
    RemovePooledComponent<qel::NamedValueComponent>(instance);
    RemovePooledComponent<MaterialSwapComponent>(instance);
    RemovePooledComponent<DynamicHairComponent>(instance);
}

void RemoveObjectComponentsAfterObject(Instance* instance) {
    RemovePooledComponent<qel::FluidVolumeComponent>(instance);
}

// The reference goes first; its zone id says which request to give back.
void ReleaseObjectZone(qel::ObjectZoneRef* reference) {
    const uint32_t zoneId = reference->GetZoneId();
    delete reference;
    if (zoneId != 0) {
        qel::ObjectZoneManager::Get()->ReleaseZone(zoneId, false, nullptr);
    }
}

void ObjectRemovalsComplete() {
    qel::ObjectZoneManager::Get()->OnInstanceRemovalsComplete();
}

} // namespace

void Instance::InstallObjectLibraryHooks() {
    AddRemovalStep(RemovalStep::ComponentsBeforeTransform, &RemoveObjectComponentsBeforeTransform);
    AddRemovalStep(RemovalStep::ComponentsAfterTransform, &RemoveObjectComponentsAfterTransform);
    AddRemovalStep(RemovalStep::ComponentsAfterObject, &RemoveObjectComponentsAfterObject);
    SetZoneRelease(&ReleaseObjectZone);
    SetRemovalsCompleteCallback(&ObjectRemovalsComplete);
}
