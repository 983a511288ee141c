// The sample benchmark unit's stream-layer content: its "unit" layer table of one layer, loaded and active
// by default ("sample_layer"; layer -1 is implicit, not an entry), and its base content of three "objectref"
// placements of "sample_prop" at distinct positions, with distinct placement keys.
#pragma once

#include "tools/ashdata/UnitZoneBuilder.h"

#include <cstdint>

namespace ashdata {

struct SampleBenchmarkContent {
    static constexpr uint32_t PropZone = 3;
    static constexpr uint32_t PlacementCount = 3;
    static constexpr uint64_t PlacementKeys[PlacementCount] = {0xb3a1000000000001ull, 0xb3a1000000000002ull,
                                                               0xb3a1000000000003ull};
    // The placements' positions in the unit (x, y, z).
    static constexpr float Positions[PlacementCount][3] = {
        {4.0f, 0.0f, 0.0f}, {-4.0f, 2.0f, 0.0f}, {0.0f, -6.0f, 1.0f}};
};

void AddSampleBenchmarkContent(UnitZoneBuilder& unit);

} // namespace ashdata
