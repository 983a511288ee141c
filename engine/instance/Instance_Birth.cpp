// The instance's own steps of birth: zone-item GIDs, the link to the source, the core components, the
// placement children, the initialisation holds and the update class.
#include "engine/instance/Instance.h"

#include "engine/instance/HierarchyComponent.h"
#include "engine/instance/InstanceBirthParams.h"
#include "engine/instance/TransformComponent.h"
#include "engine/object/HashTypeName.h"
#include "engine/object/ObjectComponent.h"
#include "engine/object/ObjectZone.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace {

struct ZoneItemGIDs {
    uint32_t counters[2] = {Instance::FirstZoneItemGID, Instance::FirstZoneItemGID};
    uint32_t netRangeEnd = 0;
    uint32_t selected = 0;
};
ZoneItemGIDs s_gids;

template <class T> T ReadBirthField(const void* data, uint32_t offset) {
    T value;
    std::memcpy(&value, static_cast<const uint8_t*>(data) + offset, sizeof(T));
    return value;
}

// angle - 2 pi * floor(angle / 2 pi): every angle in [0, 2 pi).
float WrapAngle(float angle) {
    constexpr float twoPi = 2.0f * std::numbers::pi_v<float>;
    const float wrapped = angle - twoPi * std::floor(angle / twoPi);
    return wrapped >= twoPi ? 0.0f : wrapped;
}

const uint8_t* OverrideOf(const qel::ObjectZoneRef* ref) {
    return ref != nullptr ? ref->GetOverrideRecord() : nullptr;
}

} // namespace

void Instance::UseNetGIDRange(uint32_t start, uint32_t end) {
    s_gids.counters[1] = start;
    s_gids.netRangeEnd = end;
    s_gids.selected = 1;
}

void Instance::UseLocalGIDRange() {
    s_gids.selected = 0;
}

uint32_t Instance::NextZoneItemGID() {
    return s_gids.counters[s_gids.selected]++;
}

void Instance::ResetZoneItemGIDs() {
    s_gids = ZoneItemGIDs{};
}

void Instance::SetBirthTransform(const qel::Vector3& position, const qel::Vector3& rotation) {
    m_position = position;
    m_prevPosition = position;
    m_rotation = {WrapAngle(rotation.x), WrapAngle(rotation.y), WrapAngle(rotation.z), 0.0f};
    m_prevRotation = m_rotation;
}

void Instance::LinkToSource(const InstanceBirthParams& params, int32_t unitId) {
    Instance* source = params.GetSource();
    if (m_placement == nullptr) {
        m_linkUniqueId = source != nullptr ? source->GetUniqueID() : 0;
        if ((GetStateFlags() & ISF_RESIDENT) == 0 &&
            GetInstanceBirthServices().addInstanceWithoutPlacement != nullptr) {
            GetInstanceBirthServices().addInstanceWithoutPlacement(unitId, m_handle);
        }
        return;
    }
    if (source != nullptr) {
        source->m_spawned.PushBack(m_handle);
        m_ownerHandle = source->GetHandle();
        m_linkUniqueId = source->GetUniqueID();
    }
}

