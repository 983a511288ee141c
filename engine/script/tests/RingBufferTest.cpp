#include "engine/script/RingBuffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <numeric>
#include <thread>
#include <vector>

using qel::RingBuffer;

TEST(RingBufferTest, WriteAndReadWrapAroundTheEnd) {
    RingBuffer ring(16);
    ring.Write(nullptr, 12); // a null source only advances
    ring.Read(nullptr, 12);
    EXPECT_EQ(ring.GetWritePosition(), 12u);
    EXPECT_EQ(ring.GetFill(), 0);

    std::vector<uint8_t> bytes(10);
    std::iota(bytes.begin(), bytes.end(), uint8_t(1));
    ring.Write(bytes.data(), 10); // 4 bytes at 12, 6 at 0
    EXPECT_EQ(ring.GetWritePosition(), 6u);
    EXPECT_EQ(ring.GetFill(), 10);
    const uint8_t* buffer = ring.GetBuffer();
    EXPECT_EQ(std::vector<uint8_t>(buffer + 12, buffer + 16), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 6), (std::vector<uint8_t>{5, 6, 7, 8, 9, 10}));

    std::vector<uint8_t> out(10);
    ring.Read(out.data(), 10);
    EXPECT_EQ(out, bytes);
    EXPECT_EQ(ring.GetReadPosition(), 6u);
    EXPECT_EQ(ring.GetFill(), 0);

    // Exactly reaching the end wraps the position to 0; zero lengths do nothing.
    ring.Write(bytes.data(), 10);
    ring.Write(bytes.data(), 0);
    EXPECT_EQ(ring.GetWritePosition(), 0u);
    ring.Read(out.data(), 10);
    EXPECT_EQ(ring.GetReadPosition(), 0u);
    EXPECT_EQ(out, bytes);

    // A length above the capacity is cut to the capacity.
    std::vector<uint8_t> large(40, 7);
    ring.Write(large.data(), 40);
    EXPECT_EQ(ring.GetFill(), 16);
    EXPECT_EQ(ring.GetWritePosition(), 0u);
}

// One writer and one reader share the buffer through the fill count only; every byte arrives in order.
TEST(RingBufferTest, OneWriterAndOneReaderThread) {
    constexpr uint32_t Capacity = 97;
    constexpr uint32_t Total = 200000;
    RingBuffer ring(Capacity);
    std::thread writer([&] {
        uint32_t written = 0;
        uint8_t chunk[13];
        while (written < Total) {
            const uint32_t room = Capacity - uint32_t(ring.GetFill());
            const uint32_t length = std::min({room, uint32_t(sizeof(chunk)), Total - written});
            if (length == 0) {
                std::this_thread::yield();
                continue;
            }
            for (uint32_t i = 0; i < length; ++i) {
                chunk[i] = uint8_t((written + i) * 31);
            }
            ring.Write(chunk, length);
            written += length;
        }
    });
    uint32_t read = 0;
    uint32_t mismatches = 0;
    uint8_t chunk[17];
    while (read < Total) {
        const uint32_t length = std::min({uint32_t(ring.GetFill()), uint32_t(sizeof(chunk)), Total - read});
        if (length == 0) {
            std::this_thread::yield();
            continue;
        }
        ring.Read(chunk, length);
        for (uint32_t i = 0; i < length; ++i) {
            mismatches += chunk[i] != uint8_t((read + i) * 31) ? 1 : 0;
        }
        read += length;
    }
    writer.join();
    EXPECT_EQ(mismatches, 0u);
    EXPECT_EQ(ring.GetFill(), 0);
}
