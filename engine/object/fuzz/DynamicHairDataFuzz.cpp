// Fuzzes the dynamic hair data: the input is a zone section's stored bytes (relocation table, then the
// section data starting with the pointer to the zone record), as the zone section builder writes them. The
// local pointers are applied as the loader applies them; a record that CheckZoneRecord accepts hands its
// "dynamichair" data to a hair component, which bears its hair instance, makes its drawable and is driven
// through every style and variant index (and one past each). Nothing may read outside the section.
#include "engine/files/resolve/RelocationTable.h"
#include "engine/instance/Instance.h"
#include "engine/instance/InstanceArray.h"
#include "engine/object/DynamicHairComponent.h"
#include "engine/object/DynamicHairData.h"
#include "engine/object/HashTypeName.h"
#include "engine/object/ObjectZone.h"
#include "engine/object/ObjectZoneManager.h"
#include "engine/scene/Scene.h"
#include "testing/QuietFatalPath.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

uint32_t ReadU32(const uint8_t* at) {
    uint32_t value;
    memcpy(&value, at, 4);
    return value;
}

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
    if (size < qel::RelocationHeaderSize) {
        return 0;
    }
    uint32_t counts[qel::RelocationKindCount];
    for (uint32_t kind = 0; kind < qel::RelocationKindCount; ++kind) {
        counts[kind] = ReadU32(data + 4 * kind);
    }
    const uint64_t tableSize = qel::RelocationTableSize(counts);
    if (tableSize > size) {
        return 0;
    }
    const size_t sectionSize = size - size_t(tableSize);
    std::unique_ptr<uint8_t[], void (*)(uint8_t*)> storage(
        static_cast<uint8_t*>(::operator new[](sectionSize + 1, std::align_val_t(16))),
        [](uint8_t* p) { ::operator delete[](p, std::align_val_t(16)); });
    memcpy(storage.get(), data + tableSize, sectionSize);
    const uint8_t* locals = data + qel::RelocationHeaderSize;
    for (uint32_t i = 0; i < counts[0]; ++i) {
        const uint32_t offset = ReadU32(locals + 8 * i);
        const uint32_t target = ReadU32(locals + 8 * i + 4);
        if (uint64_t(offset) + 8 <= sectionSize) {
            const uint64_t pointer = uint64_t(reinterpret_cast<uintptr_t>(storage.get())) + target;
            memcpy(storage.get() + offset, &pointer, 8);
        }
    }
    if (sectionSize < 8) {
        return 0;
    }
    const uint8_t* record;
    memcpy(&record, storage.get(), 8);
    std::string error;
    if (!qel::CheckZoneRecord(record, storage.get(), sectionSize, &error)) {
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
    const uint32_t typeDataCount = ReadU32(record + qel::ZoneRecord_TypeDataCount);
    const uint8_t* typeData;
    memcpy(&typeData, record + qel::ZoneRecord_TypeData, 8);
    for (uint32_t i = 0; i < typeDataCount; ++i) {
        const uint8_t* entry = typeData + 16 * uint64_t(i);
        const uint8_t* hairData;
        memcpy(&hairData, entry + 8, 8);
        if (ReadU32(entry) == qel::HashTypeName("dynamichair") && hairData != nullptr) {
            DriveHair(hairData);
        }
    }
    qel::ObjectZoneManager::Reset();
    return 0;
}
