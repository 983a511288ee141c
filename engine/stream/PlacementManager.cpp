#include "engine/stream/PlacementManager.h"

#include "engine/core/LogChannel.h"
#include "engine/core/PlatformLog.h"
#include "engine/core/math/Euler.h"
#include "engine/core/math/Matrix.h"
#include "engine/core/net/NetObject.h"
#include "engine/instance/Instance.h"
#include "engine/instance/InstanceBirthParams.h"
#include "engine/instance/InstanceServices.h"
#include "engine/instance/TransformComponent.h"
#include "engine/object/HashTypeName.h"
#include "engine/object/InstanceRef.h"
#include "engine/object/ObjectZone.h"
#include "engine/object/ObjectZoneManager.h"
#include "engine/stream/StreamLayerClock.h"
#include "engine/stream/StreamLayerComponent.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace qel {

namespace {

template <class T> T PlacementRead(const uint8_t* data, uint32_t offset) {
    T value;
    std::memcpy(&value, data + offset, sizeof(T));
    return value;
}

const uint8_t* PlacementDescriptorOf(const uint8_t* record) {
    return record != nullptr ? PlacementRead<const uint8_t*>(record, ZoneComponentRecord_Descriptor)
                             : nullptr;
}

ObjectInstanceBirthParams* AsObjectParams(InstanceBirthParams* params) {
    return params != nullptr && params->GetKind() == InstanceBirthParams::KIND_OBJECT
               ? static_cast<ObjectInstanceBirthParams*>(params)
               : nullptr;
}

uint32_t PlacementParamsUnit(const InstanceBirthParams* params) {
    return params != nullptr ? uint32_t(params->ownUnitId) & 0xFFFF : 0;
}

// Whether the born instance itself gives its owner's hold back once it is initialised (see the birth).
bool BirthReleasesOwnerHold(InstanceBirthParams* params) {
    const ObjectInstanceBirthParams* object = AsObjectParams(params);
    return object != nullptr && object->overrideRecord != nullptr &&
           object->overrideRecord[InstanceDesignData::OverrideResident] == 0 &&
           (object->birthFlags & (InstanceBirthParams::BF_NO_HOLD | InstanceBirthParams::BF_NO_HOLD_2)) == 0;
}

// The placement children of an instance's content go through the queue.
bool PlacementQueueChild(Instance* source, const uint8_t* record, int32_t unit, int32_t ownUnit,
                         const Vector3& scale, bool initialiseAtOnce);
void PlacementQueueBirth(const InstanceBirthParams& params) {
    PlacementManager::Get().QueueBirthParams(params, nullptr);
}
void PlacementZoneReady(uint32_t zoneId) {
    PlacementManager::Get().OnZoneLoaded(zoneId);
}
void PlacementZoneUnloaded(uint32_t zoneId) {
    PlacementManager::Get().OnZoneUnloaded(zoneId);
}

bool g_placementChildHolds = false;

bool PlacementQueueChild(Instance* source, const uint8_t* record, int32_t unit, int32_t ownUnit,
                         const Vector3& scale, bool initialiseAtOnce) {
    if (source == nullptr || record == nullptr) {
        return false;
    }
    uint64_t placementId = 0;
    Instance::CombineUniqueID(&placementId, source, PlacementRead<uint64_t>(record, ZoneComponentRecord_Key));
    const ObjectZone* zone = source->m_objectRef != nullptr
                                 ? static_cast<const ObjectZone*>(source->m_objectRef)
                                 : source->GetObjectZone();
    const ZoneComponentList* list = zone != nullptr ? zone->FindComponentData(TypeName_objectref) : nullptr;
    g_placementChildHolds = true;
    const bool kept = PlacementManager::Get().QueueObjectPlacement(placementId, list, record, unit, ownUnit,
                                                                   source, scale, initialiseAtOnce);
    g_placementChildHolds = false;
    return kept;
}

} // namespace

PlacementManager::QueuedPlacementInfo::~QueuedPlacementInfo() {
    if ((flags & Info_ZoneCounted) != 0) {
        flags &= ~Info_ZoneCounted;
        PlacementManager::Get().ReleaseZoneFor(zoneId, this);
    }
    delete params;
}

PlacementManager& PlacementManager::Get() {
    static PlacementManager manager;
    return manager;
}

PlacementManager* GetPlacementManager() {
    return &PlacementManager::Get();
}

void InstallPlacementManager() {
    ObjectZoneManager::PlacementHooks hooks;
    hooks.zoneReady = &PlacementZoneReady;
    hooks.zoneUnloaded = &PlacementZoneUnloaded;
    ObjectZoneManager::Get()->SetPlacementHooks(hooks);
    InstanceBirthServices services = GetInstanceBirthServices();
    services.queuePlacementChild = &PlacementQueueChild;
    services.queuePlacementBirth = &PlacementQueueBirth;
    SetInstanceBirthServices(services);
    // Placement children of an unloaded stream layer that are still queued are cancelled here.
    InstanceServiceHooks instanceHooks = GetInstanceServiceHooks();
    instanceHooks.cancelPlacement = [](uint64_t uniqueId) { return PlacementManager::Get().RemovePlacement(uniqueId); };
    SetInstanceServiceHooks(instanceHooks);
}

