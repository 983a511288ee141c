#include "engine/object/ObjectZoneManager.h"

#include "engine/core/container/Array.h"
#include "engine/core/container/HashMap.h"
#include "engine/files/resolve/ObjectSection.h"
#include "engine/files/resolve/ResolveEntry.h"
#include "engine/files/resolve/ZoneSection.h"
#include "engine/object/ObjectList.h"
#include "engine/object/ObjectZone.h"
#include "engine/object/ObjectZoneTable.h"

namespace qel {

namespace {

struct ZoneRequestEntry {
    uint32_t loads = 0;
    Array<IObjectZoneLoadCallback*> waiting;
};

// The request entries; they go with the table at exit.
struct ZoneRequestTable {
    HashMap<uint32_t, ZoneRequestEntry*> map;
    ~ZoneRequestTable() {
        for (auto it = map.Begin(); !it.IsEnd(); ++it) {
            delete it->value;
        }
    }
};

HashMap<uint32_t, ZoneRequestEntry*>& ZoneRequests() {
    static ZoneRequestTable requests;
    return requests.map;
}

ZoneRequestEntry* FindOrAddZoneRequest(uint32_t zoneId) {
    ZoneRequestEntry** slot = ZoneRequests().FindOrAdd(zoneId);
    if (slot == nullptr) {
        return nullptr;
    }
    if (*slot == nullptr) {
        *slot = new ZoneRequestEntry();
    }
    return *slot;
}

void SetUpObjectRecord(ObjectRecord* record) {
    ObjectList::SetObjectName(record);
    ObjectList::BindNamedSlot(record);
}

void UnregisterObjectRecord(ObjectRecord* record) {
    ObjectList::ClearNamedObjectSlot(record);
}

void TakeObjectRecordData(ObjectRecord* record) {
    if (ObjectManager* manager = ObjectManager::Get()) {
        manager->TakeObjectData(record);
    }
}

void ReleaseObjectRecordData(ObjectRecord* record) {
    if (ObjectManager* manager = ObjectManager::Get()) {
        manager->ReleaseObjectData(record);
    }
}

void ZoneFileLoaded(uint32_t zoneId) {
    ObjectZoneManager::OnZoneLoaded(zoneId, 0);
}

} // namespace

void ObjectZoneManager::OnZoneLoaded(uint32_t zoneId, uint32_t) {
    if (ObjectZone* zone = FindObjectZone(zoneId); zone != nullptr && zone->GetSharedData() != nullptr) {
        zone->GetSharedData()->SetLoaded(true);
    }
    ZoneRequestEntry* request = FindOrAddZoneRequest(zoneId);
    if (request == nullptr) {
        return;
    }
    ++request->loads;
    // Callbacks may add new waiters: serve the ones present now.
    Array<IObjectZoneLoadCallback*> waiting =
        static_cast<Array<IObjectZoneLoadCallback*>&&>(request->waiting);
    request->waiting = Array<IObjectZoneLoadCallback*>();
    for (IObjectZoneLoadCallback* callback : waiting) {
        callback->OnObjectZoneLoaded(zoneId);
    }
}

void ObjectZoneManager::AddCallback(uint32_t zoneId, IObjectZoneLoadCallback* callback) {
    if (ZoneRequestEntry* request = FindOrAddZoneRequest(zoneId); request != nullptr && callback != nullptr) {
        request->waiting.PushBack(callback);
    }
}

void ObjectZoneManager::RemoveCallback(uint32_t zoneId, IObjectZoneLoadCallback* callback) {
    auto it = ZoneRequests().Find(zoneId);
    if (it.IsEnd()) {
        return;
    }
    Array<IObjectZoneLoadCallback*>& waiting = it->value->waiting;
    for (IObjectZoneLoadCallback*& slot : waiting) {
        if (slot == callback) {
            waiting.EraseRange(&slot, &slot + 1);
            return;
        }
    }
}

uint32_t ObjectZoneManager::GetLoadCount(uint32_t zoneId) {
    auto it = ZoneRequests().Find(zoneId);
    return it.IsEnd() ? 0 : it->value->loads;
}

bool ObjectZoneManager::IsLoaded(uint32_t zoneId) {
    ObjectZone* zone = FindObjectZone(zoneId);
    return zone != nullptr && zone->GetSharedData() != nullptr && zone->GetSharedData()->IsLoaded();
}

void ObjectZoneManager::Reset() {
    for (auto it = ZoneRequests().Begin(); !it.IsEnd(); ++it) {
        delete it->value;
    }
    ZoneRequests().Clear();
}

void InstallObjectResolveHooks() {
    ObjectSectionHooks objects;
    objects.create = &ObjectList::AddRecord;
    objects.find = &ObjectList::FindRecord;
    objects.remove = &ObjectList::RemoveRecord;
    objects.setUp = &SetUpObjectRecord;
    objects.unregister = &UnregisterObjectRecord;
    objects.takeObjectData = &TakeObjectRecordData;
    objects.releaseObjectData = &ReleaseObjectRecordData;
    ObjectSection::SetHooks(objects);

    ZoneSectionHooks zones = ZoneSection::GetHooks();
    zones.activateObjectZone = &ActivateObjectZone;
    zones.deactivateObjectZone = &DeactivateObjectZone;
    ZoneSection::SetHooks(zones);

    ResolveCompletionHooks completion = GetResolveCompletionHooks();
    completion.zoneLoaded = &ZoneFileLoaded;
    SetResolveCompletionHooks(completion);
}

} // namespace qel
