// Writes the stream-layer state fuzzer's seeds into the folder named by its argument: a layer-state save
// record with two states, a request-row save record with one row and a replicated list of two states, each
// behind its mode byte.
#include "engine/core/net/NetBitStream.h"
#include "engine/stream/StreamLayerState.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool WriteSeed(const std::string& path, uint8_t mode, const std::vector<uint8_t>& body) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written =
        std::fwrite(&mode, 1, 1, file) == 1 && std::fwrite(body.data(), 1, body.size(), file) == body.size();
    return std::fclose(file) == 0 && written;
}

qel::StreamLayerStateRecord SeedState(uint64_t id) {
    qel::StreamLayerStateRecord record;
    record.placementId = id;
    record.count = 3;
    record.active.SetBit(0, true);
    record.loaded.SetBit(0, true);
    record.loaded.SetBit(2, true);
    return record;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    std::vector<uint8_t> states(qel::LayerStatesSave::Records + 2 * qel::StreamLayerStateRecordSize, 0);
    const int32_t two = 2;
    std::memcpy(states.data() + qel::LayerStatesSave::Count, &two, 4);
    for (int i = 0; i < 2; ++i) {
        const qel::StreamLayerStateRecord record = SeedState(0x100 + uint64_t(i));
        std::memcpy(states.data() + qel::LayerStatesSave::Records +
                        size_t(i) * qel::StreamLayerStateRecordSize,
                    &record, sizeof(record));
    }
    std::vector<uint8_t> rows(qel::RequestRowsSave::Rows + qel::RequestRowsSave::RowSize, 0);
    const int32_t one = 1;
    std::memcpy(rows.data() + qel::RequestRowsSave::Count, &one, 4);
    rows[qel::RequestRowsSave::Rows] = 0x42;
    rows[qel::RequestRowsSave::Rows + 8 + 3] = qel::LayerRequest_Hide;
    qel::NetBitStream stream;
    qel::WriteLayerStateEntry(stream, SeedState(0x200));
    qel::WriteLayerStateEntry(stream, SeedState(0x201));
    qel::WriteLayerStateEnd(stream);
    const bool ok = WriteSeed(folder + "/states", 0, states) && WriteSeed(folder + "/rows", 1, rows) &&
                    WriteSeed(folder + "/stream", 2, stream.GetData());
    return ok ? 0 : 1;
}