// ---- queueing ----------------------------------------------------------------------------------------

bool PlacementManager::QueueObjectPlacement(PlacementHashKey placementId, const ZoneComponentList* sourceList,
                                            const uint8_t* placementRecord, int32_t unitId,
                                            int32_t extraValue, Instance* owner, const Vector3& scale,
                                            bool allowBirth) {
    auto* info = new QueuedPlacementInfo;
    info->placementId = placementId;
    info->params = BuildBirthParams(placementId, owner, placementRecord, unitId, extraValue, scale);
    info->placementRecord = placementRecord;
    info->sourceList = sourceList;
    info->ownerHandle = owner != nullptr ? owner->GetHandle() : 0;
    info->flags = Info_ObjectPlacement | (g_placementChildHolds && owner != nullptr ? Info_HoldsOwner : 0);
    const uint8_t* descriptor = PlacementDescriptorOf(placementRecord);
    info->zoneId =
        descriptor != nullptr ? PlacementRead<uint32_t>(descriptor, ObjectRefDescriptor_ZoneId) : 0;
    return Process(info, allowBirth);
}

bool PlacementManager::QueueBirthParams(const InstanceBirthParams& params, PlacementHashKey* outId) {
    auto* info = new QueuedPlacementInfo;
    info->params = params.Clone();
    return QueuePrepared(info, outId);
}

bool PlacementManager::QueueObjectBirthParams(const InstanceBirthParams& params, PlacementHashKey* outId) {
    auto* info = new QueuedPlacementInfo;
    info->params = params.Clone();
    info->flags = Info_ObjectPlacement;
    return QueuePrepared(info, outId);
}

bool PlacementManager::QueuePrepared(QueuedPlacementInfo* info, PlacementHashKey* outId) {
    InstanceBirthParams* params = info->params;
    if (params == nullptr) {
        delete info;
        return false;
    }
    uint64_t id = 0;
    if ((params->birthFlags & InstanceBirthParams::BF_UNIQUE_ID) != 0) {
        id = params->uniqueId;
    } else {
        params->GetUniqueID(&id);
        params->SetUniqueID(id);
    }
    info->placementId = id;
    info->flags &= Info_ObjectPlacement;
    info->ownerHandle = 0;
    info->sourceList = nullptr;
    info->placementRecord = nullptr;
    const ObjectInstanceBirthParams* object = AsObjectParams(params);
    info->zoneId = (info->flags & Info_ObjectPlacement) != 0 && object != nullptr ? object->objectId : 0;
    if (!Process(info, false)) {
        return false; // Process deleted it
    }
    if (outId != nullptr) {
        *outId = id;
    }
    return true;
}

bool PlacementManager::QueueSavedObject(const uint8_t* savedRecord, uint32_t unitId) {
    if (savedRecord == nullptr) {
        return false;
    }
    ObjectInstanceBirthParams params(PlacementRead<uint32_t>(savedRecord, 0), int32_t(unitId));
    params.ownUnitId = PlacementRead<int32_t>(savedRecord, 4);
    return QueueObjectBirthParams(params, nullptr);
}

// ---- routing -----------------------------------------------------------------------------------------

bool PlacementManager::IsNetworkObject(const QueuedPlacementInfo* info) const {
    const uint8_t* descriptor = PlacementDescriptorOf(info->placementRecord);
    if (descriptor != nullptr && descriptor[PlacementDescriptor_Network] != 0) {
        return true;
    }
    const ObjectZone* zone =
        info->zoneId != 0 ? ObjectZoneManager::Get()->FindLoadedZone(info->zoneId) : nullptr;
    const uint32_t* flags = zone != nullptr ? ObjectZone::GetObjectFlags(zone) : nullptr;
    // Bit 0 of the object flags' fifth byte.
    return flags != nullptr && zone->GetObjectData() != nullptr &&
           (zone->GetObjectData()[ObjectData_ExtraFlags] & 0x1) != 0;
}

bool PlacementManager::JudgeBlocked(QueuedPlacementInfo* info) {
    const uint8_t* descriptor = PlacementDescriptorOf(info->placementRecord);
    bool blocked = (info->birthFlags & Birth_Blocked) != 0;
    if (!blocked && !PassesProgressionGate(info->placementId, info->placementRecord, info->zoneId)) {
        blocked = true;
    }
    if (!blocked && descriptor != nullptr && descriptor[PlacementDescriptor_Blocked] != 0) {
        blocked = true;
    }
    if (blocked) {
        info->birthFlags |= Birth_Blocked | Birth_Blocked2;
    } else {
        info->birthFlags &= uint8_t(~(Birth_Blocked | Birth_Blocked2));
    }
    return blocked;
}

