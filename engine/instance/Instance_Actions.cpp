// Sound actions, named actions and the action records of the design data, played on an instance.
#include "engine/instance/Instance.h"

#include "engine/core/event/EventSystem.h"
#include "engine/core/string/SharedString.h"
#include "engine/instance/InstanceServices.h"
#include "engine/object/HashTypeName.h"
#include "engine/object/InstanceRef.h"
#include "engine/object/NamedValueRef.h"
#include "engine/object/ObjectZone.h"
#include "engine/object/ObjectZoneManager.h"
#include "engine/sound/SoundEngineState.h"

#include <algorithm>
#include <cstring>

namespace {

template <class T> T ReadActionField(const uint8_t* data, uint32_t offset) {
    T value;
    std::memcpy(&value, data + offset, sizeof(T));
    return value;
}
template <class T> void WriteActionPayload(uint8_t* payload, uint32_t offset, const T& value) {
    std::memcpy(payload + offset, &value, sizeof(T));
}

// The design data of the instance: its object reference, else its object zone.
const qel::ObjectZone* DesignZoneOf(const Instance* instance) {
    if (instance->m_objectRef != nullptr) {
        return instance->m_objectRef;
    }
    return instance->GetObjectZone();
}

// Event value type codes of the action value types: 0 bool, 1 int, 2 float, 3 vector, 4 text, 5 symbol.
uint32_t ActionValueTypeCode(int32_t valueType) {
    static constexpr uint32_t codes[] = {2, 3, 4, 5, 7, 9};
    return valueType >= 0 && valueType < 6 ? codes[valueType] : 1;
}

// The actor index that names no actor in input events to referenced instances.
constexpr uint8_t ActorIndex_None = 27;

// Sound action record.
constexpr uint32_t SoundAction_Flags = 0x01;
constexpr uint32_t SoundAction_AttachMode = 0x02;
constexpr uint32_t SoundAction_AttachBone = 0x04;
constexpr uint32_t SoundAction_Id = 0x08;
constexpr uint32_t SoundAction_Spec = 0x10;
constexpr uint32_t SoundAction_BarkEnabled = 0x11;
constexpr uint32_t SoundAction_ParameterValue = 0x48;
constexpr uint8_t SoundFlag_PassedOn = 0x2;
constexpr uint8_t SoundFlag_SyncToTimeline = 0x4;
constexpr uint32_t SoundPostFlags = 0x10;

// Event payloads: type code at 0, shared string at 8, value at 16; input number at 32 for input events.
constexpr uint32_t EventPayloadSize = 32;
constexpr uint32_t InputEventPayloadSize = 40;

// The event that action-graph instance nodes listen to for their inputs, made once.
EventId InputEventId() {
    static const EventId id = EventSystem::GetEventId("AGInstanceNode_In_UsedByCodeOnly");
    return id;
}

// The 32-byte value payload of an event from a value type and the value's bytes; a text value becomes a
// shared string that the caller releases after posting (returned through `text`).
void BuildValuePayload(uint8_t* payload, int32_t valueType, const uint8_t* value, qel::SharedString** text) {
    WriteActionPayload<uint32_t>(payload, 0, ActionValueTypeCode(valueType));
    switch (valueType) {
    case 0:
    case 1:
        payload[16] = value[0];
        break;
    case 2:
        WriteActionPayload<int32_t>(payload, 16, ReadActionField<int16_t>(value, 0));
        break;
    case 3:
        WriteActionPayload<float>(payload, 16, ReadActionField<float>(value, 0));
        break;
    case 4:
        std::memcpy(payload + 16, value, 12);
        break;
    case 5: {
        *text = qel::SharedString::Create(ReadActionField<const char*>(value, 0));
        if (*text != nullptr) {
            (*text)->AddRef(); // the poster's reference, released after posting
        }
        WriteActionPayload<qel::SharedString*>(payload, 8, *text);
        WriteActionPayload<qel::SharedString*>(payload, 16, *text);
        break;
    }
    default:
        break;
    }
}

// The instance an actor index names: 0 the instance itself, else the animation component's link.
Instance* ActorOf(Instance* instance, int32_t actorIndex) {
    if (actorIndex == 0) {
        return instance;
    }
    const InstanceServiceHooks& hooks = GetInstanceServiceHooks();
    return hooks.actorInstance != nullptr ? hooks.actorInstance(instance, actorIndex) : nullptr;
}

void PostValueEvent(Instance* instance, const uint8_t* action) {
    const uint8_t mode = action[0x03];
    if (mode > 1 || EventSystem::Get() == nullptr) {
        return;
    }
    Instance* target = instance;
    const qel::ObjectZone* zone = DesignZoneOf(instance);
    if (zone != nullptr && zone->GetObjectData() != nullptr) {
        target = ActorOf(instance, ReadActionField<int8_t>(action, 0x20));
        if (target == nullptr) {
            return;
        }
    }
    const EventId id = EventId(ReadActionField<int32_t>(action, 0x04));
    uint8_t payload[EventPayloadSize] = {};
    qel::SharedString* text = nullptr;
    BuildValuePayload(payload, ReadActionField<uint16_t>(action, 0x08), action + 0x10, &text);
    if (mode == 0) {
        EventSystem::Get()->SendEvent(&id, target, EventPayloadSize, payload, 0);
    } else {
        EventSystem::Get()->BroadcastEvent(&id, nullptr, EventPayloadSize, payload, 0);
    }
    if (text != nullptr) {
        text->Release();
    }
}

void PostInputEvent(Instance* target, uint8_t input, int32_t valueType, const uint8_t* value) {
    if (target == nullptr || EventSystem::Get() == nullptr) {
        return;
    }
    uint8_t payload[InputEventPayloadSize] = {};
    qel::SharedString* text = nullptr;
    BuildValuePayload(payload, valueType, value, &text);
    payload[32] = input;
    const EventId id = InputEventId();
    EventSystem::Get()->BroadcastEvent(&id, target, InputEventPayloadSize, payload, 0);
    if (text != nullptr) {
        text->Release();
    }
}

// The zone an instance's design data comes from names `zoneId` as its own ID or among its tags.
bool IsOfZone(const Instance* instance, uint32_t zoneId) {
    const qel::ObjectZone* zone = instance != nullptr ? DesignZoneOf(instance) : nullptr;
    return zone != nullptr && (zone->GetZoneId() == zoneId || zone->HasTag(zoneId));
}

// The target of an input event that names another instance through placement reference data: in a unit
// zone the reference is rooted at the zone; in an object zone at the instance (or its actor) that owns it.
Instance* FindReferencedTarget(Instance* instance, const uint8_t* action) {
    const InstanceServiceHooks& hooks = GetInstanceServiceHooks();
    const uint8_t* reference = action + 0x08;
    const int32_t marker = ReadActionField<int32_t>(reference, 0x0C);
    const uint32_t zoneId = marker != 0 ? uint32_t(marker) : ReadActionField<uint32_t>(action, 0x30);
    const qel::ObjectZone* zone =
        qel::ObjectZoneManager::Get() != nullptr ? qel::ObjectZoneManager::Get()->FindLoadedZone(zoneId) : nullptr;
    if (zone == nullptr) {
        const qel::ObjectZone* own = DesignZoneOf(instance);
        if (own == nullptr || !own->HasTag(zoneId)) {
            return nullptr;
        }
        zone = own;
    }
    const qel::ObjectZoneSharedData* shared = zone->GetSharedData();
    const uint8_t* record = shared != nullptr ? shared->GetZoneRecord() : nullptr;
    if (record == nullptr || ReadActionField<const uint8_t*>(record, qel::ZoneRecord_ObjectData) == nullptr) {
        return nullptr;
    }
    const uint32_t zoneType = shared->GetZoneType();
    Instance* target = nullptr;
    if (zoneType == qel::HashTypeName("unit")) {
        qel::InstanceRef unitReference;
        unitReference.InitWithValueOrEmpty(reference, zoneId);
        target = Instance::FindByUniqueID(unitReference.GetUniqueID());
    }
    Instance* source = instance;
    if (marker != 0 && hooks.hasTimelinePlacement != nullptr && hooks.hasTimelinePlacement(instance)) {
        Instance* linked = instance->FindLinkedInstance();
        if (IsOfZone(linked, zoneId)) {
            source = linked;
        }
    }
    if (zoneType == qel::HashTypeName("object") && source->m_objectRef != nullptr) {
        const uint8_t actorIndex = action[0x03];
        if (actorIndex != ActorIndex_None) {
            source = hooks.actorInstance != nullptr ? hooks.actorInstance(source, actorIndex) : nullptr;
        }
        if (IsOfZone(source, zoneId)) {
            qel::InstanceRef ownedReference;
            ownedReference.InitWithOwnerOrEmpty(reference, source);
            target = ownedReference.GetInstance();
        }
    }
    return target;
}

void LightControl(const uint8_t* action) {
    const InstanceServiceHooks& hooks = GetInstanceServiceHooks();
    InstanceLightTarget target;
    target.kind = action[0x06];
    if (target.kind == 0) {
        target.group = ReadActionField<uint16_t>(action, 0x02);
    } else if (target.kind == 1) {
        target.reference[0] = ReadActionField<uint16_t>(action, 0x02);
        target.reference[1] = ReadActionField<uint16_t>(action, 0x04);
    } else {
        return;
    }
    const uint8_t operations = action[0x07];
    // A blend time of 0 or less applies at once.
    const auto blend = [action](uint32_t offset) { return std::max(0.0f, ReadActionField<float>(action, offset)); };
    if ((operations & 0x1) != 0 && hooks.lightSwitch != nullptr) {
        hooks.lightSwitch(target, action[0x08], blend(0x14));
    }
    if ((operations & 0x2) != 0 && hooks.lightValue != nullptr) {
        hooks.lightValue(target, 0, ReadActionField<float>(action, 0x0C), blend(0x18));
    }
    if ((operations & 0x4) != 0 && hooks.lightValue != nullptr) {
        hooks.lightValue(target, 1, ReadActionField<float>(action, 0x10), blend(0x1C));
    }
}

void SetNamedValue(Instance* instance, const uint8_t* action) {
    const char* name = ReadActionField<const char*>(action, 0x08);
    Instance* owner = ActorOf(instance, ReadActionField<int8_t>(action, 0x24));
    if (name == nullptr || owner == nullptr) {
        return;
    }
    const int32_t scope = ReadActionField<int32_t>(action, 0x10);
    qel::NamedValueRef reference;
    if (scope >= 0 && scope <= 3) {
        reference.InitFromDesignScope(scope, name, owner->GetHandle());
    } else {
        reference.Parse("");
    }
    switch (ReadActionField<int32_t>(action, 0x14)) {
    case 0:
        reference.SetBool(action[0x18] != 0);
        break;
    case 1:
        reference.SetInt(ReadActionField<int32_t>(action, 0x18));
        break;
    case 2:
        reference.SetFloat(ReadActionField<float>(action, 0x18));
        break;
    case 3:
        reference.SetVector3(ReadActionField<float>(action, 0x18), ReadActionField<float>(action, 0x1C),
                             ReadActionField<float>(action, 0x20));
        break;
    default:
        break;
    }
}

void SkeletalSound(Instance* instance, const uint8_t* action) {
    const InstanceServiceHooks& hooks = GetInstanceServiceHooks();
    if (hooks.hasSkeletalSound == nullptr || !hooks.hasSkeletalSound(instance)) {
        return;
    }
    const uint8_t mode = action[0x02];
    const int32_t slot = ReadActionField<int32_t>(action, 0x04);
    if (slot != -1 && hooks.skeletalSlot != nullptr) {
        hooks.skeletalSlot(instance, slot, mode);
    }
    const bool hasLists = ReadActionField<uint32_t>(action, 0x18) != 0 || ReadActionField<uint32_t>(action, 0x28) != 0;
    if (hasLists && hooks.skeletalList != nullptr) {
        hooks.skeletalList(instance, action + 0x08, mode);
    }
}

// The output-name hash of timelines: h = h XOR (32 h + h / 4 + c), each character a signed byte.
uint32_t HashOutputName(const char* name) {
    uint32_t h = 0;
    for (const char* c = name; c != nullptr && *c != '\0'; ++c) {
        h ^= 32u * h + h / 4u + uint32_t(int32_t(static_cast<signed char>(*c)));
    }
    return h;
}

// The bone ID of the mirror bone of the bone with that ID; the ID itself when either bone has no ID.
int16_t MirrorBoneID(const qel::ObjectZone* zone, uint16_t id) {
    uint16_t index = 0;
    if (!zone->TryFindBoneIndex(id, &index)) {
        return int16_t(id);
    }
    const uint16_t mirrored = zone->GetMirrorBone(uint8_t(index));
    // Entries past the skeleton's bone-ID entries read as ID 0; the walk ends at the first ID that maps
    // to no bone, or after every possible entry.
    for (uint32_t entry = 0; entry < 0xFFFF; ++entry) {
        const uint16_t candidate = zone->GetBoneID(uint16_t(entry));
        uint16_t candidateIndex = 0;
        if (!zone->TryFindBoneIndex(candidate, &candidateIndex)) {
            break;
        }
        if (candidateIndex == mirrored) {
            return int16_t(candidate);
        }
    }
    return int16_t(id);
}

} // namespace