void Instance::InitCoreComponents(qel::ObjectZoneRef* objectRef, int32_t ownUnitId, const qel::Vector3& position,
                                  const qel::Vector3& rotation, const InstanceBirthParams& params) {
    const InstanceBirthServices& services = GetInstanceBirthServices();
    SetBirthTransform(position, rotation);
    if (services.instanceBirthStarting != nullptr) {
        services.instanceBirthStarting(this);
    }
    m_flags &= ~IF_FORCE_ACTIVE;
    m_flags |= IF_CLASS_ONE;
    ClearStateFlags(ISF_INITIALISED);

    const qel::ObjectZone* zone = m_objectZone;
    const uint8_t* objectData = zone != nullptr ? zone->GetObjectData() : nullptr;
    const uint8_t* override = OverrideOf(objectRef);
    if (qel::TransformComponent* transform = qel::TransformComponent::Create(m_handle)) {
        // The activation distances: the placement's pair, else the object's, else the defaults.
        float nearDistance = 12000.0f;
        float farDistance = 6000.0f;
        using namespace InstanceDesignData;
        if (override != nullptr && (ReadBirthField<int32_t>(override, OverrideActivationNear) != 0 ||
                                    ReadBirthField<int32_t>(override, OverrideActivationFar) != 0)) {
            nearDistance = float(ReadBirthField<int32_t>(override, OverrideActivationNear));
            farDistance = float(ReadBirthField<int32_t>(override, OverrideActivationFar));
        } else if (objectData != nullptr && (ReadBirthField<int32_t>(objectData, ObjectActivationNear) != 0 ||
                                             ReadBirthField<int32_t>(objectData, ObjectActivationFar) != 0)) {
            nearDistance = float(ReadBirthField<int32_t>(objectData, ObjectActivationNear));
            farDistance = float(ReadBirthField<int32_t>(objectData, ObjectActivationFar));
        }
        transform->m_activationDistance[0] = nearDistance;
        transform->m_activationDistance[1] = farDistance;
    }

    const uint32_t* designFlags = qel::ObjectZone::GetObjectFlags(zone);
    const uint32_t flagsWord = zone != nullptr && designFlags != nullptr ? *designFlags : 0;
    m_flags = (m_flags & ~IF_OBJECT_FLAG_A) | ((flagsWord & 0x1000) != 0 ? IF_OBJECT_FLAG_A : 0);
    m_flags &= ~IF_PLANNER_OBSTACLE;
    const bool flagB = (flagsWord & 0x800) != 0 ||
                       (override != nullptr && (ReadBirthField<uint32_t>(override, InstanceDesignData::OverrideFlags) & 0x1) != 0);
    m_flags = (m_flags & ~IF_OBJECT_FLAG_B) | (flagB ? IF_OBJECT_FLAG_B : 0);
    m_streamUnitId = uint16_t(ownUnitId);
    if (services.isRegisteredWithStreamLayers != nullptr && services.isRegisteredWithStreamLayers(this) &&
        services.moveToStreamUnit != nullptr) {
        services.moveToStreamUnit(this, ownUnitId);
    }

    qel::HierarchyComponent::Create(m_handle);
    if (qel::ObjectComponent* object = qel::ObjectComponent::Create(m_handle)) {
        object->AddObjectFlags(qel::ObjectComponent::OF_CREATED);
    }
    if (services.instanceBorn != nullptr) {
        services.instanceBorn(this, params);
    }
}

void Instance::SetupPhysics(const qel::Vector3& scale, const InstanceBirthParams& params) {
    if (m_transform != nullptr) {
        // The bone matrices start from the birth position, rotation and scale; a given root or transform
        // matrix then replaces the root, so that the first frame already draws the instance in place.
        m_transform->m_scale = scale;
        BuildInitialBoneMatrices();
        const qel::Matrix* given =
            (params.extraFlags & InstanceBirthParams::EF_ROOT_MATRIX) != 0 ? &params.rootMatrix
            : (params.birthFlags & InstanceBirthParams::BF_MATRIX) != 0    ? &params.transformMatrix
                                                                           : nullptr;
        if (given != nullptr) {
            m_transform->m_root = *given;
            if (qel::Matrix* root = m_transform->RootTarget()) {
                *root = *given;
            }
            m_transform->CopyCurrentToPrevious();
        }
    }
    // An object with "physical" data enters the collision scene, as a rigid body when its data asks for
    // that at birth.
    const qel::ObjectZone* design = m_objectRef != nullptr ? m_objectRef : m_objectZone;
    if (design != nullptr && design->FindTypeData(qel::TypeName_physical) != nullptr) {
        RefreshCollisionRegistration();
    }
    if (GetInstanceBirthServices().setupPhysics != nullptr) {
        GetInstanceBirthServices().setupPhysics(this, scale, params);
    }
}