bool PlacementManager::Process(QueuedPlacementInfo* info, bool allowBirth) {
    for (;;) {
        switch (info->GetState()) {
        case 0:
            if (info->params == nullptr || (info->flags & Info_ObjectPlacement) == 0) {
                info->SetState(3);
                break;
            }
            if (info->zoneId == 0) {
                TellOwner(info, true);
                delete info;
                return false;
            }
            info->SetState(1);
            info->flags |= Info_ZoneCounted;
            if (!RequestZoneFor(info->zoneId, info)) {
                Enqueue(m_zoneWait, info);
                return true;
            }
            break;
        case 1: {
            const bool blocked = JudgeBlocked(info);
            const bool notNow = CheckBirth(Instance::FromHandle(info->ownerHandle), info);
            if (notNow || blocked) {
                TellOwner(info, true);
            }
            info->SetState(3);
            break;
        }
        case 2:
            info->SetState(3);
            break;
        case 3: {
            if ((info->flags & Info_Queued) != 0) {
                Dequeue(info);
            }
            const bool network = IsNetworkObject(info);
            if (NetIsSessionClient() && network) {
                if (m_announced.count(info->placementId) != 0) {
                    info->flags &= ~Info_Born;
                    info->birthFlags &= uint8_t(~Birth_Blocked);
                    if (allowBirth && TryBirth(info)) {
                        m_announced.erase(info->placementId);
                        if ((info->birthFlags & Birth_Held) != 0) {
                            Enqueue(m_held, info);
                        } else {
                            delete info;
                        }
                    } else {
                        Enqueue(m_ready, info);
                    }
                } else {
                    Enqueue(m_held, info);
                }
            } else if ((info->birthFlags & Birth_Blocked) != 0) {
                Enqueue(m_blocked, info);
            } else if ((info->birthFlags & Birth_DistanceStreamed) != 0) {
                m_announced.erase(info->placementId);
                const bool taken = TakeSpawnSlot(info);
                delete info;
                return taken;
            } else {
                m_announced.erase(info->placementId);
                if (allowBirth && TryBirth(info)) {
                    delete info;
                } else {
                    Enqueue(m_ready, info);
                }
            }
            return true;
        }
        default:
            delete info;
            return false;
        }
    }
}

void PlacementManager::Enqueue(Queue& queue, QueuedPlacementInfo* info) {
    auto [it, inserted] = queue.emplace(info->placementId, info);
    if (!inserted && it->second != info) {
        // A second queued placement of the same ID replaces the first, which is dropped.
        QueuedPlacementInfo* previous = it->second;
        previous->flags &= ~Info_Queued;
        it->second = info;
        TellOwner(previous, false);
        delete previous;
    }
    info->flags |= Info_Queued;
}

void PlacementManager::Dequeue(QueuedPlacementInfo* info) {
    for (Queue* queue : {&m_ready, &m_zoneWait, &m_blocked, &m_held}) {
        auto it = queue->find(info->placementId);
        if (it != queue->end() && it->second == info) {
            queue->erase(it);
        }
    }
    info->flags &= ~Info_Queued;
}

void PlacementManager::TellOwner(QueuedPlacementInfo* info, bool answer) {
    if (info->ownerNotified != 0) {
        return;
    }
    info->ownerNotified = 1;
    if ((info->flags & Info_HoldsOwner) == 0) {
        return;
    }
    // A born placement that gives its owner's hold back itself once it is initialised is left to do so.
    if (!answer && (info->flags & Info_Born) != 0 && BirthReleasesOwnerHold(info->params)) {
        return;
    }
    if (Instance* owner = Instance::FromHandle(info->ownerHandle)) {
        owner->ReleaseInitHold();
    }
}

void PlacementManager::DropInfo(QueuedPlacementInfo* info) {
    if ((info->flags & Info_Queued) != 0) {
        Dequeue(info);
    }
    TellOwner(info, false);
    delete info;
}

// ---- zones -------------------------------------------------------------------------------------------

bool PlacementManager::RequestZoneFor(uint32_t zoneId, QueuedPlacementInfo* info) {
    if (zoneId == 0) {
        return false;
    }
    ZoneEntry& entry = m_zones[zoneId];
    ObjectZoneManager* zones = ObjectZoneManager::Get();
    if (entry.requests++ == 0) {
        zones->RequestZone(zoneId, true, nullptr, 3);
    }
    if (entry.loaded == 0 && zones->IsZoneLoaded(zoneId)) {
        entry.loaded = 1;
    }
    if (entry.loaded != 0) {
        return true;
    }
    if (info != nullptr) {
        if (entry.waiting == nullptr) {
            entry.waiting = new std::unordered_set<QueuedPlacementInfo*>;
        }
        entry.waiting->insert(info);
    }
    return false;
}

void PlacementManager::ReleaseZoneFor(uint32_t zoneId, QueuedPlacementInfo* info) {
    if (zoneId == 0) {
        return;
    }
    auto it = m_zones.find(zoneId);
    if (it == m_zones.end()) {
        return; // the zone went (OnZoneUnloaded): nothing is counted any more
    }
    ZoneEntry& entry = it->second;
    if (entry.waiting != nullptr && info != nullptr) {
        entry.waiting->erase(info);
        if (entry.waiting->empty()) {
            delete entry.waiting;
            entry.waiting = nullptr;
        }
    }
    if (entry.requests > 0 && --entry.requests == 0) {
        ObjectZoneManager::Get()->ReleaseZone(zoneId, true, nullptr);
    }
}

