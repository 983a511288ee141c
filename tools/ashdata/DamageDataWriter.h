// Writes "damage" type data (qel::DamageComponentData with its rows, entries, value curves and additions)
// with the engine's own record definitions: the record first, then its tables, each 8-byte aligned. Every
// pointer is a local relocation (field offset → target offset), so the data go into a zone section (AddTo)
// or, for tests, straight into memory (Relocate). Fill the records' plain fields; counts and pointers are
// written by Build.
#pragma once

#include "engine/object/DamageComponent.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ashdata {

class ZoneSectionBuilder;

struct DamageValueSpecData {
    qel::DamageValueSpec spec{};
    std::vector<float> curve; // x, y pairs; no curve when empty
    std::vector<qel::DamageValueAddition> additions;
};

struct DamageRowEntrySpec {
    qel::DamageRowEntry entry{};
    DamageValueSpecData value;
};

struct DamageRowSpec {
    qel::DamageRow row{};
    std::vector<DamageRowEntrySpec> entries;
};

class DamageDataWriter {
public:
    struct Built {
        std::string bytes;
        std::vector<std::pair<uint32_t, uint32_t>> pointers; // (field offset, target offset)
    };

    DamageDataWriter();

    qel::DamageComponentData record{};
    DamageValueSpecData value; // the default entry's value record
    std::vector<DamageRowSpec> rows;

    Built Build() const;
    // Copies the built bytes to storage (8-byte aligned, at least bytes.size() long) and points every
    // pointer into it.
    static void Relocate(const Built& built, uint8_t* storage);
    // Adds the data as the zone's "damage" type data.
    void AddTo(ZoneSectionBuilder& zone) const;
};

} // namespace ashdata
