#include "engine/instance/InstanceBirthParams.h"

#include "engine/core/LogChannel.h"
#include "engine/core/math/Euler.h"
#include "engine/instance/Instance.h"
#include "engine/instance/InstanceArray.h"
#include "engine/object/HashTypeName.h"
#include "engine/object/ObjectComponent.h"
#include "engine/object/ObjectZone.h"
#include "engine/object/ObjectZoneManager.h"

#include <cstring>

namespace {

InstanceBirthServices s_birthServices;

template <class T> T ReadParamsField(const uint8_t* data, uint32_t offset) {
    T value;
    std::memcpy(&value, data + offset, sizeof(T));
    return value;
}

const ObjectInstanceBirthParams* AsObject(const InstanceBirthParams* params) {
    return params->GetKind() == InstanceBirthParams::KIND_OBJECT
               ? static_cast<const ObjectInstanceBirthParams*>(params)
               : nullptr;
}

// The stream units of a birth: {unit the instance is filed under now, unit it belongs to}; false when no
// positive unit is known.
struct BirthUnits {
    int32_t unit = -1;
    int32_t ownUnit = -1;
};

bool ResolveBirthUnits(const InstanceBirthParams& params, BirthUnits* out) {
    const ObjectInstanceBirthParams* object = AsObject(&params);
    if (object != nullptr && object->GetSavedState() != nullptr) {
        out->unit = out->ownUnit = object->GetSavedUnit();
        return true;
    }
    if (params.sourceHandle != 0) {
        if (const Instance* source = Instance::FromHandle(params.sourceHandle)) {
            out->unit = out->ownUnit = int32_t(Instance::GetStreamUnitId(source));
        } else {
            out->unit = -1;
            out->ownUnit = params.ownUnitId;
        }
        return true;
    }
    out->unit = params.unitId;
    if (out->unit <= 0) {
        return false;
    }
    out->ownUnit = params.ownUnitId > 0 ? params.ownUnitId : out->unit;
    return true;
}

bool IsQueuedForUnload(const InstanceBirthParams& params) {
    return s_birthServices.isUnitQueuedForUnload != nullptr &&
           s_birthServices.isUnitQueuedForUnload(params.ownUnitId & 0xFFFF);
}

// Co-op flags: a local replicated instance is the authority; an instance replicating another peer's is
// not, unless its object is not replicated. Outside a session every instance is its own authority.
void ApplyNetFlags(Instance* instance, uint8_t netFlags, bool sessionApplies, bool replicated) {
    if (!sessionApplies || s_birthServices.isCoopSessionActive == nullptr ||
        !s_birthServices.isCoopSessionActive()) {
        instance->m_flags |= Instance::IF_AUTHORITY;
        return;
    }
    if ((netFlags & 0x07) != 0) {
        instance->m_flags |= Instance::IF_NET_LOCAL | Instance::IF_AUTHORITY;
        instance->m_flags &= ~Instance::IF_NET_REMOTE;
    }
    if ((netFlags & 0x38) != 0) {
        instance->m_flags |= Instance::IF_NET_REMOTE;
        instance->m_flags &= ~(Instance::IF_NET_LOCAL | Instance::IF_AUTHORITY);
        if (!replicated) {
            instance->m_flags |= Instance::IF_AUTHORITY;
        }
    } else {
        instance->m_flags |= Instance::IF_AUTHORITY;
    }
}

// Files the instance under the unit when it is not its current one.
void MoveToUnit(Instance* instance, int32_t unit) {
    if (s_birthServices.moveToStreamUnit != nullptr && unit >= 0 &&
        uint32_t(unit) != Instance::GetStreamUnitId(instance)) {
        s_birthServices.moveToStreamUnit(instance, unit);
    }
}

} // namespace

void SetInstanceBirthServices(const InstanceBirthServices& services) {
    s_birthServices = services;
}

const InstanceBirthServices& GetInstanceBirthServices() {
    return s_birthServices;
}

// ---- parameters --------------------------------------------------------------------------------------

