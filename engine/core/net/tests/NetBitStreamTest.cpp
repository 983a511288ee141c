#include "engine/core/net/NetBitStream.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

using qel::NetBitStream;

TEST(NetBitStreamTest, ByteBlocksFollowAPaddedBoundaryAndATruncatedReadChangesNothing) {
    NetBitStream stream;
    stream.WriteBit(true);
    const uint64_t id = 0x1122334455667788ull;
    stream.WriteAlignedBytes(&id, sizeof(id));
    stream.WriteBit(false);
    EXPECT_EQ(stream.GetBitCount(), 8u + 64u + 1u) << "seven bits of padding after the first";

    bool bit = false;
    ASSERT_TRUE(stream.ReadBit(bit));
    EXPECT_TRUE(bit);
    uint64_t read = 0;
    ASSERT_TRUE(stream.ReadAlignedBytes(&read, sizeof(read)));
    EXPECT_EQ(read, id);
    ASSERT_TRUE(stream.ReadBit(bit));
    EXPECT_FALSE(bit);
    EXPECT_FALSE(stream.ReadBit(bit)) << "past the end";

    // The same data cut inside the block: the read fails, the target and the position stay.
    NetBitStream cut(stream.GetData().data(), 8 + 40);
    ASSERT_TRUE(cut.ReadBit(bit));
    uint64_t untouched = 7;
    EXPECT_FALSE(cut.ReadAlignedBytes(&untouched, sizeof(untouched)));
    EXPECT_EQ(untouched, 7u);
    EXPECT_EQ(cut.GetReadOffset(), 1u);
}

} // namespace
