#include "tools/ashdata/SampleBenchmarkContent.h"

#include "engine/object/ObjectZone.h"

#include <cstring>
#include <string>

namespace ashdata {

void AddSampleBenchmarkContent(UnitZoneBuilder& unit) {
    ZoneSectionBuilder& zone = unit.Zone();
    // The layer table {count, group count, entries} with its one entry and the entry's name behind it.
    const char* name = "sample_layer";
    const uint32_t entriesAt = qel::UnitLayerTable::Size;
    const uint32_t nameAt = entriesAt + qel::UnitLayerTable::EntrySize;
    std::string table(nameAt + std::strlen(name) + 1, '\0');
    const uint32_t count = 1;
    const int32_t groups = 1;
    const int32_t group = 0;
    std::memcpy(table.data() + qel::UnitLayerTable::Count, &count, 4);
    std::memcpy(table.data() + qel::UnitLayerTable::GroupCount, &groups, 4);
    std::memcpy(table.data() + entriesAt + qel::UnitLayerTable::EntryGroup, &group, 4);
    table[entriesAt + qel::UnitLayerTable::EntryActiveByDefault] = 1;
    table[entriesAt + qel::UnitLayerTable::EntryLoadedByDefault] = 1;
    std::memcpy(table.data() + nameAt, name, std::strlen(name));
    zone.AddTypeData("unit", table);
    zone.AddTypeDataPointer(qel::UnitLayerTable::Entries, entriesAt);
    zone.AddTypeDataPointer(entriesAt + qel::UnitLayerTable::EntryName, nameAt);

    // The three placements: identity rotation at their positions, each naming the prop's zone.
    zone.AddBlock("objectref");
    std::string descriptor(qel::ObjectRefDescriptor_Size, '\0');
    const uint32_t propZone = SampleBenchmarkContent::PropZone;
    std::memcpy(descriptor.data() + qel::ObjectRefDescriptor_ZoneId, &propZone, 4);
    for (uint32_t i = 0; i < SampleBenchmarkContent::PlacementCount; ++i) {
        const float* at = SampleBenchmarkContent::Positions[i];
        const float transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, at[0], at[1], at[2], 1};
        const uint32_t entry = zone.AddEntry(transform, 0, 0, descriptor);
        zone.SetEntryKey(entry, SampleBenchmarkContent::PlacementKeys[i]);
    }
    zone.AddComponentCount("objectref", int32_t(SampleBenchmarkContent::PlacementCount));
}

} // namespace ashdata