void Instance::PlaySoundAction(const uint8_t* action, const qel::Vector3* position, const uint32_t* switches,
                               bool mirrored) {
    if (action == nullptr) {
        return;
    }
    const InstanceServiceHooks& hooks = GetInstanceServiceHooks();
    const uint8_t flags = action[SoundAction_Flags];
    const uint8_t* spec = action + SoundAction_Spec;
    const bool bound = ReadActionField<uint32_t>(spec, 0) != 0;
    const uint32_t id = ReadActionField<uint32_t>(action, SoundAction_Id);
    switch (action[0]) {
    case 0: {
        const uint32_t postFlags = (flags & SoundFlag_PassedOn) | SoundPostFlags;
        void* play = nullptr;
        if (bound) {
            void* gameObject = hooks.soundGameObject != nullptr ? hooks.soundGameObject(spec, this) : nullptr;
            if (gameObject == nullptr) {
                return;
            }
            if (position != nullptr) {
                if (hooks.placeGameObject != nullptr) {
                    hooks.placeGameObject(gameObject, *position);
                }
            } else {
                // The attach fields are design data shared by every play of the record: the bone is worked
                // on as a copy, so neither the negative-bone rule nor the mirroring changes the record.
                const uint8_t mode = action[SoundAction_AttachMode];
                int16_t bone = ReadActionField<int16_t>(action, SoundAction_AttachBone);
                if (mode == 0 && bone < 0) {
                    bone = 0;
                }
                const qel::ObjectZone* zone = DesignZoneOf(this);
                if (mirrored && m_transform != nullptr && zone != nullptr && bone >= 0) {
                    if (mode == 1) {
                        bone = int16_t(zone->GetMirrorBone(uint8_t(bone)));
                    } else if (mode == 2) {
                        bone = MirrorBoneID(zone, uint16_t(bone));
                    }
                }
                if (hooks.placeGameObjectAtAttach != nullptr) {
                    hooks.placeGameObjectAtAttach(gameObject, this, mode, bone);
                }
            }
            for (uint32_t i = 0; switches != nullptr && i < 3; ++i) {
                if (hooks.setSwitchFromTable != nullptr) {
                    hooks.setSwitchFromTable(gameObject, i, switches[i]);
                }
            }
            play = hooks.postEvent != nullptr ? hooks.postEvent(gameObject, id, postFlags) : nullptr;
        } else {
            play = hooks.postGlobalEvent != nullptr ? hooks.postGlobalEvent(id, postFlags) : nullptr;
        }
        if ((flags & SoundFlag_SyncToTimeline) != 0 && play != nullptr && hooks.setSyncSound != nullptr) {
            hooks.setSyncSound(this, play);
        }
        break;
    }
    case 1:
        if (action[SoundAction_BarkEnabled] != 0 && hooks.playBarkLine != nullptr) {
            hooks.playBarkLine(this, action + 0x04);
        }
        break;
    case 2: {
        const uint32_t group = ReadActionField<uint32_t>(action, 0x04);
        const uint32_t state = ReadActionField<uint32_t>(action, 0x08);
        if (group != 0 && state != 0) {
            AK::SoundEngine::SetState(group, state);
        }
        break;
    }
    case 3:
        if (hooks.setSwitch != nullptr) {
            hooks.setSwitch(this, ReadActionField<uint32_t>(action, 0x04), ReadActionField<uint32_t>(action, 0x08));
        }
        break;
    case 4: {
        const float value = ReadActionField<float>(action, SoundAction_ParameterValue);
        if (bound) {
            void* gameObject = hooks.soundGameObject != nullptr ? hooks.soundGameObject(spec, this) : nullptr;
            if (gameObject != nullptr && hooks.setRTPC != nullptr) {
                hooks.setRTPC(gameObject, id, value);
            }
        } else if (hooks.setGlobalRTPC != nullptr) {
            hooks.setGlobalRTPC(id, value);
        }
        break;
    }
    default:
        break;
    }
}

