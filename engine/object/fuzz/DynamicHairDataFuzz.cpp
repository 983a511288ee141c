// Fuzzes the dynamic hair data: the input is a zone section's stored bytes (relocation table, then the
// section data starting with the pointer to the zone record), loaded as the loader loads them
// (RelocatedSection.h). A record that CheckZoneRecord accepts hands its "dynamichair" data to a hair
// component, which bears its hair instance, makes its drawable and is driven through every style and
// variant index (and one past each). Nothing may read outside the section.
#include "engine/instance/Instance.h"
#include "engine/instance/InstanceArray.h"
#include "engine/object/DynamicHairComponent.h"
#include "engine/object/DynamicHairData.h"
#include "engine/object/HashTypeName.h"
#include "engine/object/ObjectZone.h"
#include "engine/object/ObjectZoneManager.h"
#include "engine/scene/Scene.h"
#include "testing/QuietFatalPath.h"
#include "testing/RelocatedSection.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

qel::Scene* FuzzScene() {
    static qel::Scene s_scene;
    return &s_scene;
}

void DriveHair(const uint8_t* data) {
    InstanceArray& table = InstanceArray::Get();
    Instance* owner = table.Alloc();
    if (owner == nullptr) {
        return;
    }
    DynamicHairComponent* hair = DynamicHairComponent::Create(owner->GetHandle(), data);
    if (hair != nullptr) {
        hair->Update();
        hair->Update();
        const int32_t styles = int32_t(qel::DynamicHairData::GetStyleCount(data));
        const int32_t variants = int32_t(qel::DynamicHairData::GetVariantCount(data));
        for (int32_t i = styles; i >= -1; --i) {
            hair->SetSimulationProfile(i, 0.1f);
            hair->Update();
            hair->SetSimulationProfileNow(i);
        }
        for (int32_t i = variants; i >= -1; --i) {
            hair->SetRenderProfile(i, 0.1f);
            hair->Update();
            hair->SetRenderProfileNow(i);
        }
        hair->SetHairObject(nullptr);
        hair->Update();
        DynamicHairComponent::Remove(uint32_t(owner->GetHandle()));
    }
    table.Clear();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ash::testing::SilenceFatalPath();
    ash::testing::RelocatedSection section;
    if (!ash::testing::LoadRelocatedSection(data, size, section)) {
        return 0;
    }
    const uint8_t* record = section.record;
    std::string error;
    if (!qel::CheckZoneRecord(record, section.storage.get(), section.size, &error)) {
        return 0;
    }
    static const bool s_ready = [] {
        InstanceArray::Get().Setup("InstanceArray");
        DynamicHairComponent::InstanceHooks hooks;
        hooks.birthHairObject = [](Instance*, uint32_t, uint32_t) { return InstanceArray::Get().Alloc(); };
        hooks.isZoneLoaded = [](uint32_t, bool) { return true; };
        hooks.scene = &FuzzScene;
        DynamicHairComponent::SetInstanceHooks(hooks);
        return true;
    }();
    (void)s_ready;
    // Every "dynamichair" entry of the record's type data (the zone's readers take the first).
    const uint32_t typeDataCount = ash::testing::ReadStoredU32(record + qel::ZoneRecord_TypeDataCount);
    const uint8_t* typeData;
    memcpy(&typeData, record + qel::ZoneRecord_TypeData, 8);
    for (uint32_t i = 0; i < typeDataCount; ++i) {
        const uint8_t* entry = typeData + 16 * uint64_t(i);
        const uint8_t* hairData;
        memcpy(&hairData, entry + 8, 8);
        if (ash::testing::ReadStoredU32(entry) == qel::HashTypeName("dynamichair") && hairData != nullptr) {
            DriveHair(hairData);
        }
    }
    qel::ObjectZoneManager::Reset();
    return 0;
}