void Instance::CreatePlacementChildren(const qel::ObjectZone* objectData, const qel::Vector3& scale, int32_t unitId,
                                       int32_t ownUnitId) {
    CreatePlacementChildren(objectData != nullptr ? objectData->FindComponentData(qel::TypeName_objectref) : nullptr,
                            scale, unitId, ownUnitId);
}

void Instance::CreatePlacementChildren(const qel::ZoneComponentList* list, const qel::Vector3& scale, int32_t unitId,
                                       int32_t ownUnitId) {
    const InstanceBirthServices& services = GetInstanceBirthServices();
    ++m_initHolds;
    for (uint32_t i = 0; list != nullptr && i < list->count; ++i) {
        const uint8_t* record = list->records + uint64_t(i) * qel::ZoneComponentRecord_Size;
        const uint64_t key = ReadBirthField<uint64_t>(record, qel::ZoneComponentRecord_Key);
        uint64_t childId = 0;
        CombineUniqueID(&childId, this, key);
        if (services.isDestroyedForGood != nullptr && services.isDestroyedForGood(childId)) {
            if (services.deadChildSkipped != nullptr) {
                services.deadChildSkipped(this, childId);
            }
            continue;
        }
        if (services.queuePlacementChild == nullptr) {
            continue;
        }
        ++m_initHolds;
        const bool atOnce = (GetStateFlags() & ISF_SYNC_INIT) == 0;
        if (!services.queuePlacementChild(this, record, unitId, ownUnitId, scale, atOnce)) {
            --m_initHolds;
        }
    }
    --m_initHolds;
}

namespace {

// The placement records of one list of the instance's object whose data pointer is set.
template <class Visit> void ForEachPlacementRecord(const Instance* instance, uint32_t typeHash, Visit visit) {
    const qel::ObjectZone* zone = instance->m_objectRef != nullptr
                                      ? static_cast<const qel::ObjectZone*>(instance->m_objectRef)
                                      : instance->GetObjectZone();
    const qel::ZoneComponentList* list = zone != nullptr ? zone->FindComponentData(typeHash) : nullptr;
    for (uint32_t i = 0; list != nullptr && i < list->count; ++i) {
        const uint8_t* record = list->records + uint64_t(i) * qel::ZoneComponentRecord_Size;
        const uint8_t* data = ReadBirthField<const uint8_t*>(record, InstanceDesignData::PlacementDescriptor);
        if (data != nullptr) {
            visit(record, data);
        }
    }
}

void FillPlacementParams(InstanceBirthParams& params, Instance* source, const uint8_t* record) {
    params.unitId = int32_t(Instance::GetStreamUnitId(source));
    params.ownUnitId = source->m_streamUnitId;
    params.gid = ReadBirthField<uint32_t>(record, InstanceDesignData::PlacementGid);
    params.sourceHandle = source->GetHandle();
    params.placementRecord = record;
}

void BirthOrQueue(Instance* source, InstanceBirthParams& params) {
    if ((source->GetStateFlags() & Instance::ISF_SYNC_INIT) != 0) {
        if (GetInstanceBirthServices().queuePlacementBirth != nullptr) {
            GetInstanceBirthServices().queuePlacementBirth(params);
        }
        return;
    }
    params.BirthPlacementInstance();
}

} // namespace

void Instance::BirthTimelinePlacements() {
    ForEachPlacementRecord(this, qel::TypeName_timeline, [this](const uint8_t* record, const uint8_t*) {
        TimelineInstanceBirthParams params;
        FillPlacementParams(params, this, record);
        BirthOrQueue(this, params);
    });
}

void Instance::BirthActionGraphPlacements() {
    const InstanceBirthServices& services = GetInstanceBirthServices();
    if ((GetStateFlags() & ISF_SYNC_INIT) != 0 && services.announceActionGraphPlacements != nullptr) {
        uint32_t count = 0;
        ForEachPlacementRecord(this, qel::TypeName_actiongraphs, [&count](const uint8_t*, const uint8_t*) { ++count; });
        services.announceActionGraphPlacements(this, count);
    }
    ForEachPlacementRecord(this, qel::TypeName_actiongraphs, [this](const uint8_t* record, const uint8_t* data) {
        ActionGraphPlacementBirthParams params;
        FillPlacementParams(params, this, record);
        params.placementData = data;
        params.graph = ReadBirthField<const void*>(data, 8);
        BirthOrQueue(this, params);
    });
    SetStateFlags(ISF_AG_PLACEMENTS_BORN);
}

