// Instance services: queries, the hide message, object-type tests, the stream unit, the script object, the
// physics pose, the event responses of the effect data and of animation events, and the stream layers of
// the object.
#include "engine/instance/Instance.h"

#include "engine/core/LogChannel.h"
#include "engine/instance/HierarchyComponent.h"
#include "engine/instance/InstanceArray.h"
#include "engine/instance/InstanceBirthParams.h"
#include "engine/instance/InstanceServices.h"
#include "engine/instance/TransformComponent.h"
#include "engine/object/HashTypeName.h"
#include "engine/object/ObjectComponent.h"
#include "engine/object/ObjectZone.h"

#include <cstring>

namespace {

InstanceServiceHooks s_serviceHooks;
uint64_t s_queryCaller = 0;

template <class T> T ReadResponseField(const uint8_t* data, uint32_t offset) {
    T value;
    std::memcpy(&value, data + offset, sizeof(T));
    return value;
}

// Event-response records: 16 bytes, ended by the control word 0xFFFF.
constexpr uint32_t ResponseRecordSize = 16;
constexpr uint16_t ResponseListEnd = 0xFFFF;
constexpr uint16_t ResponseTypeMask = 0x7;
constexpr uint16_t ResponseDisabled = 0x8;
constexpr uint32_t ResponseGroupShift = 5;
constexpr uint16_t ResponseGroupMask = 0x7;
// A list longer than this is damaged data without its end marker.
constexpr uint32_t ResponseListLimit = 4096;

struct ResponseRecord {
    uint16_t control;
    int16_t startTime;
    uint8_t eventId;
    const uint8_t* data;
};

ResponseRecord ReadResponse(const uint8_t* record) {
    return {ReadResponseField<uint16_t>(record, 0), ReadResponseField<int16_t>(record, 2), record[4],
            ReadResponseField<const uint8_t*>(record, 8)};
}

} // namespace

void SetInstanceServiceHooks(const InstanceServiceHooks& hooks) {
    s_serviceHooks = hooks;
}

const InstanceServiceHooks& GetInstanceServiceHooks() {
    return s_serviceHooks;
}

intptr_t Instance::Query(int32_t queryId) {
    const qel::ObjectComponent* object = GetObjectComponent(this);
    if (object == nullptr || object->GetHandlers().query == nullptr) {
        return 0;
    }
    return object->GetHandlers().query(this, queryId);
}

intptr_t Instance::QueryWithCaller(int32_t queryId, uint64_t caller) {
    s_queryCaller = caller;
    const intptr_t answer = Query(queryId);
    s_queryCaller = 0;
    return answer;
}

uint64_t Instance::GetQueryCaller() {
    return s_queryCaller;
}

uint32_t Instance::HandleHideMessage(uint32_t message, void* data) {
    if (message != Message_Hide) {
        return message;
    }
    const bool hide = data != nullptr;
    if (s_serviceHooks.setDrawableHidden != nullptr) {
        s_serviceHooks.setDrawableHidden(this, hide);
    }
    if (s_serviceHooks.switchLights != nullptr) {
        s_serviceHooks.switchLights(this, !hide);
    }
    if (hide) {
        m_flags |= IF_COLLISION_DISABLED;
    } else {
        m_flags &= ~IF_COLLISION_DISABLED;
    }
    if (s_serviceHooks.setCollisionEnabled != nullptr) {
        s_serviceHooks.setCollisionEnabled(this, !hide);
    }
    return 0;
}

bool Instance::IsFullyHidden() const {
    return s_serviceHooks.isDrawableHidden != nullptr && s_serviceHooks.isDrawableHidden(this) &&
           (m_flags & IF_COLLISION_DISABLED) != 0 && s_serviceHooks.isCollisionFlagSet != nullptr &&
           s_serviceHooks.isCollisionFlagSet(this);
}

const char* Instance::GetObjectName() const {
    if (m_objectRef == nullptr) {
        return "";
    }
    const char* name = m_objectRef->GetName();
    return name != nullptr ? name : "";
}

bool Instance::IsObjectType(uint32_t objectId, bool includeAliases) const {
    const qel::ObjectZone* zone = m_objectRef;
    if (zone == nullptr) {
        zone = m_objectZone;
    }
    if (zone == nullptr) {
        return false;
    }
    return zone->GetZoneId() == objectId || (includeAliases && zone->HasTag(objectId));
}

