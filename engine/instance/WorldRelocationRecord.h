// The world's relocation record and checkpoint-set record: both are made on first use and live until the
// process ends (or a test resets them). The relocation record is 208 bytes of state that the relocation
// code keeps across relocations; the checkpoint-set record is what the checkpoint natives fill. Nothing
// reads their contents yet beyond their existence. Main thread only.
#pragma once

#include <cstdint>

namespace qel {

struct WorldRelocationRecord {
    static constexpr uint32_t Size = 208;
    uint8_t data[Size] = {};

    // The record, made (zeroed) when there is none.
    static WorldRelocationRecord* GetOrCreate();
    static bool Exists();
    static void Reset();
};
static_assert(sizeof(WorldRelocationRecord) == WorldRelocationRecord::Size);

struct DPCheckpointSet {
    static DPCheckpointSet* GetOrCreate();
    static bool Exists();
    static void Reset();
    uint32_t checkpointCount = 0;
};

} // namespace qel
