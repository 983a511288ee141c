#include "game/net/NetBitStream.h"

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