void PlacementManager::OnZoneLoaded(uint32_t zoneId) {
    ZoneEntry& entry = m_zones[zoneId];
    entry.loaded = 1;
    std::unordered_set<QueuedPlacementInfo*>* waiting = entry.waiting;
    entry.waiting = nullptr;
    if (waiting == nullptr) {
        return;
    }
    for (QueuedPlacementInfo* info : *waiting) {
        Process(info, false);
    }
    delete waiting;
}

void PlacementManager::OnZoneUnloaded(uint32_t zoneId) {
    auto it = m_zones.find(zoneId);
    if (it != m_zones.end()) {
        delete it->second.waiting;
        m_zones.erase(it);
    }
}

uint32_t PlacementManager::GetZoneRequestCount(uint32_t zoneId) const {
    auto it = m_zones.find(zoneId);
    return it != m_zones.end() ? uint32_t(it->second.requests) : 0;
}

// ---- gates -------------------------------------------------------------------------------------------

bool PlacementManager::PassesProgressionGate(PlacementHashKey placementId, const uint8_t* placementRecord,
                                             uint32_t zoneId) {
    (void)placementRecord;
    const ObjectZone* zone = zoneId != 0 ? ObjectZoneManager::Get()->FindLoadedZone(zoneId) : nullptr;
    const uint8_t* data = zone != nullptr
                              ? static_cast<const uint8_t*>(zone->FindTypeData(TypeName_progressionstate))
                              : nullptr;
    if (data == nullptr || m_services.evaluateCondition == nullptr) {
        return true;
    }
    // {u32 state count, 4 reserved, pointer to 64-byte states}; a state of kind 0 whose condition (at +8)
    // is false holds the placement back.
    const uint32_t count = PlacementRead<uint32_t>(data, 0);
    const uint8_t* states = PlacementRead<const uint8_t*>(data, 8);
    for (uint32_t i = 0; states != nullptr && i < count; ++i) {
        const uint8_t* state = states + uint64_t(i) * 64;
        if (state[0] == 0 && !m_services.evaluateCondition(state + 8)) {
            m_progressionBlocked.insert(placementId);
            return false;
        }
    }
    return true;
}

bool PlacementManager::CheckBirth(Instance* owner, QueuedPlacementInfo* info) {
    (void)owner;
    const uint8_t* descriptor = PlacementDescriptorOf(info->placementRecord);
    if (descriptor == nullptr || descriptor[PlacementDescriptor_Skip] != 0) {
        return false;
    }
    if (IsNetworkObject(info) && NetIsSessionClient()) {
        info->birthFlags |= Birth_Held;
        return true;
    }
    const ObjectZone* zone = ObjectZoneManager::Get()->FindLoadedZone(info->zoneId);
    const uint8_t* objectData = zone != nullptr ? zone->GetObjectData() : nullptr;
    if (objectData == nullptr) {
        return false;
    }
    const int32_t kind = PlacementRead<int32_t>(objectData, ObjectData_SpawnKind);
    if (kind != SpawnKind_Distance && kind != SpawnKind_ViewScaled) {
        // Kind 2 streams by the owner's level-of-detail hierarchy, which this build does not have; it and
        // every other kind are born at once.
        return false;
    }
    const float spawn = PlacementRead<float>(objectData, ObjectData_SpawnDistance);
    const float despawn = PlacementRead<float>(objectData, ObjectData_DespawnDistance);
    if (!std::isfinite(spawn) || !std::isfinite(despawn) || !(spawn > 0.0f) || despawn < 0.0f) {
        // Squared, a negative distance would pass for a positive one; the placement is not streamed.
        PlatformLog("Stream",
                    "Placement queue: the object of zone %u asks for distance streaming (kind %d) with spawn "
                    "distance %g and despawn distance %g; placement %llx is born at once instead",
                    info->zoneId, kind, double(spawn), double(despawn),
                    static_cast<unsigned long long>(info->placementId));
        return false;
    }
    float largest = 1.0f;
    if (info->params != nullptr && (info->params->birthFlags & InstanceBirthParams::BF_SCALE) != 0) {
        const Vector3& s = info->params->scale;
        largest = std::fmax(largest, std::fmax(s.x, std::fmax(s.y, s.z)));
    }
    const float e = spawn * largest;
    info->birthFlags = uint8_t((info->birthFlags | Birth_DistanceStreamed) & ~Birth_ViewCone);
    if (kind == SpawnKind_ViewScaled) {
        info->birthFlags |= Birth_ViewCone;
    }
    info->slotPosition = info->params != nullptr ? info->params->position : Vector3();
    info->spawnDistanceSq = e * e;
    info->despawnDistanceSq = (despawn + e) * (despawn + e);
    return true;
}

// ---- births ------------------------------------------------------------------------------------------

bool PlacementManager::HasLinkedInstances(const uint8_t* placementRecord) {
    return placementRecord != nullptr && placementRecord[ZoneComponentRecord_LinkedFlag] != 0 &&
           PlacementRead<uint32_t>(placementRecord, ZoneComponentRecord_LinkedCount) != 0;
}