bool Instance::IsAnyObjectType(const ObjectTypeTest* tests, uint32_t count) const {
    for (uint32_t i = 0; tests != nullptr && i < count; ++i) {
        if (IsObjectType(tests[i].objectId, tests[i].includeAliases)) {
            return true;
        }
    }
    return false;
}

namespace {
// An instance without authority whose stream component is locked to its unit keeps it unless forced.
bool StreamUnitLocked(const Instance* instance, const qel::StreamComponent* stream) {
    return (instance->m_flags & Instance::IF_AUTHORITY) == 0 && stream != nullptr &&
           s_serviceHooks.streamFlags != nullptr &&
           (s_serviceHooks.streamFlags(stream) & InstanceServiceHooks::StreamFlag_UnitLocked) != 0;
}
} // namespace

void Instance::SetStreamUnit(uint32_t unit, bool force) {
    qel::StreamComponent* stream = GetStreamComponent(this);
    if (!force && StreamUnitLocked(this, stream)) {
        return;
    }
    const uint32_t current = GetStreamUnitId(this);
    if (unit == current) {
        return;
    }
    if (stream == nullptr && s_serviceHooks.createStreamComponent != nullptr) {
        stream = s_serviceHooks.createStreamComponent(this, current);
    }
    if (stream != nullptr && s_serviceHooks.streamMoveInstance != nullptr) {
        s_serviceHooks.streamMoveInstance(stream, this, unit);
    }
}

void Instance::MoveToStreamUnit(uint32_t unit, bool force) {
    // At most two rounds: the second runs forced on the component the first one made.
    for (int round = 0; round < 2; ++round) {
        qel::StreamComponent* stream = GetStreamComponent(this);
        if (!force && StreamUnitLocked(this, stream)) {
            return;
        }
        if (stream != nullptr) {
            if (s_serviceHooks.streamSetCurrentUnit != nullptr) {
                s_serviceHooks.streamSetCurrentUnit(stream, unit);
            }
            return;
        }
        if (s_serviceHooks.createStreamComponent == nullptr ||
            s_serviceHooks.createStreamComponent(this, GetStreamUnitId(this)) == nullptr) {
            return;
        }
        force = true;
    }
}

void* Instance::GetScriptObject() {
    if (m_scriptObject == nullptr && (m_flags & IF_REMOVED) == 0) {
        CreateScriptComponent();
    }
    return m_scriptObject;
}

void Instance::SetAncestorPhysicsPose(bool on, bool option) {
    // Marks every attached child, and theirs, below this instance; the depth is bounded by the table.
    for (Instance* child = m_hierarchy != nullptr ? m_hierarchy->GetFirstChildInstance() : nullptr; child != nullptr;
         child = child->m_hierarchy != nullptr ? child->m_hierarchy->GetNextSiblingInstance() : nullptr) {
        if (on) {
            child->SetStateFlags(ISF_ANCESTOR_PHYSICS_POSE | (option ? ISF_PHYSICS_POSE_OPTION : 0));
        } else {
            child->ClearStateFlags(ISF_ANCESTOR_PHYSICS_POSE | ISF_PHYSICS_POSE_OPTION);
        }
        child->SetAncestorPhysicsPose(on, option);
    }
}

void Instance::StartPhysicsPose(const void* poseData, float blend, bool option) {
    if ((GetStateFlags() & ISF_PHYSICS_POSE) != 0) {
        return;
    }
    SetStateFlags(ISF_PHYSICS_POSE);
    if (option) {
        SetStateFlags(ISF_PHYSICS_POSE_OPTION);
    } else {
        ClearStateFlags(ISF_PHYSICS_POSE_OPTION);
    }
    if (s_serviceHooks.startPhysicsPose != nullptr) {
        s_serviceHooks.startPhysicsPose(this, poseData, blend, option);
    }
    SetAncestorPhysicsPose(true, option);
}

void Instance::EndPhysicsPose(const void* poseData, float blend) {
    if ((GetStateFlags() & ISF_PHYSICS_POSE) == 0) {
        return;
    }
    if (s_serviceHooks.endPhysicsPose != nullptr) {
        s_serviceHooks.endPhysicsPose(this, poseData, blend);
    }
    ClearStateFlags(ISF_PHYSICS_POSE | ISF_PHYSICS_POSE_OPTION);
    SetAncestorPhysicsPose(false, false);
}

