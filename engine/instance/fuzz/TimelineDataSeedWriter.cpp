// Writes the seed corpus of the timeline data fuzzer into the folder given: timeline data with action and
// output tracks, curves and strings, and effect-key records with and without a camera track, each as a
// selector byte and the bytes with their local pointers left as offsets.
#include "tools/ashdata/TimelineDataWriter.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The bytes of the record with its local pointers as offsets, shifted by `at` (where the record will lie).
std::string Unresolved(const ashdata::WrittenTimelineRecord& written, uint64_t at) {
    std::string bytes = written.payload.Data();
    for (const auto& [field, target] : written.pointers) {
        const uint64_t offset = target + at;
        std::memcpy(&bytes[field], &offset, sizeof(offset));
    }
    return bytes;
}

bool WriteBytes(const std::string& path, uint8_t selector, const std::string& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool ok = std::fwrite(&selector, 1, 1, file) == 1 &&
                    std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

bool WriteSeed(const std::string& path, uint8_t selector, const ashdata::WrittenTimelineRecord& written) {
    return WriteBytes(path, selector, Unresolved(written, 0));
}

// A timeline placement record (one actor slot named "actor") followed by its timeline data at offset 64.
bool WritePlacementSeed(const std::string& path, const ashdata::WrittenTimelineRecord& timeline) {
    std::string bytes(64, '\0');
    const uint64_t data = 64, slots = 40, name = 56;
    const uint32_t slotCount = 1;
    const int32_t slotId = 3;
    std::memcpy(&bytes[16], &data, 8);
    std::memcpy(&bytes[24], &slots, 8);
    std::memcpy(&bytes[32], &slotCount, 4);
    std::memcpy(&bytes[40], &name, 8);
    std::memcpy(&bytes[48], &slotId, 4);
    std::memcpy(&bytes[56], "actor", 6);
    return WriteBytes(path, 2, bytes + Unresolved(timeline, 64));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    ashdata::TimelineSpec timeline;
    timeline.duration = 3.0f;
    for (int16_t type = 0; type < 2; ++type) {
        ashdata::TimelineTrackSpec track;
        track.name = type == 0 ? "Action" : "Output";
        track.type = type;
        for (int16_t valueType = 1; valueType <= (type == 0 ? 10 : 1); ++valueType) {
            ashdata::TimelineRowSpec row;
            row.name = "Row";
            row.valueType = valueType;
            row.interpolation = int16_t(valueType % 3);
            for (int k = 0; k < 3; ++k) {
                ashdata::TimelineKeySpec key;
                key.time = float(k);
                key.text = "value";
                key.seekForward = k != 1;
                key.continuous = k == 0;
                if (valueType == 3 && k == 0) {
                    key.channels = {ashdata::TimelineChannelSpec{"Float", 2, {0.0f, 1.0f, 0.0f, 2.0f}}};
                }
                if (valueType != 10) {
                    row.keys.push_back(key);
                }
            }
            track.rows.push_back(row);
        }
        timeline.tracks.push_back(track);
    }
    ashdata::EffectKeyRecordSpec effects;
    effects.camera = true;
    effects.cameraKeys.resize(2);
    ashdata::EffectKeySpec key;
    key.kind = 4;
    key.data = ashdata::EffectKeySpec::Animation;
    key.name = "actor";
    effects.keys.push_back(key);
    key.data = ashdata::EffectKeySpec::Output;
    key.outputKind = 5;
    effects.keys.push_back(key);
    key.kind = 0;
    key.data = ashdata::EffectKeySpec::Input;
    effects.keys.push_back(key);
    const bool ok = WriteSeed(folder + "/timeline", 0, ashdata::WriteTimelineData(timeline)) &&
                    WritePlacementSeed(folder + "/placement", ashdata::WriteTimelineData(timeline)) &&
                    WriteSeed(folder + "/effectkeys", 1, ashdata::WriteEffectKeyRecord(effects));
    return ok ? 0 : 1;
}