bool PlacementManager::AreLinkedInstancesLive(const QueuedPlacementInfo* info) const {
    const uint8_t* record = info->placementRecord;
    if (!HasLinkedInstances(record)) {
        return true;
    }
    const uint32_t count = PlacementRead<uint32_t>(record, ZoneComponentRecord_LinkedCount);
    const uint8_t* refs = PlacementRead<const uint8_t*>(record, ZoneComponentRecord_LinkedRefs);
    if (refs == nullptr) {
        // Nothing can be waited for; waiting would hold the placement (and its unit's waits) for good.
        PlatformLog(
            "Stream",
            "Placement queue: placement %llx names %u linked instances without a reference list; it is "
            "born without waiting for them",
            static_cast<unsigned long long>(info->placementId), count);
        return true;
    }
    const Instance* owner = Instance::FromHandle(info->ownerHandle);
    for (uint32_t i = 0; i < count; ++i) {
        InstanceRef ref;
        ref.InitWithOwner(refs + uint64_t(i) * LinkedInstanceRef_Size, owner);
        const Instance* linked = ref.GetInstance();
        if (linked == nullptr || linked->GetLifecycleState() != Instance::LIFECYCLE_LIVE) {
            return false;
        }
    }
    return true;
}

bool PlacementManager::TryBirth(QueuedPlacementInfo* info) {
    InstanceBirthParams* params = info->params;
    if (params == nullptr || (info->birthFlags & Birth_Blocked) != 0) {
        return false;
    }
    if ((info->flags & Info_ObjectPlacement) != 0 && IsNetworkObject(info) && NetHasSession()) {
        params->netFlags = NetIsSessionClient() ? 32 : 4;
    }
    if (!AreLinkedInstancesLive(info)) {
        return false;
    }
    bool notReady = false;
    Instance* born = nullptr;
    if (!BirthNow(info->placementId, params, &notReady, &born)) {
        return false;
    }
    info->flags |= Info_Born;
    TellOwner(info, false);
    return true;
}

bool PlacementManager::BirthNow(PlacementHashKey placementId, InstanceBirthParams* params, bool* notReady,
                                Instance** out) {
    if (notReady != nullptr) {
        *notReady = false;
    }
    if (out != nullptr) {
        *out = nullptr;
    }
    if (params == nullptr) {
        return false;
    }
    const InstanceBirthServices& services = GetInstanceBirthServices();
    if (services.isUnitQueuedForUnload != nullptr &&
        services.isUnitQueuedForUnload(PlacementParamsUnit(params))) {
        DebugPrintf("Rejecting instance (%s) birth because unit is queued for dump!  This shouldn't cause "
                    "problems, but please notify a programmer so we can find out why it's happening.",
                    AsObjectParams(params) != nullptr
                        ? ObjectZoneManager::Get()->GetZoneName(AsObjectParams(params)->objectId)
                        : "");
        return false;
    }
    Instance* instance = nullptr;
    if (ObjectInstanceBirthParams* object = AsObjectParams(params)) {
        if (ObjectZoneManager::Get()->FindLoadedZone(object->objectId) == nullptr) {
            if (notReady != nullptr) {
                *notReady = true;
            }
            return false;
        }
        if (placementId != 0) {
            if (Instance::FindByUniqueID(placementId) != nullptr) {
                return false;
            }
            params->SetUniqueID(placementId);
        }
        instance = params->Birth();
    } else {
        if (placementId != 0) {
            params->SetUniqueID(placementId);
        }
        instance = params->BirthPlacementInstance();
    }
    // A unit's level instance carries the unit's layer set: its zone's "unit" layer table.
    if (instance != nullptr && instance->GetObjectZone() != nullptr &&
        instance->GetObjectZone()->FindTypeData(HashTypeName("unit")) != nullptr) {
        StreamLayerComponent::CreateFor(instance);
    }
    if (out != nullptr) {
        *out = instance;
    }
    return instance != nullptr;
}

InstanceBirthParams* PlacementManager::BuildBirthParams(PlacementHashKey placementId, Instance* owner,
                                                        const uint8_t* placementRecord, int32_t unitId,
                                                        int32_t extraValue, const Vector3& scale) {
    (void)placementId;
    auto* params = new ObjectInstanceBirthParams(PlacementDescriptorOf(placementRecord), unitId);
    params->ownUnitId = extraValue;
    if (placementRecord != nullptr) {
        params->SetPlacement(PlacementRead<uint32_t>(placementRecord, InstanceDesignData::PlacementGid),
                             placementRecord);
    }
    if (owner != nullptr) {
        params->sourceHandle = owner->GetHandle();
    }
    // The owner's frame: its rotation with the rows scaled, at its position; the placement's local matrix
    // (the record's first 64 bytes) applied first.
    Matrix ownerFrame;
    if (owner != nullptr) {
        EulerXYZToMatrix(ownerFrame, owner->m_rotation);
        ownerFrame[0] = ownerFrame[0] * scale.x;
        ownerFrame[1] = ownerFrame[1] * scale.y;
        ownerFrame[2] = ownerFrame[2] * scale.z;
        ownerFrame[3] = {owner->m_position.x, owner->m_position.y, owner->m_position.z, 1.0f};
    }
    Matrix local;
    if (placementRecord != nullptr) {
        std::memcpy(&local, placementRecord, sizeof(Matrix));
    }
    Matrix world;
    MatrixMultiply(world, ownerFrame, local);
    Vector3 lengths;
    bool unit = true;
    float* length[3] = {&lengths.x, &lengths.y, &lengths.z};
    for (int row = 0; row < 3; ++row) {
        const Vector3& r = world[row];
        *length[row] = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
        unit = unit && std::fabs(*length[row] - 1.0f) <= 0.00001f;
    }
    Matrix rotation = world;
    if (!unit) {
        rotation.Orthonormalize();
    }
    Vector3 angles;
    MatrixToEulerXYZ(angles, rotation);
    params->SetPosition({world[3].x, world[3].y, world[3].z, 0.0f});
    params->SetRotation(angles);
    params->SetScale(lengths);
    return params;
}