void Instance::PlayEventFX(uint32_t eventId, uint32_t group, const qel::Vector3* position, const uint8_t* list) {
    if (eventId == EventResponse_Ignored) {
        return;
    }
    if (list == nullptr && s_serviceHooks.eventResponseList != nullptr) {
        list = s_serviceHooks.eventResponseList(this);
    }
    if (list == nullptr) {
        return;
    }
    for (uint32_t i = 0;; ++i) {
        if (i == ResponseListLimit) {
            qel::ReportFatalError("Damaged event responses of instance %llx: no end marker within %u records",
                          static_cast<unsigned long long>(m_uniqueID), ResponseListLimit);
            return;
        }
        const ResponseRecord record = ReadResponse(list + uint64_t(i) * ResponseRecordSize);
        if (record.control == ResponseListEnd) {
            return;
        }
        const uint32_t recordGroup = (record.control >> ResponseGroupShift) & ResponseGroupMask;
        if ((record.control & ResponseDisabled) != 0 || (recordGroup != 0 && recordGroup != group) ||
            record.eventId != eventId) {
            continue;
        }
        InstanceResponseParams params; // fresh for each response
        if (position != nullptr) {
            params.position = *position;
            params.flags |= InstanceResponseParams::Flag_Position;
        }
        PlayEventResponse(list + uint64_t(i) * ResponseRecordSize, record.control & ResponseTypeMask, params);
    }
}

bool Instance::PlayTimedResponses(const uint8_t* list, int32_t fromTime, int32_t toTime) {
    bool finished = true;
    for (uint32_t i = 0; list != nullptr; ++i) {
        if (i == ResponseListLimit) {
            qel::ReportFatalError("Damaged event responses: no end marker within %u records", ResponseListLimit);
            return finished;
        }
        const ResponseRecord record = ReadResponse(list + uint64_t(i) * ResponseRecordSize);
        if (record.control == ResponseListEnd) {
            return finished;
        }
        if (record.startTime >= toTime) {
            finished = false; // a later record, even a disabled one, keeps the list running
            continue;
        }
        if ((record.control & ResponseDisabled) == 0 && record.startTime >= fromTime) {
            PlayEventResponse(list + uint64_t(i) * ResponseRecordSize, record.control & ResponseTypeMask,
                              InstanceResponseParams());
        }
    }
    return finished;
}

void Instance::PlayEventResponse(const uint8_t* record, uint32_t type, const InstanceResponseParams& params) {
    const ResponseRecord response = ReadResponse(record);
    if (response.data == nullptr) {
        return;
    }
    switch (type) {
    case 0:
        PlaySoundAction(response.data, (params.flags & InstanceResponseParams::Flag_Position) != 0 ? &params.position
                                                                                                  : nullptr,
                        nullptr, false);
        break;
    case 1:
        if (s_serviceHooks.startEffect != nullptr) {
            s_serviceHooks.startEffect(this, response.data, params);
        }
        break;
    case 2:
        PlayAction(response.data);
        break;
    case 3:
        if (s_serviceHooks.applyGraphicsCommand != nullptr) {
            s_serviceHooks.applyGraphicsCommand(this, response.data);
        }
        break;
    case 4:
        PlayNamedAction(response.data, record);
        break;
    default:
        break;
    }
}

void Instance::PlayEventResponsesAt(const uint8_t* list, Instance* instance, uint32_t eventId,
                                    const qel::Vector3& position) {
    if (list == nullptr || instance == nullptr) {
        return;
    }
    for (uint32_t i = 0;; ++i) {
        if (i == ResponseListLimit) {
            qel::ReportFatalError("Damaged event responses: no end marker within %u records", ResponseListLimit);
            return;
        }
        const uint8_t* entry = list + uint64_t(i) * ResponseRecordSize;
        const ResponseRecord record = ReadResponse(entry);
        if (record.control == ResponseListEnd) {
            return;
        }
        const uint32_t recordGroup = (record.control >> ResponseGroupShift) & ResponseGroupMask;
        if ((record.control & ResponseDisabled) != 0 || recordGroup != 0 || record.eventId != eventId) {
            continue;
        }
        InstanceResponseParams params;
        params.position = position;
        params.flags |= InstanceResponseParams::Flag_Position;
        instance->PlayEventResponse(entry, record.control & ResponseTypeMask, params);
    }
}

namespace {

// The effect-or-script responses of animation events: the data's first i16 picks the kind.
constexpr int16_t AnimEffect_Nothing = 28;
constexpr int16_t AnimEffect_ScriptAction = 29; // the u32 at +0x04 names the script-side action
constexpr int16_t AnimEffect_ScriptMethod = 31; // the i16 at +0x02 is the fixed method's argument
constexpr uint32_t AnimEffect_ActionId = 0x04;
constexpr uint32_t AnimEffect_Argument = 0x02;

} // namespace

