// NetBitStream: the bit stream that remote calls and replicated data sets are written to and read from (the
// engine's replicated objects and the game's session both use it). Values go most significant bit first; a
// ranged integer is written as its offset from the minimum in the fewest bits that hold the range; byte
// blocks are written after padding the stream to a byte boundary, in memory order.
//
// Not thread-safe. Reading past the written bits fails (the read answers false and the value is 0, a byte
// block is left unchanged), so a truncated message is refused instead of read from beyond its end.
#pragma once

#include <cstdint>
#include <vector>

namespace qel {

class NetBitStream {
public:
    NetBitStream() = default;
    NetBitStream(const uint8_t* data, uint32_t bitCount);

    void WriteBits(uint64_t value, uint32_t bits);
    bool ReadBits(uint64_t& value, uint32_t bits);
    void WriteRanged(uint32_t value, uint32_t minimum, uint32_t maximum);
    bool ReadRanged(uint32_t& value, uint32_t minimum, uint32_t maximum);
    void WriteBit(bool bit) { WriteBits(bit ? 1 : 0, 1); }
    bool ReadBit(bool& bit);
    // Pads the written (read) position to the next byte boundary.
    void AlignWrite();
    bool AlignRead();
    // Aligns, then writes (reads) the bytes in memory order.
    void WriteAlignedBytes(const void* data, uint32_t bytes);
    bool ReadAlignedBytes(void* data, uint32_t bytes);

    uint32_t GetBitCount() const { return m_bitCount; }
    uint32_t GetReadOffset() const { return m_readOffset; }
    const std::vector<uint8_t>& GetData() const { return m_data; }
    // Starts reading again from the first bit.
    void ResetRead() { m_readOffset = 0; }

    static uint32_t BitsForRange(uint32_t minimum, uint32_t maximum);

private:
    std::vector<uint8_t> m_data;
    uint32_t m_bitCount = 0;
    uint32_t m_readOffset = 0;
};

} // namespace qel
