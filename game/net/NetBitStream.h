// NetBitStream: the bit stream that remote calls and replicated data sets are written to and read from.
// Values go most significant bit first; a ranged integer is written as its offset from the minimum in the
// fewest bits that hold the range.
//
// Not thread-safe. Reading past the written bits fails (the read answers false and the value is 0), so a
// truncated message is refused instead of read from beyond its end.
#pragma once

#include <cstdint>
#include <vector>

class NetBitStream {
public:
    NetBitStream() = default;
    NetBitStream(const uint8_t* data, uint32_t bitCount);

    void WriteBits(uint64_t value, uint32_t bits);
    bool ReadBits(uint64_t& value, uint32_t bits);
    void WriteRanged(uint32_t value, uint32_t minimum, uint32_t maximum);
    bool ReadRanged(uint32_t& value, uint32_t minimum, uint32_t maximum);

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
