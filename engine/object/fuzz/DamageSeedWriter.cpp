// Writes the seed corpus of the damage data fuzzer: written damage data without rows, with rows of entries of
// every evaluation type, and with curves and additions, each as
// {u32 pointer count, (u32 field offset, u32 target offset) per pointer, the data}.
#include "tools/ashdata/DamageDataWriter.h"

#include <cstdio>
#include <string>

namespace {

bool DamageSeedWrite(const std::string& path, const ashdata::DamageDataWriter& writer) {
    const ashdata::DamageDataWriter::Built built = writer.Build();
    std::string bytes(4, '\0');
    const uint32_t count = uint32_t(built.pointers.size());
    bytes.replace(0, 4, reinterpret_cast<const char*>(&count), 4);
    for (const auto& [field, target] : built.pointers) {
        bytes.append(reinterpret_cast<const char*>(&field), 4);
        bytes.append(reinterpret_cast<const char*>(&target), 4);
    }
    bytes += built.bytes;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s corpus-folder\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    using ashdata::DamageDataWriter;
    DamageDataWriter plain;

    DamageDataWriter timed;
    timed.record.damageType = 3;
    timed.record.evaluationType = 3;
    timed.record.startEvent = 1234;
    timed.value.spec.inputEnd = 5.0f;
    timed.value.spec.option = 1;
    timed.value.curve = {0.0f, 0.0f, 0.5f, 0.7f, 1.0f, 1.0f};
    timed.value.additions = {{2.0f, 0xFFFF, {}, 0}, {1.0f, 4, {}, 1}};

    DamageDataWriter rows = timed;
    for (int32_t type = 0; type <= 5; ++type) {
        ashdata::DamageRowSpec row;
        row.row.filtered = uint8_t(type % 2);
        row.row.primitiveType = type == 0 ? 1 : 5;
        row.row.primitiveId = type - 1;
        ashdata::DamageRowEntrySpec entry;
        entry.entry.victimClass = type;
        entry.entry.ownValues = 1;
        entry.entry.trait = type == 3 ? 9 : -1;
        entry.entry.damageType = type;
        entry.entry.evaluationType = type;
        entry.value = timed.value;
        row.entries = {entry, ashdata::DamageRowEntrySpec()};
        rows.rows.push_back(row);
    }
    const bool ok = DamageSeedWrite(folder + "/plain", plain) && DamageSeedWrite(folder + "/timed", timed) &&
                    DamageSeedWrite(folder + "/rows", rows);
    return ok ? 0 : 1;
}
