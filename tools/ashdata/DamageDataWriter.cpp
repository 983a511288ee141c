#include "tools/ashdata/DamageDataWriter.h"

#include "tools/ashdata/ZoneSectionBuilder.h"

#include <cstddef>
#include <cstring>

namespace ashdata {

namespace {

struct DamageLayout {
    std::string bytes;
    std::vector<std::pair<uint32_t, uint32_t>> pointers;

    uint32_t Append(const void* data, size_t size) {
        while (bytes.size() % 8 != 0) {
            bytes.push_back('\0');
        }
        const uint32_t at = uint32_t(bytes.size());
        bytes.append(static_cast<const char*>(data), size);
        return at;
    }
};

// The curve and additions of a value record stored at `at`.
void WriteValueTables(DamageLayout& layout, uint32_t at, const DamageValueSpecData& value) {
    if (!value.curve.empty()) {
        qel::DamageValueCurve curve{};
        curve.pointCount = uint32_t(value.curve.size() / 2);
        const uint32_t curveAt = layout.Append(&curve, sizeof(curve));
        const uint32_t pointsAt = layout.Append(value.curve.data(), value.curve.size() * sizeof(float));
        layout.pointers.emplace_back(curveAt + uint32_t(offsetof(qel::DamageValueCurve, points)), pointsAt);
        layout.pointers.emplace_back(at + uint32_t(offsetof(qel::DamageValueSpec, curve)), curveAt);
    }
    if (!value.additions.empty()) {
        const uint32_t additionsAt =
            layout.Append(value.additions.data(), value.additions.size() * sizeof(qel::DamageValueAddition));
        layout.pointers.emplace_back(at + uint32_t(offsetof(qel::DamageValueSpec, additions)), additionsAt);
    }
}

qel::DamageValueSpec SpecRecord(const DamageValueSpecData& value) {
    qel::DamageValueSpec spec = value.spec;
    spec.curve = nullptr;
    spec.additions = nullptr;
    spec.additionCount = uint32_t(value.additions.size());
    return spec;
}

} // namespace

DamageDataWriter::DamageDataWriter() {
    record.damageType = -1;
    record.percentTrait = -1;
}

DamageDataWriter::Built DamageDataWriter::Build() const {
    DamageLayout layout;
    qel::DamageComponentData data = record;
    data.spec = SpecRecord(value);
    data.rowCount = uint32_t(rows.size());
    data.rows = nullptr;
    layout.Append(&data, sizeof(data));
    WriteValueTables(layout, uint32_t(offsetof(qel::DamageComponentData, spec)), value);
    if (!rows.empty()) {
        std::vector<qel::DamageRow> records;
        for (const DamageRowSpec& row : rows) {
            qel::DamageRow r = row.row;
            r.entryCount = uint32_t(row.entries.size());
            r.entries = nullptr;
            records.push_back(r);
        }
        const uint32_t rowsAt = layout.Append(records.data(), records.size() * sizeof(qel::DamageRow));
        layout.pointers.emplace_back(uint32_t(offsetof(qel::DamageComponentData, rows)), rowsAt);
        for (size_t r = 0; r < rows.size(); ++r) {
            if (rows[r].entries.empty()) {
                continue;
            }
            std::vector<qel::DamageRowEntry> entries;
            for (const DamageRowEntrySpec& entry : rows[r].entries) {
                qel::DamageRowEntry e = entry.entry;
                e.spec = SpecRecord(entry.value);
                entries.push_back(e);
            }
            const uint32_t entriesAt =
                layout.Append(entries.data(), entries.size() * sizeof(qel::DamageRowEntry));
            layout.pointers.emplace_back(
                rowsAt + uint32_t(r * sizeof(qel::DamageRow) + offsetof(qel::DamageRow, entries)), entriesAt);
            for (size_t e = 0; e < entries.size(); ++e) {
                WriteValueTables(layout,
                                 entriesAt + uint32_t(e * sizeof(qel::DamageRowEntry) +
                                                      offsetof(qel::DamageRowEntry, spec)),
                                 rows[r].entries[e].value);
            }
        }
    }
    while (layout.bytes.size() % 8 != 0) {
        layout.bytes.push_back('\0');
    }
    return {layout.bytes, layout.pointers};
}

void DamageDataWriter::Relocate(const Built& built, uint8_t* storage) {
    memcpy(storage, built.bytes.data(), built.bytes.size());
    for (const auto& [field, target] : built.pointers) {
        const uint8_t* pointer = storage + target;
        memcpy(storage + field, &pointer, sizeof(pointer));
    }
}

void DamageDataWriter::AddTo(ZoneSectionBuilder& zone) const {
    const Built built = Build();
    zone.AddTypeData("damage", built.bytes);
    for (const auto& [field, target] : built.pointers) {
        zone.AddTypeDataPointer(field, target);
    }
}

} // namespace ashdata
