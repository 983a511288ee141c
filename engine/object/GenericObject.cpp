#include "engine/object/GenericObject.h"

#include "engine/core/event/EventSystem.h"
#include "engine/instance/Instance.h"
#include "engine/object/ObjectComponent.h"
#include "engine/object/ObjectZone.h"

#include <cstring>

namespace qel {

namespace {

GenericComponentOps g_componentOps[uint32_t(GenericComponent::Count)];

} // namespace

void SetGenericComponentOps(GenericComponent component, const GenericComponentOps& ops) {
    g_componentOps[uint32_t(component)] = ops;
}

const GenericComponentOps& GetGenericComponentOps(GenericComponent component) {
    return g_componentOps[uint32_t(component)];
}

intptr_t GenericObjectQuery(Instance* instance, int32_t question) {
    for (const GenericComponent component : GenericQueryOrder) {
        const GenericComponentOps& ops = g_componentOps[uint32_t(component)];
        if (ops.find == nullptr || ops.query == nullptr) {
            continue;
        }
        if (void* found = ops.find(instance)) {
            if (const intptr_t answer = ops.query(instance, found, question)) {
                return answer;
            }
        }
    }
    if (question == Question_ObjectDataBit9) {
        const ObjectZone* zone = instance != nullptr ? instance->GetObjectZone() : nullptr;
        if (const uint8_t* data = zone != nullptr ? zone->GetObjectData() : nullptr) {
            uint32_t word = 0;
            memcpy(&word, data + ObjectData_ExtraFlags, sizeof(word));
            return intptr_t((word >> 9) & 1u);
        }
    }
    return 0;
}

void GenericObjectMessage(Instance* instance, uint32_t message, void* data, Instance* /*sender*/) {
    for (const GenericComponent component : GenericMessageOrder) {
        const GenericComponentOps& ops = g_componentOps[uint32_t(component)];
        if (ops.find == nullptr || ops.message == nullptr) {
            continue;
        }
        if (void* found = ops.find(instance)) {
            ops.message(instance, found, message, data);
        }
    }

    switch (message) {
    case ObjectComponent::Message_HideShow:
        if (ObjectComponent* object = Instance::GetObjectComponent(instance)) {
            if (data != nullptr) {
                object->AddObjectFlags(ObjectComponent::OF_FROZEN);
            } else {
                object->ClearObjectFlags(ObjectComponent::OF_FROZEN);
            }
        }
        break;
    case Message_ObjectTrans29:
    case Message_ObjectTrans30:
        if (EventSystem* events = EventSystem::Get()) {
            events->SendEventByNameNoPayload(message == Message_ObjectTrans29 ? "ObjTrans_29" : "ObjTrans_30",
                                             instance, 0);
        }
        break;
    default:
        break;
    }
}

} // namespace qel
