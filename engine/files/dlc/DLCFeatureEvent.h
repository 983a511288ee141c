// The named event "evDlcFeatureStateChanged", broadcast (no target, value 0) whenever a feature's count
// goes from 0 to 1 or from 1 to 0, with a 32-byte typed value record holding the feature id.
//
// Main thread; delivery is synchronous. Nothing is sent while the event dispatcher does not exist.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qel {

// The payload: {type 6, no string, the feature id in the third 8-byte word, a zero word}.
struct DlcFeatureStateRecord {
    static constexpr uint32_t FeatureIdType = 6;

    uint32_t type;
    uint32_t reserved;
    const void* string;
    uint64_t value;
    uint64_t reserved2;
};
static_assert(sizeof(DlcFeatureStateRecord) == 32 && offsetof(DlcFeatureStateRecord, value) == 16);

void BroadcastDlcFeatureStateChanged(uint32_t featureId);

} // namespace qel
