#include "engine/core/net/NetBitStream.h"

#include <cstring>

namespace qel {

NetBitStream::NetBitStream(const uint8_t* data, uint32_t bitCount)
    : m_data(data, data + (bitCount + 7) / 8), m_bitCount(bitCount) {}

void NetBitStream::WriteBits(uint64_t value, uint32_t bits) {
    for (uint32_t i = bits; i-- > 0;) {
        const uint32_t byte = m_bitCount / 8;
        if (byte >= m_data.size()) {
            m_data.push_back(0);
        }
        if ((value >> i) & 1u) {
            m_data[byte] = uint8_t(m_data[byte] | (0x80u >> (m_bitCount % 8)));
        }
        ++m_bitCount;
    }
}

bool NetBitStream::ReadBits(uint64_t& value, uint32_t bits) {
    value = 0;
    if (bits > 64 || m_bitCount - m_readOffset < bits) {
        return false;
    }
    for (uint32_t i = 0; i < bits; ++i) {
        const uint32_t bit = (m_data[m_readOffset / 8] >> (7 - m_readOffset % 8)) & 1u;
        value = (value << 1) | bit;
        ++m_readOffset;
    }
    return true;
}

uint32_t NetBitStream::BitsForRange(uint32_t minimum, uint32_t maximum) {
    uint32_t bits = 0;
    for (uint32_t span = maximum - minimum; span != 0; span >>= 1) {
        ++bits;
    }
    return bits;
}

void NetBitStream::WriteRanged(uint32_t value, uint32_t minimum, uint32_t maximum) {
    WriteBits(uint64_t(value - minimum), BitsForRange(minimum, maximum));
}

bool NetBitStream::ReadRanged(uint32_t& value, uint32_t minimum, uint32_t maximum) {
    uint64_t raw = 0;
    value = 0;
    if (!ReadBits(raw, BitsForRange(minimum, maximum)) || raw > uint64_t(maximum - minimum)) {
        return false;
    }
    value = uint32_t(raw) + minimum;
    return true;
}

bool NetBitStream::ReadBit(bool& bit) {
    uint64_t value = 0;
    const bool read = ReadBits(value, 1);
    bit = value != 0;
    return read;
}

void NetBitStream::AlignWrite() {
    if (m_bitCount % 8 != 0) {
        WriteBits(0, 8 - m_bitCount % 8);
    }
}

bool NetBitStream::AlignRead() {
    const uint32_t pad = (8 - m_readOffset % 8) % 8;
    if (m_bitCount - m_readOffset < pad) {
        return false;
    }
    m_readOffset += pad;
    return true;
}

void NetBitStream::WriteAlignedBytes(const void* data, uint32_t bytes) {
    AlignWrite();
    const auto* in = static_cast<const uint8_t*>(data);
    m_data.insert(m_data.end(), in, in + bytes);
    m_bitCount += bytes * 8;
}

bool NetBitStream::ReadAlignedBytes(void* data, uint32_t bytes) {
    const uint32_t start = m_readOffset;
    if (!AlignRead() || (m_bitCount - m_readOffset) / 8 < bytes) {
        m_readOffset = start;
        return false;
    }
    std::memcpy(data, m_data.data() + m_readOffset / 8, bytes);
    m_readOffset += bytes * 8;
    return true;
}

} // namespace qel