Instance* InstanceBirthParams::GetSource() const {
    return sourceHandle != 0 ? Instance::FromHandle(sourceHandle) : nullptr;
}

uint64_t InstanceBirthParams::GetPlacementKey() const {
    return placementRecord != nullptr ? ReadParamsField<uint64_t>(placementRecord, InstanceDesignData::PlacementKey)
                                      : 0;
}

uint32_t InstanceBirthParams::GetGID() const {
    return gid != 0 ? gid : Instance::NextZoneItemGID();
}

void InstanceBirthParams::SetRootMatrix(const qel::Matrix& matrix) {
    rootMatrix = matrix;
    extraFlags |= EF_ROOT_MATRIX;
}

void InstanceBirthParams::SetUniqueID(uint64_t id) {
    uniqueId = id;
    birthFlags |= BF_UNIQUE_ID;
}

void InstanceBirthParams::ComputeUniqueID(uint64_t* out, int32_t unit, uint32_t itemGid) const {
    if (placementRecord != nullptr) {
        const Instance* source = GetSource();
        *out = Instance::Combine(source != nullptr ? source->GetUniqueID() : 0, GetPlacementKey());
        return;
    }
    *out = Instance::Combine(uint64_t(int64_t(unit)), uint64_t(itemGid));
}

void InstanceBirthParams::GetUniqueID(uint64_t* out, int32_t unit, uint32_t itemGid) const {
    const ObjectInstanceBirthParams* object = AsObject(this);
    if (object != nullptr && object->GetSavedState() != nullptr) {
        *out = object->GetSavedUniqueID();
        return;
    }
    ComputeUniqueID(out, unit, itemGid);
}

void InstanceBirthParams::GetTransform(qel::Vector3* outPosition, qel::Vector3* outRotation,
                                       bool ignoreSavedState) const {
    bool havePosition = false;
    bool haveRotation = false;
    const ObjectInstanceBirthParams* object = AsObject(this);
    if (!ignoreSavedState && object != nullptr && object->GetSavedState() != nullptr) {
        const uint8_t* block = object->GetSavedState();
        const uint8_t presence = block[InstanceSavedState::Presence];
        uint32_t offset = InstanceSavedState::Vectors;
        if ((presence & InstanceSavedState::PositionPresent) != 0) {
            qel::Vector3 origin;
            if (s_birthServices.getUnitOrigin != nullptr) {
                s_birthServices.getUnitOrigin(object->GetSavedUnit(), &origin);
            }
            *outPosition = {ReadParamsField<float>(block, offset) + origin.x, ReadParamsField<float>(block, offset + 4) + origin.y,
                            ReadParamsField<float>(block, offset + 8) + origin.z, 0.0f};
            offset += 12;
            havePosition = true;
        }
        if ((presence & InstanceSavedState::RotationPresent) != 0) {
            *outRotation = {ReadParamsField<float>(block, offset), ReadParamsField<float>(block, offset + 4),
                            ReadParamsField<float>(block, offset + 8), 0.0f};
            haveRotation = true;
        }
    }
    if (!havePosition && (birthFlags & BF_POSITION) != 0) {
        *outPosition = position;
        havePosition = true;
    }
    if (!haveRotation && (birthFlags & BF_ROTATION) != 0) {
        *outRotation = rotation;
        haveRotation = true;
    }
    if ((birthFlags & BF_MATRIX) != 0) {
        if (!havePosition) {
            *outPosition = transformMatrix[3];
            outPosition->w = 0.0f;
            havePosition = true;
        }
        if (!haveRotation) {
            qel::MatrixToEulerXYZ(*outRotation, transformMatrix);
            haveRotation = true;
        }
    }
    if (const Instance* source = GetSource()) {
        if (!havePosition) {
            *outPosition = source->m_position;
            havePosition = true;
        }
        if (!haveRotation) {
            *outRotation = source->m_rotation;
            haveRotation = true;
        }
    }
    if (!havePosition) {
        *outPosition = qel::Vector3{};
    }
    if (!haveRotation) {
        *outRotation = qel::Vector3{};
    }
}

