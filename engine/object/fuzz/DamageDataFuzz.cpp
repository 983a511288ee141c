// Fuzzes the damage design-data check and the damage component behind it. The input is
// {u32 pointer count, (u32 field offset, u32 target offset) per pointer, the data}, as the damage data seed
// writer stores written damage data; the pointers are applied as the section loader applies local
// relocations, whatever they point at. Data the check refuses never reach a component; accepted data make a
// component whose evaluations run over every row and entry without reading outside the data.
#include "engine/instance/Instance.h"
#include "engine/instance/InstanceArray.h"
#include "engine/object/DamageComponent.h"
#include "testing/QuietFatalPath.h"
#include "testing/RelocatedSection.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace {

struct DamageFuzzOwner {
    Instance* instance = nullptr;
    DamageFuzzOwner() {
        InstanceArray::Get().Setup("InstanceArray");
        instance = InstanceArray::Get().Alloc();
        instance->m_uniqueID = 5;
    }
};

Instance* DamageFuzzInstance() {
    static DamageFuzzOwner owner;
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
    if (!qel::CheckDamageComponentData(base, base, dataSize, &error)) {
        if (error.empty()) {
            abort(); // a refusal always says why
        }
        return 0;
    }
    Instance* owner = DamageFuzzInstance();
    auto* damage = static_cast<qel::DamageComponent*>(qel::DamageComponent::CreateFromTypeData(owner, base));
    if (damage == nullptr) {
        abort();
    }
    const qel::DamageComponentData* record = damage->GetData();
    int32_t type = 0;
    int32_t flag = 0;
    for (uint32_t row = 0; row < record->rowCount && row < 64; ++row) {
        damage->SetRowValue(int32_t(row), int32_t(row));
        for (const int32_t victimClass : {0, 1, 3, 4, 7}) {
            damage->EvaluateRow(victimClass, int32_t(row), 2.5f, &type, &flag, true);
        }
        const qel::DamageRow& entries = record->rows[row];
        for (uint32_t e = 0; e < entries.entryCount && e < 16; ++e) {
            for (int32_t evaluation = 0; evaluation <= 6; ++evaluation) {
                damage->EvaluateValue(evaluation, entries.entries[e].spec, 7.0f, int32_t(row), 100);
            }
        }
    }
    const qel::DamageContact contacts[] = {{true, 5, 1, true}, {false, 0, -1, true}};
    for (const qel::DamageContact& contact : contacts) {
        damage->EvaluateHit(4, &contact, 1.0f, &type, &flag, false);
        damage->GetEvaluationType(4, &contact);
    }
    for (int32_t evaluation = 0; evaluation <= 6; ++evaluation) {
        damage->EvaluateValue(evaluation, record->spec, -1.0f, -1, 0);
    }
    damage->GetArmorMode();
    qel::DamageComponent::Remove(uint32_t(owner->GetHandle()));
    return 0;
}