int32_t Instance::PlayAnimEventResponse(int32_t code, qel::Component* animComponent,
                                        const InstanceAnimEventRecord* record, intptr_t value) {
    (void)value;
    if (code != AnimCallback_EventResponse || animComponent == nullptr || record == nullptr ||
        record->data == nullptr) {
        return 0;
    }
    Instance* instance = animComponent->GetOwner();
    if (instance == nullptr) {
        return 0;
    }
    const uint8_t* data = record->data;
    switch (record->type) {
    case 0: {
        uint32_t switches[3] = {0, 0, 0};
        if (s_serviceHooks.collisionSwitchValues == nullptr ||
            !s_serviceHooks.collisionSwitchValues(instance, switches)) {
            switches[0] = switches[1] = switches[2] = 0;
        }
        instance->PlaySoundAction(data, record->position, switches, record->mirrored != 0);
        break;
    }
    case 1:
        switch (ReadResponseField<int16_t>(data, 0)) {
        case AnimEffect_Nothing:
            break;
        case AnimEffect_ScriptAction:
            if (s_serviceHooks.runScriptAction != nullptr) {
                s_serviceHooks.runScriptAction(ReadResponseField<uint32_t>(data, AnimEffect_ActionId));
            }
            break;
        case AnimEffect_ScriptMethod:
            if (void* script = instance->GetScriptObject(); script != nullptr && s_serviceHooks.callScriptFixedMethod != nullptr) {
                s_serviceHooks.callScriptFixedMethod(script, ReadResponseField<int16_t>(data, AnimEffect_Argument));
            }
            break;
        default:
            if (s_serviceHooks.startEffect != nullptr) {
                s_serviceHooks.startEffect(instance, data, InstanceResponseParams());
            }
            break;
        }
        break;
    case 2:
        instance->PlayAction(data);
        break;
    case 3:
        if (s_serviceHooks.applyGraphicsCommand != nullptr) {
            s_serviceHooks.applyGraphicsCommand(instance, data);
        }
        break;
    case 4:
        instance->PlayNamedAction(data, nullptr);
        break;
    default:
        break;
    }
    return 0;
}

void Instance::OnStreamLayerLoaded(const qel::SortedIDTable& layer) {
    for (uint32_t kind = 0; kind < InstanceServiceHooks::LayerContentCount; ++kind) {
        if (s_serviceHooks.addLayerContent[kind] != nullptr) {
            s_serviceHooks.addLayerContent[kind](this, layer);
        }
    }
    const qel::Vector3 scale = m_transform != nullptr ? m_transform->m_scale : qel::Vector3{1.0f, 1.0f, 1.0f, 1.0f};
    const auto unit = int32_t(GetStreamUnitId(this));
    CreatePlacementChildren(layer.FindEntry(qel::TypeName_objectref), scale, unit, unit);
}

uint32_t Instance::OnStreamLayerUnloaded(const qel::SortedIDTable& layer, InstanceListener* notifier) {
    for (uint32_t kind = 0; kind < InstanceServiceHooks::LayerContentCount; ++kind) {
        if (s_serviceHooks.removeLayerContent[kind] != nullptr) {
            s_serviceHooks.removeLayerContent[kind](this, layer);
        }
    }
    // The layer's placement children: a birth still queued is cancelled, a live child is queued for
    // removal.
    uint32_t removals = 0;
    uint32_t count = 0;
    const uint8_t* records = layer.Find(qel::TypeName_objectref, &count);
    for (uint32_t r = 0; records != nullptr && r < count; ++r) {
        uint64_t id = 0;
        CombineUniqueID(&id, this,
                        ReadResponseField<uint64_t>(records + uint64_t(r) * qel::ZoneComponentRecord_Size,
                                                    qel::ZoneComponentRecord_Key));
        if (s_serviceHooks.cancelPlacement != nullptr && s_serviceHooks.cancelPlacement(id)) {
            continue;
        }
        Instance* child = FindByUniqueID(id);
        if (child == nullptr || (child->m_flags & IF_REMOVED) != 0) {
            continue;
        }
        if (notifier != nullptr) {
            InstanceArray::Get().AddRemovalListener(id, notifier);
        }
        child->Kill();
        ++removals;
    }
    return removals;
}
