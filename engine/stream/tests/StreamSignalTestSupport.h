// Units with signals for the signal and environment tests: unit files written by ashdata into a patch over
// the sample data set, loaded through the stream system and entered into the stream signal table.
#pragma once

#include "engine/stream/StreamSignalTable.h"
#include "engine/stream/tests/StreamTestSupport.h"
#include "tools/ashdata/UnitZoneBuilder.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qel::streamtest {

// A signal opening at a position with the identity axes (side X, normal Y, up Z).
inline ashdata::UnitSignalSpec SignalAt(uint64_t entryId, float x, float y, float z, uint16_t targetUnit,
                                        const std::string& targetName, uint64_t targetEntry) {
    ashdata::UnitSignalSpec spec;
    spec.entryId = entryId;
    spec.transform[12] = x;
    spec.transform[13] = y;
    spec.transform[14] = z;
    spec.name = "signal_" + std::to_string(entryId);
    spec.targetUnitId = targetUnit;
    spec.targetName = targetName;
    spec.targetEntryId = targetEntry;
    return spec;
}

// A world of units described by the test (ids from FirstPatchUnitID() on, in the order given), loaded and
// entered into the signal table.
class SignalUnitWorld {
public:
    explicit SignalUnitWorld(const std::function<void(std::vector<ashdata::UnitZoneBuilder>& units)>& describe)
        : m_world([&](const std::string& folder) {
              std::vector<ashdata::UnitZoneBuilder> units;
              describe(units);
              for (const ashdata::UnitZoneBuilder& unit : units) {
                  m_names.push_back(unit.GetName());
              }
              std::string error;
              ASSERT_TRUE(ashdata::WriteUnitPatch(folder, units, &error)) << error;
          }) {
        CreateStreamSignalTable()->Clear();
    }
    ~SignalUnitWorld() {
        if (StreamSignalTable* table = GetStreamSignalTable()) {
            table->Clear();
        }
    }

    // Loads the named unit (its file must be in the patch); finishing its load enters it into the table.
    StreamUnit* Load(const std::string& name) {
        StreamUnit* unit = StreamLoadLevel(name.c_str());
        EXPECT_NE(unit, nullptr) << name;
        EXPECT_TRUE(m_world.Settle());
        unit = StreamUnit::FindByName(name.c_str());
        EXPECT_NE(unit, nullptr) << name;
        if (unit != nullptr) {
            EXPECT_EQ(unit->GetState(), StreamUnit::State_Loaded) << name;
        }
        return unit;
    }
    static uint16_t Id(uint32_t index) { return uint16_t(ashdata::FirstPatchUnitID() + index); }
    SampleStreamWorld& World() { return m_world; }

private:
    std::vector<std::string> m_names;
    SampleStreamWorld m_world;
};

} // namespace qel::streamtest
