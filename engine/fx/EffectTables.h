// The effect tables: the effects built from effect records (RIR records of resource type 32), each with
// its live effect instances. When an effect record unloads, the effects it lists are destroyed with all
// their instances and erased.
//
// Effect record layout read at unload: +0 u32 number of effects, then that many u32 effect ids from +8.
// An effect id the record lists but the tables do not hold is skipped; ids beyond the record's size are
// not read.
//
// Main thread only.
#pragma once

#include <cstdint>

namespace qel {

class EffectTables {
public:
    static constexpr uint32_t Record_Count = 0;
    static constexpr uint32_t Record_Ids = 8;

    // Files an effect (no instances yet); an existing effect keeps its instances.
    static void AddEffect(uint32_t effectId);
    // A live instance made from the effect; false when the effect is not in the tables.
    static bool AddInstance(uint32_t effectId);
    static bool HasEffect(uint32_t effectId);
    static uint32_t GetInstanceCount(uint32_t effectId);
    static uint32_t GetEffectCount();
    // The unload work of resource type 32 for a RIR id.
    static void UnloadRecord(int32_t rirId);
    static void Reset();
};

// Installs the effect tables' unload work in the resolve system's effect resource type (start-up).
void InstallFxResolveHooks();

} // namespace qel
