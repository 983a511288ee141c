// The stream-layer state readers under libFuzzer: the first byte chooses the layer-state save record, the
// request-row save record or the replicated state list; the rest is the input. Every record handed on must
// lie inside the input and be whole.
#include "engine/core/net/NetBitStream.h"
#include "engine/stream/StreamLayerState.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const uint8_t mode = data[0] % 3;
    const uint8_t* body = data + 1;
    const size_t length = size - 1;
    std::string error;
    volatile uint64_t sink = 0;
    if (mode == 0) {
        qel::LayerStatesView view;
        if (qel::ReadLayerStatesRecord(body, length, &view, &error)) {
            if (qel::LayerStatesSave::Records + size_t(view.count) * qel::StreamLayerStateRecordSize >
                length) {
                abort();
            }
            for (int32_t i = 0; i < view.count; ++i) {
                sink = sink + view.Record(i).placementId;
            }
        }
    } else if (mode == 1) {
        qel::RequestRowsView view;
        if (qel::ReadRequestRowsRecord(body, length, &view, &error)) {
            for (int32_t i = 0; i < view.count; ++i) {
                sink =
                    sink +
                    view.rows[size_t(i) * qel::RequestRowsSave::RowSize + qel::RequestRowsSave::RowSize - 1];
            }
        }
    } else if (length < 0x10000000) {
        uint64_t counted = 0;
        qel::NetBitStream stream(body, uint32_t(length * 8));
        qel::ReadLayerStateEntries(
            stream,
            [](void* context, const qel::StreamLayerStateRecord& record) {
                if (record.placementId == 0) {
                    abort(); // the null ID only ends the list
                }
                uint64_t* total = static_cast<uint64_t*>(context);
                *total = *total + uint64_t(record.count);
            },
            &counted);
        sink = counted;
    }
    return 0;
}