bool PlacementManager::TakeSpawnSlot(QueuedPlacementInfo* info) {
    if (m_slotCount >= SpawnSlotCapacity) {
        PlatformLog("Stream",
                    "Placement queue: no spawn slot is left for placement %llx (all %u in use); it is not "
                    "streamed",
                    static_cast<unsigned long long>(info->placementId), SpawnSlotCapacity);
        TellOwner(info, false);
        return false;
    }
    if (m_slots.size() < SpawnSlotCapacity) {
        m_slots.resize(SpawnSlotCapacity);
    }
    EraseSlotRecord(info->placementId);
    auto* record = new SlotRecord;
    record->placementId = info->placementId;
    record->sourceList = info->sourceList;
    record->placementRecord = info->placementRecord;
    record->slotIndex = uint16_t(m_slotCount);
    record->unitId = uint16_t(PlacementParamsUnit(info->params));
    record->zoneId = info->zoneId;
    RequestZoneFor(record->zoneId, nullptr);
    m_slotMap[info->placementId] = record;
    SpawnSlot& slot = m_slots[m_slotCount++];
    slot = SpawnSlot();
    slot.position = info->slotPosition;
    slot.ownerHandle = info->ownerHandle;
    slot.record = record;
    slot.spawnDistanceSq = info->spawnDistanceSq;
    slot.despawnDistanceSq = info->despawnDistanceSq;
    slot.network = IsNetworkObject(info) ? 1 : 0;
    slot.viewCone = (info->birthFlags & Birth_ViewCone) != 0 ? 1 : 0;
    return true;
}

void PlacementManager::EraseSlotRecord(PlacementHashKey placementId) {
    auto it = m_slotMap.find(placementId);
    if (it == m_slotMap.end()) {
        return;
    }
    SlotRecord* record = it->second;
    m_slotMap.erase(it);
    ReleaseZoneFor(record->zoneId, nullptr);
    delete record;
}

void PlacementManager::RemoveSlot(uint32_t slotIndex) {
    if (slotIndex >= m_slotCount) {
        return;
    }
    const uint32_t last = --m_slotCount;
    if (slotIndex != last) {
        m_slots[slotIndex] = m_slots[last];
        if (m_slots[slotIndex].record != nullptr) {
            m_slots[slotIndex].record->slotIndex = uint16_t(slotIndex);
        }
    }
    m_slots[last] = SpawnSlot();
}

bool PlacementManager::IsSlotWaiting(PlacementHashKey placementId) const {
    auto it = m_slotMap.find(placementId);
    if (it == m_slotMap.end()) {
        return false;
    }
    const uint32_t index = it->second->slotIndex;
    return index < m_slotCount && m_slots[index].born == 0;
}

// ---- the streaming step ------------------------------------------------------------------------------

bool PlacementManager::ProcessQueue(uint32_t budgetUs, bool force) {
    const bool timed = !force && budgetUs != 0;
    const uint64_t start = ReadStreamTimeStamp();
    auto spent = [&] { return timed && StreamMicrosecondsSince(start) > int64_t(budgetUs); };

    // Births can queue further placements (the content of what is born), so the queue is walked by a list
    // of its IDs taken now; each is looked up again.
    std::vector<PlacementHashKey> ids;
    ids.reserve(m_ready.size());
    for (const auto& [id, info] : m_ready) {
        ids.push_back(id);
    }
    uint32_t counted = 0;
    uint32_t visited = 0;
    for (const PlacementHashKey id : ids) {
        auto it = m_ready.find(id);
        if (it == m_ready.end()) {
            continue;
        }
        ++visited;
        QueuedPlacementInfo* info = it->second;
        const uint64_t ownerHandle = info->params != nullptr ? info->params->sourceHandle : info->ownerHandle;
        if (ownerHandle != 0 && m_removed.count(ownerHandle) != 0) {
            DropInfo(info);
            if (spent()) {
                return true;
            }
            continue;
        }
        if (TryBirth(info)) {
            Dequeue(info);
            if ((info->birthFlags & Birth_Held) != 0) {
                Enqueue(m_held, info);
            } else {
                m_announced.erase(info->placementId);
                delete info;
            }
            if (spent()) {
                return true;
            }
        } else if (HasLinkedInstances(info->placementRecord)) {
            ++counted;
        }
    }
    // Set when every placement of the ready queue stayed for its linked instances.
    m_waiting = counted != 0 && counted == visited;

    if (ProcessSpawnSlots(start, budgetUs, timed, force)) {
        return true;
    }
    m_removed.clear();
    return !m_ready.empty() || !m_zoneWait.empty();
}

