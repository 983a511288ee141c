#include "engine/object/ObjectZoneTable.h"

#include "engine/core/container/HashMap.h"
#include "engine/object/ObjectZone.h"

namespace qel {

namespace {

void DestroyTableZone(ObjectZone* zone) {
    ObjectZoneSharedData* shared = zone->GetSharedData();
    if (shared != nullptr) {
        shared->ClearZoneRecord();
    }
    delete zone;
    delete shared;
}

// The zones still filed go with the table at exit.
struct ObjectZoneTableMap {
    HashMap<uint32_t, ObjectZone*> map;
    ~ObjectZoneTableMap() {
        for (auto it = map.Begin(); !it.IsEnd(); ++it) {
            DestroyTableZone(it->value);
        }
    }
};

HashMap<uint32_t, ObjectZone*>& ZoneTableMap() {
    static ObjectZoneTableMap zones;
    return zones.map;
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
