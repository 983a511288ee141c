// The QLRM container format, defined once for the engine's decompressing layer and the data builder: a
// 16-byte header ("QLRM", reserved, blockCount, tablePadding), a table of 8-byte block entries (type in
// bits 0-7 and unpacked size in bits 8-31 of the first word, stored size in the second), padding so the
// first block starts on a multiple of 16, the blocks (each padded to 16 except the last), and optionally
// a "NEXT" marker with the distance to a chained container.
//
// All integers little-endian. Pure functions and constants, callable from any thread.
#pragma once

#include <cstdint>

namespace qel {

namespace Qlrm {
constexpr uint32_t Magic = 0x4D524C51u;     // "QLRM"
constexpr uint32_t NextMagic = 0x5458454Eu; // "NEXT"
constexpr uint32_t HeaderSize = 16;
constexpr uint32_t BlockEntrySize = 8;
constexpr uint32_t ChainMarkerSize = 8;
constexpr uint32_t Alignment = 16;
constexpr uint32_t MaxBlocks = 0x10000;
constexpr uint32_t MaxUnpackedSize = 0xFFFFFF;  // 24 bits
constexpr uint32_t BlockWindow = 0x40000;       // largest input and output of one job (256 KiB)
constexpr uint32_t OutputBufferSize = 0x100000; // the layer's output buffer (1 MiB)
constexpr uint8_t OutputFill = 0xD0;            // the output buffer's content when allocated
constexpr uint32_t MaxJobsPerBatch = 959;
constexpr uint32_t CopyJobThreshold = 2048; // stored runs below this are copied at once
constexpr uint32_t CopyPieceSize = 16384;
constexpr uint32_t ReceiverPoolSize = 750;
constexpr int32_t ChainCapacity = 1024;
} // namespace Qlrm

enum QlrmBlockType : uint8_t {
    QlrmBlock_Stored = 0,
    QlrmBlock_StoredAlt = 1,
    QlrmBlock_Zlib = 2,
    QlrmBlock_Zstd = 3,
};

struct QlrmHeader {
    uint32_t magic;
    uint32_t reserved;
    uint32_t blockCount;
    uint32_t tablePadding;
};

struct QlrmBlockEntry {
    uint32_t typeAndSize;
    uint32_t storedSize;

    uint8_t Type() const { return uint8_t(typeAndSize & 0xFFu); }
    uint32_t UnpackedSize() const { return typeAndSize >> 8; }
    static QlrmBlockEntry Make(uint8_t type, uint32_t unpackedSize, uint32_t storedSize) {
        return QlrmBlockEntry{uint32_t(type) | (unpackedSize << 8), storedSize};
    }
};
static_assert(sizeof(QlrmBlockEntry) == Qlrm::BlockEntrySize);

constexpr uint64_t QlrmAlignUp(uint64_t value) {
    return (value + Qlrm::Alignment - 1) & ~uint64_t(Qlrm::Alignment - 1);
}
// Bytes of padding after the table, widened so that the first block starts on a multiple of 16.
constexpr uint64_t QlrmWidenedPadding(uint32_t blockCount, uint32_t tablePadding) {
    uint64_t total = Qlrm::HeaderSize + uint64_t(Qlrm::BlockEntrySize) * blockCount + tablePadding;
    return tablePadding + (QlrmAlignUp(total) - total);
}

uint32_t QlrmReadU32(const uint8_t* bytes);
void QlrmWriteU32(uint32_t value, uint8_t* bytes);
// From / to exactly HeaderSize (BlockEntrySize) bytes.
QlrmHeader DecodeQlrmHeader(const uint8_t* bytes);
void EncodeQlrmHeader(const QlrmHeader& header, uint8_t* bytes);
QlrmBlockEntry DecodeQlrmBlockEntry(const uint8_t* bytes);
void EncodeQlrmBlockEntry(const QlrmBlockEntry& entry, uint8_t* bytes);

} // namespace qel