bool PlacementManager::ProcessSpawnSlots(uint64_t start, uint32_t budgetUs, bool timed, bool force) {
    auto spent = [&] { return timed && StreamMicrosecondsSince(start) > int64_t(budgetUs); };
    Focus focuses[16];
    const uint32_t focusCount =
        m_services.getFocuses != nullptr ? std::min<uint32_t>(m_services.getFocuses(focuses, 16), 16) : 0;
    // The view cone, taken once for the pass: only with a camera, a usable forward direction and a
    // distance scale other than 1.
    CameraView camera;
    const float distanceScale = m_services.getDistanceScale != nullptr ? m_services.getDistanceScale() : 1.0f;
    bool viewCone = distanceScale != 1.0f && std::isfinite(distanceScale) &&
                    m_services.getCamera != nullptr && m_services.getCamera(&camera);
    float coneCosine = 0.0f;
    if (viewCone) {
        const float length = Length(camera.forward);
        viewCone = length > 0.0f && std::isfinite(length);
        if (viewCone) {
            camera.forward = camera.forward * (1.0f / length);
            coneCosine = std::cos(camera.viewAngle + ViewConeMargin);
        }
    }
    const float scaleSquared = distanceScale * distanceScale;
    for (uint32_t i = m_slotCount; i-- > 0;) {
        SpawnSlot& slot = m_slots[i];
        if (m_removed.count(slot.ownerHandle) != 0 ||
            (slot.bornHandle != 0 && m_removed.count(slot.bornHandle) != 0)) {
            const PlacementHashKey id = slot.record != nullptr ? slot.record->placementId : 0;
            RemoveSlot(i);
            EraseSlotRecord(id);
            if (spent()) {
                return true;
            }
            continue;
        }
        float d = -1.0f;
        for (uint32_t f = 0; f < focusCount; ++f) {
            if (focuses[f].kind == 1 && slot.network == 0) {
                continue;
            }
            const Vector3 delta = focuses[f].position - slot.position;
            const float squared = delta.x * delta.x + delta.y * delta.y + delta.z * delta.z;
            if (d < 0.0f || squared < d) {
                d = squared;
            }
        }
        if (viewCone && slot.viewCone != 0) {
            // A slot at the camera's own position counts as in view.
            const Vector3 toSlot = slot.position - camera.position;
            const float length = Length(toSlot);
            const float along = length > 0.0f ? Dot(camera.forward, toSlot) / length : 1.0f;
            if (coneCosine < along) {
                d *= scaleSquared;
            }
        }
        if (slot.born != 0) {
            Instance* instance = Instance::FromHandle(slot.bornHandle);
            if (instance == nullptr) {
                const PlacementHashKey id = slot.record != nullptr ? slot.record->placementId : 0;
                RemoveSlot(i);
                EraseSlotRecord(id);
            } else if (!force && d > slot.despawnDistanceSq) {
                instance->Kill();
                slot.born = 0;
                slot.bornHandle = 0;
                if (spent()) {
                    return true;
                }
            }
            continue;
        }
        if (!force && d > slot.spawnDistanceSq) {
            continue;
        }
        SlotRecord* record = slot.record;
        Instance* owner = Instance::FromHandle(slot.ownerHandle);
        if (record == nullptr) {
            continue;
        }
        const Vector3 scale = owner != nullptr && owner->m_transform != nullptr
                                  ? owner->m_transform->m_scale
                                  : Vector3{1.0f, 1.0f, 1.0f, 0.0f};
        InstanceBirthParams* params =
            BuildBirthParams(record->placementId, owner, record->placementRecord, record->unitId,
                             owner != nullptr ? owner->m_streamUnitId : record->unitId, scale);
        bool notReady = false;
        Instance* born = nullptr;
        if (BirthNow(record->placementId, params, &notReady, &born)) {
            slot.bornHandle = born->GetHandle();
            slot.born = 1;
        }
        delete params;
        if (born != nullptr && spent()) {
            return true;
        }
    }
    return false;
}

bool PlacementManager::HasQueuedPlacements(uint32_t unitId, bool includeHeld) const {
    const uint32_t unit = unitId & 0xFFFF;
    auto names = [&](const QueuedPlacementInfo* info, uint8_t clear) {
        return PlacementParamsUnit(info->params) == unit && (info->birthFlags & clear) == 0;
    };
    for (const Queue* queue : {&m_ready, &m_zoneWait}) {
        for (const auto& [id, info] : *queue) {
            if (names(info, Birth_Blocked)) {
                return true;
            }
        }
    }
    if (includeHeld) {
        for (const auto& [id, info] : m_held) {
            if (names(info, Birth_Blocked | Birth_Held)) {
                return true;
            }
        }
    }
    return false;
}

