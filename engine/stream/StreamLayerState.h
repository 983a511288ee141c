// The shared forms of stream-layer state: layer IDs and request codes, the 384-bit layer set, the one
// 112-byte layer state record that a placement's layers travel in (in memory, in save records and on the
// wire), the two save records of the stream-layer manager and the unit's layer table.
//
// A layer ID is an index into the game-wide list of layer names; -1 is the "default" layer, the unit's base
// content. Layer L is bit L + 1 of a set (bit (L + 1) % 64 of word (L + 1) / 64), so bit 0 is the default
// layer and 382 is the highest layer a set holds; the set helpers refuse anything outside -1 to 382.
//
// The record readers check every count against the bytes given and answer false (with *error saying why)
// before anything is used; they never read past the data. Little-endian. Plain data, no locking.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace qel {

class NetBitStream;
using PlacementHashKey = uint64_t;

// Request codes and the names the component logs.
enum StreamLayerRequest : uint8_t {
    LayerRequest_None = 0,
    LayerRequest_Load = 1,
    LayerRequest_Activate = 2,
    LayerRequest_Deactivate = 3,
    LayerRequest_Hide = 4,
    LayerRequest_LoadAndHide = 5,
};
const char* GetLayerRequestName(uint8_t code);

constexpr int32_t StreamLayer_Default = -1;
constexpr int32_t StreamLayer_HighestInSet = 382;
constexpr int32_t StreamLayer_RowSize = 384; // request rows hold layer IDs 0 to 383

struct StreamLayerBits {
    uint64_t words[6] = {};

    // Bit index of a layer (L + 1), or -1 for a layer outside -1 to 382.
    static int32_t BitOf(int32_t layer) {
        return layer >= StreamLayer_Default && layer <= StreamLayer_HighestInSet ? layer + 1 : -1;
    }
    bool TestBit(uint32_t bit) const { return bit < 384 && ((words[bit / 64] >> (bit % 64)) & 1u) != 0; }
    void SetBit(uint32_t bit, bool value) {
        if (bit >= 384) {
            return;
        }
        const uint64_t mask = uint64_t(1) << (bit % 64);
        words[bit / 64] = value ? (words[bit / 64] | mask) : (words[bit / 64] & ~mask);
    }
    bool TestLayer(int32_t layer) const {
        const int32_t bit = BitOf(layer);
        return bit >= 0 && TestBit(uint32_t(bit));
    }
    bool Any() const {
        for (uint64_t word : words) {
            if (word != 0) {
                return true;
            }
        }
        return false;
    }
    void Clear() { *this = StreamLayerBits(); }
    friend bool operator==(const StreamLayerBits& a, const StreamLayerBits& b) {
        return std::memcmp(a.words, b.words, sizeof(a.words)) == 0;
    }
    friend StreamLayerBits operator^(const StreamLayerBits& a, const StreamLayerBits& b) {
        StreamLayerBits out;
        for (int i = 0; i < 6; ++i) {
            out.words[i] = a.words[i] ^ b.words[i];
        }
        return out;
    }
    friend StreamLayerBits operator|(const StreamLayerBits& a, const StreamLayerBits& b) {
        StreamLayerBits out;
        for (int i = 0; i < 6; ++i) {
            out.words[i] = a.words[i] | b.words[i];
        }
        return out;
    }
};
static_assert(sizeof(StreamLayerBits) == 48);

// A placement's layer state: {placement ID, count, 4 bytes of padding, active set, loaded set}.
struct StreamLayerStateRecord {
    PlacementHashKey placementId = 0;
    int32_t count = 0;
    uint32_t padding = 0;
    StreamLayerBits active;
    StreamLayerBits loaded;
};
static_assert(sizeof(StreamLayerStateRecord) == 112);
static_assert(offsetof(StreamLayerStateRecord, active) == 16);
static_assert(offsetof(StreamLayerStateRecord, loaded) == 64);
constexpr uint32_t StreamLayerStateRecordSize = 112;

// Save record of type 11 (layer states): header (16 bytes, the save code's), the global override, loaded
// and active sets, the record count, 4 reserved bytes, then the records.
namespace LayerStatesSave {
constexpr uint32_t RecordType = 11;
constexpr uint32_t GlobalOverride = 16;
constexpr uint32_t GlobalLoaded = 64;
constexpr uint32_t GlobalActive = 112;
constexpr uint32_t Count = 160;
constexpr uint32_t Records = 168;
} // namespace LayerStatesSave
// Save record of type 12 (request rows): header (16 bytes), the row count, 4 reserved bytes, then rows of
// {placement ID, 384 request codes}.
namespace RequestRowsSave {
constexpr uint32_t RecordType = 12;
constexpr uint32_t Count = 16;
constexpr uint32_t Rows = 24;
constexpr uint32_t RowSize = 8 + StreamLayer_RowSize;
} // namespace RequestRowsSave

// The header and records of a type-11 record, checked against its size: false (and why) when the size is
// below the header or the count is negative or runs past the data.
struct LayerStatesView {
    StreamLayerBits globalOverride;
    StreamLayerBits globalLoaded;
    StreamLayerBits globalActive;
    int32_t count = 0;
    const uint8_t* records = nullptr;
    StreamLayerStateRecord Record(int32_t index) const {
        StreamLayerStateRecord record;
        std::memcpy(&record, records + size_t(index) * StreamLayerStateRecordSize, sizeof(record));
        return record;
    }
};
bool ReadLayerStatesRecord(const uint8_t* data, size_t size, LayerStatesView* out, std::string* error);
// The rows of a type-12 record, checked the same way.
struct RequestRowsView {
    int32_t count = 0;
    const uint8_t* rows = nullptr;
};
bool ReadRequestRowsRecord(const uint8_t* data, size_t size, RequestRowsView* out, std::string* error);

// The replicated form: each state as its placement ID (one bit, 1 for the null ID; else 0 and the eight
// bytes after the byte boundary) and its record as 896 bits (the 112 bytes in memory order); the null ID
// ends the list (a record without placement ID is not written).
void WriteLayerStateEntry(NetBitStream& stream, const StreamLayerStateRecord& record);
void WriteLayerStateEnd(NetBitStream& stream);
// Reads entries up to the end mark, handing each whole record (keyed by the ID read) to apply. A stream
// that ends before the mark, or names the null ID in full, stops there (false); the record being read is not
// handed on.
using LayerStateApply = void (*)(void* context, const StreamLayerStateRecord& record);
bool ReadLayerStateEntries(NetBitStream& stream, LayerStateApply apply, void* context);

} // namespace qel
