// Writes the markup record fuzzer's seeds into the folder given: a three-point ledge, a box markup without
// points and a single-point record.
#include "engine/stream/MarkupRecord.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

bool WriteSeed(const std::string& folder, const char* name, const MarkupData& data,
               const std::vector<qel::Vector3>& points) {
    std::vector<uint8_t> bytes(MarkupRecordSize(int32_t(points.size())));
    if (WriteMarkupRecord(data, points.data(), int32_t(points.size()), bytes.data(),
                          uint32_t(bytes.size())) == 0) {
        return false;
    }
    std::ofstream out(folder + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    MarkupData ledge;
    ledge.id = 3;
    ledge.type = MarkupType_LedgeGrab;
    MarkupData box;
    box.type = MarkupType_Water;
    box.centre = qel::Vector3{10.0f, 20.0f, 30.0f, 0.0f};
    box.minOffset = qel::Vector3{-1.0f, -2.0f, -3.0f, 0.0f};
    box.maxOffset = qel::Vector3{1.0f, 2.0f, 3.0f, 0.0f};
    MarkupData pole;
    pole.type = MarkupType_Pole;
    pole.bone = MarkupData::Bone_Root;
    const bool written =
        WriteSeed(folder, "ledge", ledge, {{0, 0, 0, 0}, {100, 0, 0, 0}, {100, 100, 0, 0}}) &&
        WriteSeed(folder, "box", box, {}) && WriteSeed(folder, "pole", pole, {{5, 5, 0, 0}});
    return written ? 0 : 1;
}
