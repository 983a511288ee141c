#include "engine/files/QlrmFormat.h"

namespace qel {

uint32_t QlrmReadU32(const uint8_t* bytes) {
    return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) |
           (uint32_t(bytes[3]) << 24);
}

void QlrmWriteU32(uint32_t value, uint8_t* bytes) {
    for (int i = 0; i < 4; ++i) {
        bytes[i] = uint8_t(value >> (8 * i));
    }
}

QlrmHeader DecodeQlrmHeader(const uint8_t* bytes) {
    return QlrmHeader{QlrmReadU32(bytes), QlrmReadU32(bytes + 4), QlrmReadU32(bytes + 8),
                      QlrmReadU32(bytes + 12)};
}

void EncodeQlrmHeader(const QlrmHeader& header, uint8_t* bytes) {
    QlrmWriteU32(header.magic, bytes);
    QlrmWriteU32(header.reserved, bytes + 4);
    QlrmWriteU32(header.blockCount, bytes + 8);
    QlrmWriteU32(header.tablePadding, bytes + 12);
}

QlrmBlockEntry DecodeQlrmBlockEntry(const uint8_t* bytes) {
    return QlrmBlockEntry{QlrmReadU32(bytes), QlrmReadU32(bytes + 4)};
}

void EncodeQlrmBlockEntry(const QlrmBlockEntry& entry, uint8_t* bytes) {
    QlrmWriteU32(entry.typeAndSize, bytes);
    QlrmWriteU32(entry.storedSize, bytes + 4);
}

} // namespace qel
