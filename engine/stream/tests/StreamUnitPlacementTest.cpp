#include "engine/stream/StreamUnit.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <set>

namespace qel {
namespace {

// The level instance's placement ID is the unit ID (widened to 64 bits, high half first, each half low byte
// first) hashed from the 64-bit FNV offset basis. The expected values were worked out apart from the engine.
TEST(StreamUnitPlacementTest, ThePlacementIDHashesTheUnitIDFromTheOffsetBasis) {
    struct Case {
        uint32_t unitId;
        uint64_t placementId;
    };
    const Case cases[] = {
        {0, 0xa8c7f832281a39c5ull},      {1, 0xa01e7d3223323b1aull},          {7, 0x6c259b3205c24318ull},
        {0xFFFF, 0xf3f56d3406859947ull}, {0xFFFFFFFF, 0xf3f632340686e8f9ull},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StreamUnit::GetPlacementID(c.unitId), c.placementId) << "unit " << c.unitId;
    }
    // Every unit a level may hold, and the 16-bit unit IDs' neighbours, get their own placement ID.
    std::set<uint64_t> seen;
    for (uint32_t unit = 0; unit < 0x10010; ++unit) {
        EXPECT_TRUE(seen.insert(StreamUnit::GetPlacementID(unit)).second) << "unit " << unit;
    }
}

} // namespace
} // namespace qel
