#include "engine/stream/StreamLayerState.h"

#include "engine/core/net/NetBitStream.h"

namespace qel {

const char* GetLayerRequestName(uint8_t code) {
    switch (code) {
    case LayerRequest_Load:
        return "Load";
    case LayerRequest_Activate:
        return "Activate";
    case LayerRequest_Deactivate:
        return "Deactivate";
    case LayerRequest_Hide:
        return "Hide";
    case LayerRequest_LoadAndHide:
        return "LoadAndHide";
    default:
        return "";
    }
}

bool ReadLayerStatesRecord(const uint8_t* data, size_t size, LayerStatesView* out, std::string* error) {
    if (data == nullptr || size < LayerStatesSave::Records) {
        *error = "a layer-state save record of " + std::to_string(size) + " bytes is shorter than its header";
        return false;
    }
    int32_t count = 0;
    std::memcpy(&count, data + LayerStatesSave::Count, 4);
    const size_t room = (size - LayerStatesSave::Records) / StreamLayerStateRecordSize;
    if (count < 0 || size_t(count) > room) {
        *error = "a layer-state save record counts " + std::to_string(count) + " states where its " +
                 std::to_string(size) + " bytes hold " + std::to_string(room);
        return false;
    }
    std::memcpy(&out->globalOverride, data + LayerStatesSave::GlobalOverride, sizeof(StreamLayerBits));
    std::memcpy(&out->globalLoaded, data + LayerStatesSave::GlobalLoaded, sizeof(StreamLayerBits));
    std::memcpy(&out->globalActive, data + LayerStatesSave::GlobalActive, sizeof(StreamLayerBits));
    out->count = count;
    out->records = data + LayerStatesSave::Records;
    return true;
}

bool ReadRequestRowsRecord(const uint8_t* data, size_t size, RequestRowsView* out, std::string* error) {
    if (data == nullptr || size < RequestRowsSave::Rows) {
        *error =
            "a layer-request save record of " + std::to_string(size) + " bytes is shorter than its header";
        return false;
    }
    int32_t count = 0;
    std::memcpy(&count, data + RequestRowsSave::Count, 4);
    const size_t room = (size - RequestRowsSave::Rows) / RequestRowsSave::RowSize;
    if (count < 0 || size_t(count) > room) {
        *error = "a layer-request save record counts " + std::to_string(count) + " rows where its " +
                 std::to_string(size) + " bytes hold " + std::to_string(room);
        return false;
    }
    out->count = count;
    out->rows = data + RequestRowsSave::Rows;
    return true;
}

void WriteLayerStateEntry(NetBitStream& stream, const StreamLayerStateRecord& record) {
    if (record.placementId == 0) {
        return; // the null ID is the end mark: a state without placement is not sent
    }
    stream.WriteBit(false);
    stream.WriteAlignedBytes(&record.placementId, sizeof(record.placementId));
    uint8_t bytes[StreamLayerStateRecordSize];
    std::memcpy(bytes, &record, sizeof(bytes));
    for (const uint8_t byte : bytes) {
        stream.WriteBits(byte, 8);
    }
}

void WriteLayerStateEnd(NetBitStream& stream) {
    stream.WriteBit(true);
}

bool ReadLayerStateEntries(NetBitStream& stream, LayerStateApply apply, void* context) {
    for (;;) {
        bool end = false;
        if (!stream.ReadBit(end)) {
            return false;
        }
        if (end) {
            return true;
        }
        PlacementHashKey id = 0;
        if (!stream.ReadAlignedBytes(&id, sizeof(id)) || id == 0) {
            return false; // a null ID written in full is not a placement
        }
        uint8_t bytes[StreamLayerStateRecordSize];
        for (uint8_t& byte : bytes) {
            uint64_t value = 0;
            if (!stream.ReadBits(value, 8)) {
                return false;
            }
            byte = uint8_t(value);
        }
        StreamLayerStateRecord record;
        std::memcpy(&record, bytes, sizeof(bytes));
        record.placementId = id;
        apply(context, record);
    }
}

} // namespace qel
