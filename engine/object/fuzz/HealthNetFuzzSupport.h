// What the health replication fuzzer and its seed writer share: the receiving instance (unique ID 5) with a
// health component made from small health data holding one armour group of two parts, and a session whose
// client role each input chooses.
#pragma once

#include "engine/core/net/NetObject.h"
#include "engine/instance/Instance.h"
#include "engine/instance/InstanceArray.h"
#include "engine/object/HealthComponent.h"
#include "engine/object/NamedValueComponent.h"
#include "engine/object/health/HealthData.h"

#include <cstdint>

namespace healthnet_fuzz {

constexpr uint64_t TargetUniqueID = 5;

inline bool& ActAsClient() {
    static bool client = false;
    return client;
}

struct Receiver {
    qel::HealthData data{};
    qel::ArmorGroup group{};
    qel::ArmorPart parts[2]{};
    Instance* instance = nullptr;
    qel::HealthComponent* health = nullptr;

    Receiver() {
        data.initialHitPoints = 100;
        data.baseMaximum = 100;
        for (int level = 0; level < 3; ++level) {
            data.initialMultiplier[level] = 1.0f;
            data.maximumMultiplier[level] = 1.0f;
        }
        data.defaultHealing = 15;
        parts[0].typeIndex = -1;
        parts[1].typeIndex = -1;
        group.enabled = 1;
        group.coverage = 2;
        group.partCount = 2;
        group.parts = parts;
        data.armorGroupCount = 1;
        data.armorGroups = &group;
        qel::SetNetSessionQueries({[] { return true; }, [] { return ActAsClient(); }, [] { return uint64_t(1); }});
        InstanceArray::Get().Setup("InstanceArray");
        instance = InstanceArray::Get().Alloc();
        instance->m_flags |= Instance::IF_NET_LOCAL;
        instance->SetUniqueID(TargetUniqueID);
        health = static_cast<qel::HealthComponent*>(qel::HealthComponent::CreateFromTypeData(instance, &data));
    }
    ~Receiver() {
        qel::HealthComponent::Remove(uint32_t(instance->GetHandle()));
        // The named values the component published.
        qel::NamedValueComponent::Remove(uint32_t(instance->GetHandle()));
    }
};

inline Receiver& TheReceiver() {
    static Receiver receiver;
    return receiver;
}

} // namespace healthnet_fuzz
