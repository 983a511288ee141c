// Writes the signal-record fuzzer's seeds into the folder given: the stored bytes of unit zone sections
// with "streamsignal" entries (two openings with names and sizes; one without a name; none at all).
#include "engine/stream/UnitLevelData.h"
#include "tools/ashdata/ZoneSectionBuilder.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

bool WriteSignalSeed(const std::string& folder, const char* name, ashdata::ZoneSectionBuilder& zone) {
    std::ofstream out(folder + "/" + name, std::ios::binary);
    const std::string bytes = zone.Build().StoredBytes();
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}

void AddOpening(ashdata::ZoneSectionBuilder& zone, uint64_t id, float x, const char* name) {
    const float transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, 0, 0, 1};
    qel::StreamSignalData data{};
    data.flags = qel::StreamSignalFlag_CellLink;
    data.halfWidth = 100.0f;
    data.halfHeight = 50.0f;
    strncpy(data.name, name, sizeof(data.name) - 1);
    const uint32_t entry =
        zone.AddEntry(transform, 0, 0, std::string(reinterpret_cast<const char*>(&data), sizeof(data)));
    zone.SetEntryKey(entry, id);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    ashdata::ZoneSectionBuilder pair(2, "unit");
    pair.SetName("unit_pair");
    pair.AddBlock("streamsignal");
    AddOpening(pair, 11, 1000.0f, "door_east");
    AddOpening(pair, 12, -1000.0f, "door_west");
    ashdata::ZoneSectionBuilder unnamed(3, "unit");
    unnamed.AddBlock("streamsignal");
    AddOpening(unnamed, 7, 0.0f, "");
    ashdata::ZoneSectionBuilder bare(4, "unit");
    const bool written = WriteSignalSeed(folder, "pair", pair) && WriteSignalSeed(folder, "unnamed", unnamed) &&
                         WriteSignalSeed(folder, "bare", bare);
    return written ? 0 : 1;
}