ObjectInstanceBirthParams::ObjectInstanceBirthParams(uint32_t object, int32_t unit)
    : InstanceBirthParams(KIND_OBJECT), objectId(object) {
    unitId = ownUnitId = unit;
}

ObjectInstanceBirthParams::ObjectInstanceBirthParams(const uint8_t* record, int32_t unit)
    : InstanceBirthParams(KIND_OBJECT), overrideRecord(record),
      objectId(record != nullptr ? ReadParamsField<uint32_t>(record, qel::PlacementOverride_ZoneId) : 0) {
    unitId = ownUnitId = unit;
}

ObjectInstanceBirthParams::ObjectInstanceBirthParams(const ObjectInstanceBirthParams& other)
    : InstanceBirthParams(other) {
    CopyFrom(other);
}

ObjectInstanceBirthParams& ObjectInstanceBirthParams::operator=(const ObjectInstanceBirthParams& other) {
    if (this != &other) {
        InstanceBirthParams::operator=(other);
        FreeOwned();
        CopyFrom(other);
    }
    return *this;
}

ObjectInstanceBirthParams::~ObjectInstanceBirthParams() {
    FreeOwned();
}

void ObjectInstanceBirthParams::CopyFrom(const ObjectInstanceBirthParams& other) {
    overrideRecord = other.overrideRecord;
    objectId = other.objectId;
    objectFlags = other.objectFlags;
    reserved2 = other.reserved2;
    reserved3 = other.reserved3;
    reservedVector = other.reservedVector;
    savedState = nullptr;
    savedStateSize = 0;
    if (other.savedState != nullptr) {
        savedState = new uint8_t[other.savedStateSize];
        std::memcpy(savedState, other.savedState, other.savedStateSize);
        savedStateSize = other.savedStateSize;
    }
    scriptObject = nullptr;
    SetScriptObject(other.scriptObject);
}

void ObjectInstanceBirthParams::FreeOwned() {
    delete[] savedState;
    savedState = nullptr;
    savedStateSize = 0;
    SetScriptObject(nullptr);
}

void ObjectInstanceBirthParams::SetPosition(const qel::Vector3& value) {
    position = value;
    birthFlags |= BF_POSITION;
}

void ObjectInstanceBirthParams::SetRotation(const qel::Vector3& value) {
    rotation = value;
    birthFlags |= BF_ROTATION;
}

void ObjectInstanceBirthParams::SetScale(const qel::Vector3& value) {
    scale = value;
    birthFlags |= BF_SCALE;
}

void ObjectInstanceBirthParams::SetMatrix(const qel::Matrix& matrix) {
    transformMatrix = matrix;
    birthFlags |= BF_MATRIX;
}

void ObjectInstanceBirthParams::SetPlacement(uint32_t placementGid, const uint8_t* record) {
    gid = placementGid;
    if (record != nullptr) {
        placementRecord = record;
    }
}

bool ObjectInstanceBirthParams::SetSavedState(const uint8_t* block, size_t bytes) {
    delete[] savedState;
    savedState = nullptr;
    savedStateSize = 0;
    if (block == nullptr) {
        return true;
    }
    // The header, the optional vectors and both payloads must lie inside the block, and the block inside
    // the bytes given.
    if (bytes < InstanceSavedState::Vectors) {
        qel::ReportFatalError("Instance saved state: a block of %zu bytes is shorter than its header", bytes);
        return false;
    }
    const uint64_t declared = uint64_t(ReadParamsField<uint32_t>(block, InstanceSavedState::Header) >> 8) * 4;
    const uint8_t presence = block[InstanceSavedState::Presence];
    const uint64_t vectors = ((presence & InstanceSavedState::PositionPresent) != 0 ? 12 : 0) +
                             ((presence & InstanceSavedState::RotationPresent) != 0 ? 12 : 0);
    const uint64_t needed = InstanceSavedState::Vectors + vectors +
                            ReadParamsField<uint32_t>(block, InstanceSavedState::MessageLength) +
                            ReadParamsField<uint32_t>(block, InstanceSavedState::StateLength);
    if (declared > bytes || needed > declared) {
        qel::ReportFatalError("Instance saved state: the block declares %llu bytes and needs %llu, but %zu are "
                              "given",
                              static_cast<unsigned long long>(declared), static_cast<unsigned long long>(needed),
                              bytes);
        return false;
    }
    savedState = new uint8_t[declared];
    std::memcpy(savedState, block, declared);
    savedStateSize = size_t(declared);
    return true;
}