void Instance::ReleaseInitHold() {
    const uint32_t state = GetLifecycleState();
    const bool waiting = state == LIFECYCLE_BORN || state == LIFECYCLE_WAITING_FOR_INIT;
    if ((m_flags & IF_REMOVED) != 0 || !waiting || m_initHolds <= 0) {
        if (m_initHolds > 0) {
            --m_initHolds;
        }
        return;
    }
    if (--m_initHolds != 0) {
        return;
    }
    // Whether this instance holds its own source is read before initialisation frees the parameters.
    bool holder = false;
    bool releasesSource = false;
    if (m_birthParams != nullptr && m_birthParams->GetKind() == InstanceBirthParams::KIND_OBJECT) {
        const auto* params = static_cast<const ObjectInstanceBirthParams*>(m_birthParams);
        holder = params->overrideRecord != nullptr && params->overrideRecord[InstanceDesignData::OverrideResident] == 0;
        releasesSource = (params->birthFlags & (InstanceBirthParams::BF_NO_HOLD | InstanceBirthParams::BF_NO_HOLD_2)) == 0;
    }
    SetLifecycleState(LIFECYCLE_WAITING_FOR_INIT);
    if ((GetStateFlags() & ISF_SYNC_INIT) != 0) {
        SetLifecycleState(LIFECYCLE_LIVE);
        BirthTimelinePlacements();
        BirthActionGraphPlacements();
    } else if ((GetStateFlags() & ISF_INIT_READY) != 0) {
        Init();
    }
    if (holder) {
        SetStateFlags(ISF_HOLD_RELEASED);
        if (releasesSource) {
            if (Instance* linked = FindLinkedInstance()) {
                linked->ReleaseInitHold();
            }
        }
    }
}

uint32_t Instance::GetUpdateClass() {
    const uint32_t cached = (m_flags & IF_UPDATE_CLASS_MASK) >> 27;
    if (cached != 0) {
        return cached;
    }
    uint32_t result = 1;
    if ((GetStateFlags() & ISF_RESIDENT) == 0) {
        Instance* linked = FindLinkedInstance();
        const uint32_t linkedClass = linked != nullptr && linked != this ? linked->GetUpdateClass() : 1;
        const qel::ObjectZone* zone = m_objectRef;
        if (zone == nullptr) {
            result = 3;
        } else {
            const uint8_t* override = OverrideOf(m_objectRef);
            const uint8_t* objectData = zone->GetObjectData();
            const int32_t overrideClass =
                override != nullptr ? ReadBirthField<int32_t>(override, InstanceDesignData::OverrideClass) : 0;
            const int32_t objectClass =
                objectData != nullptr ? ReadBirthField<int32_t>(objectData, InstanceDesignData::ObjectClass) : 0;
            const uint32_t* flags = qel::ObjectZone::GetObjectFlags(zone);
            // Class values outside 1 to 3 are not classes: they are passed over.
            if (overrideClass >= 1 && overrideClass <= 3) {
                result = uint32_t(overrideClass);
            } else if (objectClass >= 1 && objectClass <= 3) {
                result = uint32_t(objectClass);
            } else if (zone->FindTypeData(qel::TypeName_destructible) != nullptr ||
                       (flags != nullptr && (*flags & 0x1) != 0)) {
                result = 3;
            } else if (linkedClass != 1) {
                result = 2;
            } else {
                result = zone->FindTypeData(qel::TypeName_physical) != nullptr ? 3 : 1;
            }
        }
    }
    m_flags = (m_flags & ~IF_UPDATE_CLASS_MASK) | (result << 27);
    return result;
}