InstanceBirthParams* PlacementManager::FindQueuedBirth(PlacementHashKey placementId, bool searchBlocked,
                                                       bool searchHeld) const {
    const Queue* queues[] = {&m_ready, searchBlocked ? &m_blocked : nullptr, &m_zoneWait,
                             searchHeld ? &m_held : nullptr};
    for (const Queue* queue : queues) {
        if (queue == nullptr) {
            continue;
        }
        auto it = queue->find(placementId);
        if (it != queue->end()) {
            return it->second->params;
        }
    }
    return nullptr;
}

// ---- removal and the network -------------------------------------------------------------------------

void PlacementManager::ReleaseHeldPlacement(PlacementHashKey placementId) {
    for (Queue* queue : {&m_held, &m_blocked}) {
        auto it = queue->find(placementId);
        if (it != queue->end()) {
            QueuedPlacementInfo* info = it->second;
            Dequeue(info);
            info->birthFlags &= uint8_t(~(Birth_Blocked | Birth_Held));
            Enqueue(m_ready, info);
            return;
        }
    }
    m_announced.insert(placementId);
}

bool PlacementManager::RemovePlacement(PlacementHashKey placementId) {
    for (Queue* queue : {&m_ready, &m_blocked, &m_zoneWait, &m_held}) {
        auto it = queue->find(placementId);
        if (it != queue->end()) {
            DropInfo(it->second);
            return true;
        }
    }
    auto it = m_slotMap.find(placementId);
    if (it == m_slotMap.end()) {
        return false;
    }
    RemoveSlot(it->second->slotIndex);
    EraseSlotRecord(placementId);
    return true;
}

void PlacementManager::RemoveUnitPlacements(uint32_t unitId) {
    const uint32_t unit = unitId & 0xFFFF;
    for (Queue* queue : {&m_ready, &m_blocked, &m_zoneWait, &m_held}) {
        std::vector<QueuedPlacementInfo*> going;
        for (const auto& [id, info] : *queue) {
            if (PlacementParamsUnit(info->params) == unit) {
                going.push_back(info);
            }
        }
        for (QueuedPlacementInfo* info : going) {
            DropInfo(info);
        }
    }
    for (uint32_t i = m_slotCount; i-- > 0;) {
        SlotRecord* record = m_slots[i].record;
        if (record != nullptr && record->unitId == unit) {
            const PlacementHashKey id = record->placementId;
            RemoveSlot(i);
            EraseSlotRecord(id);
        }
    }
}

InstanceBirthParams* PlacementManager::FindBlockedBirth(PlacementHashKey placementId, bool* waiting) const {
    if (waiting != nullptr) {
        *waiting = false;
    }
    auto it = m_blocked.find(placementId);
    if (it != m_blocked.end()) {
        return it->second->params;
    }
    auto wait = m_zoneWait.find(placementId);
    if (wait != m_zoneWait.end() && (wait->second->birthFlags & Birth_Blocked) != 0 && waiting != nullptr) {
        *waiting = true;
    }
    return nullptr;
}

void PlacementManager::BirthBlockedNow(PlacementHashKey placementId) {
    auto it = m_blocked.find(placementId);
    if (it == m_blocked.end()) {
        return;
    }
    QueuedPlacementInfo* info = it->second;
    Dequeue(info);
    info->birthFlags &= uint8_t(~(Birth_Blocked | Birth_Blocked2));
    m_progressionBlocked.erase(placementId);
    if (TryBirth(info)) {
        delete info;
    } else {
        Enqueue(m_ready, info);
    }
}

void PlacementManager::ShiftOrigin(const Vector3& offset) {
    for (Queue* queue : {&m_ready, &m_blocked, &m_zoneWait, &m_held}) {
        for (const auto& [id, info] : *queue) {
            InstanceBirthParams* params = info->params;
            if (params == nullptr) {
                continue;
            }
            if ((params->birthFlags & InstanceBirthParams::BF_MATRIX) != 0) {
                params->transformMatrix[3] =
                    params->transformMatrix[3] + Vector3{offset.x, offset.y, offset.z, 0.0f};
            }
            if ((params->extraFlags & InstanceBirthParams::EF_ROOT_MATRIX) != 0) {
                params->rootMatrix[3] = params->rootMatrix[3] + Vector3{offset.x, offset.y, offset.z, 0.0f};
            }
            if ((params->birthFlags & InstanceBirthParams::BF_POSITION) != 0) {
                params->position = params->position + offset;
            }
            if ((info->birthFlags & Birth_DistanceStreamed) != 0) {
                info->slotPosition = info->slotPosition + offset;
            }
        }
    }
    for (uint32_t i = m_slotCount; i-- > 0;) {
        m_slots[i].position = m_slots[i].position + offset;
    }
}

void PlacementManager::Reset() {
    for (Queue* queue : {&m_ready, &m_blocked, &m_held, &m_zoneWait}) {
        std::vector<QueuedPlacementInfo*> going;
        for (const auto& [id, info] : *queue) {
            going.push_back(info);
        }
        queue->clear();
        for (QueuedPlacementInfo* info : going) {
            info->flags &= ~Info_Queued;
            delete info;
        }
    }
    while (!m_slotMap.empty()) {
        EraseSlotRecord(m_slotMap.begin()->first);
    }
    m_slotCount = 0;
    m_removed.clear();
    m_announced.clear();
    m_progressionBlocked.clear();
    m_waiting = false;
}

} // namespace qel