void ObjectInstanceBirthParams::SetScriptObject(void* object) {
    if (object == scriptObject) {
        return;
    }
    if (object != nullptr && s_birthServices.retainScriptObject != nullptr) {
        s_birthServices.retainScriptObject(object);
    }
    if (scriptObject != nullptr && s_birthServices.releaseScriptObject != nullptr) {
        s_birthServices.releaseScriptObject(scriptObject);
    }
    scriptObject = object;
}

int32_t ObjectInstanceBirthParams::GetSavedUnit() const {
    return ReadParamsField<int32_t>(savedState, InstanceSavedState::Unit);
}

uint64_t ObjectInstanceBirthParams::GetSavedUniqueID() const {
    return ReadParamsField<uint64_t>(savedState, InstanceSavedState::UniqueId);
}

uint32_t ObjectInstanceBirthParams::GetSavedMessageLength() const {
    return ReadParamsField<uint32_t>(savedState, InstanceSavedState::MessageLength);
}

uint32_t ObjectInstanceBirthParams::GetSavedStateLength() const {
    return ReadParamsField<uint32_t>(savedState, InstanceSavedState::StateLength);
}

const uint8_t* ObjectInstanceBirthParams::GetSavedMessage() const {
    const uint8_t presence = savedState[InstanceSavedState::Presence];
    return savedState + InstanceSavedState::Vectors +
           ((presence & InstanceSavedState::PositionPresent) != 0 ? 12 : 0) +
           ((presence & InstanceSavedState::RotationPresent) != 0 ? 12 : 0);
}

const uint8_t* ObjectInstanceBirthParams::GetSavedStateStream() const {
    return GetSavedMessage() + GetSavedMessageLength();
}

// ---- birth -------------------------------------------------------------------------------------------