void Instance::PlayNamedAction(const uint8_t* data, const uint8_t* record) {
    if (data == nullptr) {
        return;
    }
    const InstanceServiceHooks& hooks = GetInstanceServiceHooks();
    switch (ReadActionField<uint16_t>(data, 0)) {
    case 0x22: {
        qel::InstanceRef light;
        light.InitWithValueOrEmpty(data + 0x08, ReadActionField<uint16_t>(data, 0x02));
        if (hooks.lightSetBytes != nullptr) {
            hooks.lightSetBytes(light.GetUniqueID(), data[0x28], data[0x29], data[0x2A]);
        }
        break;
    }
    case 0x23:
        if (hooks.playTimelineAnimation != nullptr) {
            const float startTime = record != nullptr ? float(ReadActionField<int16_t>(record, 2)) : 0.0f;
            hooks.playTimelineAnimation(this, data, startTime);
        }
        break;
    case 0x26:
        if (hooks.fireTimelineOutput != nullptr) {
            hooks.fireTimelineOutput(this, HashOutputName(ReadActionField<const char*>(data, 0x08)),
                                     ActionValueTypeCode(ReadActionField<uint16_t>(data, 0x10)), data + 0x18);
        }
        break;
    default:
        break;
    }
}

void Instance::PlayAction(const uint8_t* action) {
    if (action == nullptr) {
        return;
    }
    const InstanceServiceHooks& hooks = GetInstanceServiceHooks();
    const uint16_t kind = ReadActionField<uint16_t>(action, 0);
    switch (kind) {
    case 1:
    case 2:
    case 3: {
        float value = 0.0f;
        if (kind != 1) {
            const int16_t percentage = ReadActionField<int16_t>(action, 0x04);
            if (kind == 2 && percentage > 0) {
                value = float(percentage) * 0.01f;
            } else {
                const qel::ObjectZone* zone = DesignZoneOf(this);
                const void* drawable = zone != nullptr ? zone->FindTypeData(qel::HashTypeName("drawable")) : nullptr;
                value = drawable != nullptr ? ReadActionField<float>(static_cast<const uint8_t*>(drawable), 0x04)
                                            : 0.5f;
            }
        }
        if (hooks.setModelInstanceValue != nullptr) {
            hooks.setModelInstanceValue(this, value);
        }
        break;
    }
    case 4:
        PostValueEvent(this, action);
        break;
    case 5:
        PostInputEvent(this, action[0x03], ReadActionField<int8_t>(action, 0x04), action + 0x08);
        break;
    case 6:
        PostInputEvent(FindReferencedTarget(this, action), action[0x05], ReadActionField<int8_t>(action, 0x04),
                       action + 0x28);
        break;
    case 83:
        LightControl(action);
        break;
    case 86:
        SetNamedValue(this, action);
        break;
    case 126:
        SkeletalSound(this, action);
        break;
    default:
        break; // 0, unknown kinds and kinds above 126 do nothing
    }
}
