// Fuzzes the health design-data check and the health component behind it. The input is
// {u32 pointer count, (u32 field offset, u32 target offset) per pointer, the data}, as the health data
// seed writer stores written health data; the pointers are applied as the section loader applies local
// relocations, whatever they point at. Data the check refuses never reach a component; accepted data make
// a component whose stage and hit-point operations run over every table without reading outside the data.
#include "engine/instance/Instance.h"
#include "engine/instance/InstanceArray.h"
#include "engine/object/HealthComponent.h"
#include "engine/object/NamedValueComponent.h"
#include "engine/object/health/HealthData.h"
#include "testing/QuietFatalPath.h"
#include "testing/RelocatedSection.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace {

struct HealthFuzzOwner {
    Instance* instance = nullptr;
    HealthFuzzOwner() {
        InstanceArray::Get().Setup("InstanceArray");
        instance = InstanceArray::Get().Alloc();
        instance->m_uniqueID = 3;
    }
};

Instance* HealthFuzzInstance() {
    static HealthFuzzOwner owner;
    return owner.instance;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ash::testing::SilenceFatalPath();
    if (size < 4 || size > (1u << 20)) {
        return 0;
    }
    ash::testing::PatchedData patched;
    if (!ash::testing::LoadPatchedData(data, size, patched)) {
        return 0;
    }
    uint8_t* base = patched.base;
    const size_t dataSize = patched.size;
    std::string error;
    if (!qel::CheckHealthData(base, base, dataSize, &error)) {
        if (error.empty()) {
            abort(); // a refusal always says why
        }
        return 0;
    }
    Instance* owner = HealthFuzzInstance();
    auto* health = static_cast<qel::HealthComponent*>(qel::HealthComponent::CreateFromTypeData(owner, base));
    if (health == nullptr) {
        abort();
    }
    const qel::HealthData* record = health->GetData();
    const uint32_t stages = record->stageCount + record->alternateStageCount;
    for (uint32_t s = 0; s < stages && s < 64; ++s) {
        health->GetRegenProfile(s);
        health->StartStageTimer(int32_t(s), false);
    }
    health->ChangeHealth(-float(health->GetMaxHitPoints()) * 0.6f, false);
    health->ChangeHealth(-25.0f, false, nullptr, true, true, 10);
    health->ChangeHealth(+40.0f, false);
    health->UpdateStageFromHealth();
    health->SetHealthWithinStage(0.5f);
    health->UseAlternateStages(true, false);
    health->EnableStage(1, false, false);
    health->ResetToStage(0);
    health->RecomputeMaxHealth();
    health->GetStageHealthFraction();
    // Armour: hits through every part with its multipliers, part damage and destruction, then the part
    // operations over every index.
    for (const int32_t armorMode : {0, 2, 6}) {
        qel::DamageData hit;
        hit.amount = 35.0f;
        hit.damageType = armorMode;
        hit.armorMode = armorMode;
        hit.force = 40.0f;
        hit.horizontalAngle = 20.0f;
        hit.hitPrimitiveGroup = 3;
        hit.hitPrimitiveId = -1;
        health->ProcessDamage(hit);
        qel::HealthResult result;
        health->PreviewDamage(hit, &result);
    }
    for (int32_t g = 0; g < health->GetArmorGroupCount() && g < 16; ++g) {
        for (uint32_t p = 0; p < record->armorGroups[g].partCount && p < 16; ++p) {
            health->SetArmourItemHitPoints(0, g, int32_t(p), false);
            health->ResetArmourItem(g, int32_t(p));
            health->SetArmorPartActive(false, g, int32_t(p), false);
            health->SetArmorPartActive(true, g, int32_t(p), false);
        }
        health->MatchGroupPrimitive(g, 1, -1, 3);
        health->IsArmorAt(3, nullptr, 0);
        health->HasImmuneArmor(1, 1, 3);
    }
    qel::HealthComponent::Remove(uint32_t(owner->GetHandle()));
    // The named values the component published.
    qel::NamedValueComponent::Remove(uint32_t(owner->GetHandle()));
    return 0;
}
