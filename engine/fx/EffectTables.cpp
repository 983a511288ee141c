#include "engine/fx/EffectTables.h"

#include "engine/core/container/HashMap.h"
#include "engine/files/resolve/RIRDataSection.h"
#include "engine/files/resolve/ResourceTypes.h"

#include <cstring>

namespace qel {

namespace {

HashMap<uint32_t, uint32_t>& EffectInstanceCounts() {
    static HashMap<uint32_t, uint32_t> effects;
    return effects;
}

} // namespace

void EffectTables::AddEffect(uint32_t effectId) {
    EffectInstanceCounts().Insert(effectId, 0);
}

bool EffectTables::AddInstance(uint32_t effectId) {
    auto it = EffectInstanceCounts().Find(effectId);
    if (it.IsEnd()) {
        return false;
    }
    ++it->value;
    return true;
}

bool EffectTables::HasEffect(uint32_t effectId) {
    return EffectInstanceCounts().Contains(effectId);
}

uint32_t EffectTables::GetInstanceCount(uint32_t effectId) {
    auto it = EffectInstanceCounts().Find(effectId);
    return it.IsEnd() ? 0 : it->value;
}

uint32_t EffectTables::GetEffectCount() {
    return uint32_t(EffectInstanceCounts().GetCount());
}

void EffectTables::UnloadRecord(int32_t rirId) {
    const uint8_t* record = static_cast<const uint8_t*>(RIRDataSection::GetData(rirId, false));
    ResolveSection* rir = GetSectionType(SectionType_RIRData);
    const uint32_t size = rir != nullptr ? rir->GetSize(rirId) : 0;
    if (record == nullptr || size < Record_Ids) {
        return;
    }
    uint32_t count;
    memcpy(&count, record + Record_Count, sizeof(count));
    const uint32_t fits = (size - Record_Ids) / 4;
    for (uint32_t i = 0; i < count && i < fits; ++i) {
        uint32_t effectId;
        memcpy(&effectId, record + Record_Ids + 4 * i, sizeof(effectId));
        // Destroying the effect destroys its live instances with it.
        EffectInstanceCounts().EraseKey(effectId);
    }
}

void EffectTables::Reset() {
    EffectInstanceCounts().Clear();
}

void InstallFxResolveHooks() {
    FXResourceType::SetUnloadHook(&EffectTables::UnloadRecord);
}

} // namespace qel
