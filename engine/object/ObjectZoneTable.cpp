#include "engine/object/ObjectZoneTable.h"

#include "engine/core/container/HashMap.h"
#include "engine/object/ObjectZone.h"

namespace qel {

namespace {

HashMap<uint32_t, ObjectZone*>& ZoneTableMap() {
    static HashMap<uint32_t, ObjectZone*> zones;
    return zones;
}

void DestroyTableZone(ObjectZone* zone) {
    ObjectZoneSharedData* shared = zone->GetSharedData();
    if (shared != nullptr) {
        shared->ClearZoneRecord();
    }
    delete zone;
    delete shared;
}

} // namespace

void ActivateObjectZone(const uint8_t* zoneRecord) {
    if (zoneRecord == nullptr) {
        return;
    }
    ObjectZoneSharedData* shared = new ObjectZoneSharedData(zoneRecord);
    ObjectZone* zone = new ObjectZone(shared);
    ObjectZone** slot = ZoneTableMap().FindOrAdd(shared->GetZoneId());
    if (slot == nullptr) {
        DestroyTableZone(zone);
        return;
    }
    if (*slot != nullptr) {
        DestroyTableZone(*slot);
    }
    *slot = zone;
}

void DeactivateObjectZone(uint32_t zoneId) {
    auto it = ZoneTableMap().Find(zoneId);
    if (it.IsEnd()) {
        return;
    }
    DestroyTableZone(it->value);
    ZoneTableMap().Erase(it);
}

ObjectZone* FindObjectZone(uint32_t zoneId) {
    auto it = ZoneTableMap().Find(zoneId);
    return it.IsEnd() ? nullptr : it->value;
}

uint32_t GetObjectZoneCount() {
    return uint32_t(ZoneTableMap().GetCount());
}

} // namespace qel