Instance* InstanceBirthParams::Birth() {
    const ObjectInstanceBirthParams* object = AsObject(this);
    if (object == nullptr || IsQueuedForUnload(*this)) {
        return nullptr;
    }
    BirthUnits units;
    if (!ResolveBirthUnits(*this, &units)) {
        return nullptr;
    }
    qel::ObjectZoneManager* zones = qel::ObjectZoneManager::Get();
    qel::ObjectZone* zone = zones->FindLoadedZone(object->objectId);
    const uint8_t* override = object->overrideRecord;
    const bool resident = override != nullptr && override[InstanceDesignData::OverrideResident] != 0;

    // The zone request and the object reference are taken before the slot; both are given back when the
    // table turns out to be full.
    const bool requested = zones->RequestZone(object->objectId, false, nullptr, 3);
    const uint32_t itemGid = GetGID();
    uint64_t id = 0;
    if ((birthFlags & BF_UNIQUE_ID) != 0) {
        id = uniqueId;
    } else {
        GetUniqueID(&id, units.ownUnit, itemGid);
    }
    qel::ObjectZoneRef* ref = nullptr;
    if (gid != 0 && override != nullptr) {
        ref = qel::ObjectZoneRef::CreateForPlacement(override, placementRecord);
    } else if (object->objectId != 0) {
        ref = qel::ObjectZoneRef::Create(object->objectId);
    }

    Instance* instance = InstanceArray::Get().Alloc();
    if (instance == nullptr) {
        delete ref;
        if (requested) {
            zones->ReleaseZone(object->objectId, false, nullptr);
        }
        return nullptr;
    }
    // Destruction gives the zone back through the object reference; a zone that is not loaded yet gives
    // none, so its request is given back now instead of being held for ever.
    if (requested && ref == nullptr) {
        zones->ReleaseZone(object->objectId, false, nullptr);
    }
    instance->m_gridIndex = 0xFFFF;
    instance->m_activationIndex = 0xFFFF;
    instance->SetStateFlags(Instance::ISF_SYNC_INIT);
    instance->m_uniqueID = id;
    instance->m_placement = placementRecord;
    instance->SetObjectZone(zone);
    if ((object->objectFlags & ObjectInstanceBirthParams::OBF_BIRTH_FLAG) != 0) {
        instance->m_flags |= Instance::IF_BIRTH_FLAG;
    }
    const uint32_t* objectFlagsWord = qel::ObjectZone::GetObjectFlags(zone);
    const uint32_t designFlags = objectFlagsWord != nullptr ? *objectFlagsWord : 0;
    const uint8_t* objectData = zone != nullptr ? zone->GetObjectData() : nullptr;
    const bool replicated = (objectData != nullptr &&
                             (ReadParamsField<uint32_t>(objectData, qel::ObjectData_ExtraFlags) & 0x1) != 0) ||
                            (override != nullptr && override[InstanceDesignData::OverrideReplicate] != 0);
    ApplyNetFlags(instance, netFlags, zone != nullptr, replicated);
    if (resident) {
        instance->SetStateFlags(Instance::ISF_RESIDENT);
    }
    instance->LinkToSource(*this, units.unit);
    instance->m_objectRef = ref;

    qel::Vector3 bornPosition;
    qel::Vector3 bornRotation;
    GetTransform(&bornPosition, &bornRotation, (designFlags & 0x80000) != 0);
    const qel::Vector3 bornScale = (birthFlags & BF_SCALE) != 0 ? scale : qel::Vector3{1.0f, 1.0f, 1.0f, 0.0f};
    instance->InitCoreComponents(ref, ownUnitId, bornPosition, bornRotation, *this);

    instance->m_flags &= ~(Instance::IF_CLASS_ONE | Instance::IF_UPDATE_CLASS_MASK);
    instance->m_removalPass = 0;
    if (instance->GetUpdateClass() == 1) {
        instance->m_flags |= Instance::IF_CLASS_ONE;
    }
    instance->SetUniqueID(id);
    MoveToUnit(instance, units.unit);
    instance->m_streamUnitId = uint16_t(units.ownUnit);
    instance->SetBirthTransform(bornPosition, bornRotation);
    instance->SetupPhysics(bornScale, *this);
    if (qel::ObjectComponent* component = Instance::GetObjectComponent(instance)) {
        component->BindObjectType(3);
    }

    const bool holdsSync = resident || (designFlags & 0x800000) != 0;
    if (!holdsSync) {
        instance->ClearStateFlags(Instance::ISF_SYNC_INIT);
        const Instance* owner = Instance::FromHandle(instance->m_ownerHandle);
        if ((birthFlags & BF_NO_HOLD) != 0 || (object->objectFlags & ObjectInstanceBirthParams::OBF_NO_HOLD) != 0 ||
            owner == nullptr || owner->GetLifecycleState() == Instance::LIFECYCLE_LIVE ||
            (owner->GetStateFlags() & Instance::ISF_SYNC_INIT) != 0) {
            instance->SetStateFlags(Instance::ISF_INIT_READY);
        }
    }
    const qel::ObjectZoneSharedData* shared = zone != nullptr ? zone->GetSharedData() : nullptr;
    if ((resident || (shared != nullptr && shared->GetStreamLayerCount() != 0)) &&
        s_birthServices.createStreamLayerComponent != nullptr) {
        s_birthServices.createStreamLayerComponent(instance);
    }
    if (zone != nullptr) {
        uint32_t children = 0;
        uint32_t graphs = 0;
        zone->GetSharedData()->GetComponentTable().Find(qel::TypeName_objectref, &children);
        zone->GetSharedData()->GetComponentTable().Find(qel::TypeName_actiongraphs, &graphs);
        instance->m_spawned.Reserve(children + graphs);
    }
    instance->SetLifecycleState(Instance::LIFECYCLE_BORN);
    instance->m_birthParams = Clone();
    instance->CreatePlacementChildren(zone, bornScale, units.unit, units.ownUnit);

    if ((instance->GetStateFlags() & Instance::ISF_SYNC_INIT) != 0) {
        instance->Init();
    } else if (instance->m_initHolds != 0) {
        return instance;
    } else if ((instance->GetStateFlags() & Instance::ISF_INIT_READY) != 0) {
        instance->Init();
    } else {
        instance->SetLifecycleState(Instance::LIFECYCLE_WAITING_FOR_INIT);
    }

    // A placed instance that is not resident holds its source until its own birth has finished.
    if (override != nullptr && override[InstanceDesignData::OverrideResident] == 0) {
        instance->SetStateFlags(Instance::ISF_HOLD_RELEASED);
        if ((object->objectFlags & ObjectInstanceBirthParams::OBF_NO_HOLD) == 0 &&
            (birthFlags & (BF_NO_HOLD | BF_NO_HOLD_2)) == 0) {
            if (Instance* linked = instance->FindLinkedInstance()) {
                linked->ReleaseInitHold();
            }
        }
    }
    return instance;
}

