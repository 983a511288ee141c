// Fuzzes the reading of a unit's signal records: the input is a zone section's stored bytes (relocation
// table, then the section data starting with the pointer to the zone record), as the zone section builder
// writes them. The local pointers are applied as the loader applies them; the record goes through the
// zone-record check, and an accepted record's "streamsignal" entries are entered into a signal table whose
// every signal is then read (name, corners, box). Nothing may read outside the section.
#include "engine/object/ObjectZone.h"
#include "engine/stream/StreamSignalTable.h"
#include "testing/QuietFatalPath.h"
#include "testing/RelocatedSection.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ash::testing::SilenceFatalPath();
    ash::testing::RelocatedSection section;
    if (!ash::testing::LoadRelocatedSection(data, size, section)) {
        return 0;
    }
    const uint8_t* record = section.record;
    uint8_t* const sectionData = section.storage.get();
    const size_t sectionSize = section.size;
    std::string error;
    if (!qel::CheckZoneRecord(record, sectionData, sectionSize, &error)) {
        return 0;
    }
    qel::ObjectZoneSharedData shared(record);
    qel::ObjectZone zone(&shared);
    qel::StreamSignalTable table;
    table.AddUnitParts(shared.GetZoneId(), &zone, nullptr, 0, nullptr);
    size_t sum = 0;
    for (const auto& node : table.GetSignalMap()) {
        const qel::StreamSignal* signal = node.value;
        sum += strlen(signal->GetName()) + signal->GetFlags();
        sum += signal->boxMax.x >= signal->boxMin.x;
        sum += signal->corners[3].z > 0.0f;
    }
    table.RemoveUnit(shared.GetZoneId());
    if (table.GetSignalCount() != 0 || sum == size_t(-1)) {
        abort();
    }
    return 0;
}
