// Fuzzes the reading of a unit's signal records: the input is a zone section's stored bytes (relocation
// table, then the section data starting with the pointer to the zone record), as the zone section builder
// writes them. The local pointers are applied as the loader applies them; the record goes through the
// zone-record check, and an accepted record's "streamsignal" entries are entered into a signal table whose
// every signal is then read (name, corners, box). Nothing may read outside the section.
#include "engine/files/resolve/RelocationTable.h"
#include "engine/object/ObjectZone.h"
#include "engine/stream/StreamSignalTable.h"
#include "testing/QuietFatalPath.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {

uint32_t SignalFuzzU32(const uint8_t* at) {
    uint32_t value;
    memcpy(&value, at, 4);
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ash::testing::SilenceFatalPath();
    if (size < qel::RelocationHeaderSize) {
        return 0;
    }
    uint32_t counts[qel::RelocationKindCount];
    for (uint32_t kind = 0; kind < qel::RelocationKindCount; ++kind) {
        counts[kind] = SignalFuzzU32(data + 4 * kind);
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
        const uint32_t offset = SignalFuzzU32(locals + 8 * i);
        const uint32_t target = SignalFuzzU32(locals + 8 * i + 4);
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