Instance* InstanceBirthParams::BirthPlacementInstance() {
    if (kind == KIND_OBJECT || IsQueuedForUnload(*this)) {
        return nullptr;
    }
    BirthUnits units;
    if (!ResolveBirthUnits(*this, &units)) {
        return nullptr;
    }
    const uint32_t itemGid = GetGID();
    uint64_t id = 0;
    GetUniqueID(&id, units.ownUnit, itemGid);
    Instance* instance = InstanceArray::Get().Alloc();
    if (instance == nullptr) {
        return nullptr;
    }
    instance->m_gridIndex = 0xFFFF;
    instance->m_activationIndex = 0xFFFF;
    ApplyNetFlags(instance, netFlags, true, false);
    instance->m_uniqueID = id;
    instance->m_placement = placementRecord;
    instance->m_streamUnitId = uint16_t(units.ownUnit);
    if (s_birthServices.isRegisteredWithStreamLayers != nullptr &&
        s_birthServices.isRegisteredWithStreamLayers(instance)) {
        MoveToUnit(instance, units.unit);
    }
    instance->LinkToSource(*this, units.unit);

    qel::Vector3 bornPosition;
    qel::Vector3 bornRotation;
    GetTransform(&bornPosition, &bornRotation, false);
    instance->SetUniqueID(id);
    instance->SetBirthTransform(bornPosition, bornRotation);
    instance->ClearComponentSlot(5);

    const uint8_t* descriptor =
        placementRecord != nullptr ? ReadParamsField<const uint8_t*>(placementRecord, InstanceDesignData::PlacementDescriptor)
                                   : nullptr;
    if (kind == KIND_ACTION_GRAPH) {
        const auto* graphParams = static_cast<const ActionGraphPlacementBirthParams*>(this);
        if (s_birthServices.createActionGraphInstance != nullptr) {
            const uint8_t flags = graphParams->placementData != nullptr ? graphParams->placementData[0] : 0;
            s_birthServices.createActionGraphInstance(instance, graphParams->graph, flags);
        }
    } else if (s_birthServices.createTimelinePlacement != nullptr) {
        s_birthServices.createTimelinePlacement(instance, descriptor);
    }

    instance->SetLifecycleState(Instance::LIFECYCLE_LIVE);
    instance->SetStateFlags(Instance::ISF_INITIALISED);
    instance->m_removalPass = 0;
    Instance::NotifyBirthListeners(instance->GetUniqueID(), instance);
    if (s_birthServices.registerActionGraphs != nullptr) {
        s_birthServices.registerActionGraphs(instance, instance->GetUniqueID());
    }
    Instance* linked = instance->FindLinkedInstance();
    if (kind == KIND_ACTION_GRAPH && linked != nullptr && (linked->GetStateFlags() & Instance::ISF_SYNC_INIT) != 0 &&
        s_birthServices.actionGraphPlacementBorn != nullptr) {
        s_birthServices.actionGraphPlacementBorn(linked);
    }
    return instance;
}
