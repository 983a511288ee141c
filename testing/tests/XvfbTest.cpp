#include "testing/Xvfb.h"

#include "testing/TempDir.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <zlib.h>

namespace ash::testing {
namespace {

uint32_t ReadBigEndian(const std::string& data, size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(data[at])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(data[at + 1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(data[at + 2])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(data[at + 3]));
}

TEST(XvfbTest, ServerSetsDisplayWhileRunningAndRestoresIt) {
    setenv("DISPLAY", ":previous", 1);
    {
        XvfbServer server(320, 200, 24);
        if (!server.IsRunning()) {
            GTEST_SKIP() << server.Error();
        }
        ASSERT_EQ(server.Display()[0], ':');
        EXPECT_STREQ(std::getenv("DISPLAY"), server.Display().c_str());
        EXPECT_NE(server.Display(), ":previous");
    }
    EXPECT_STREQ(std::getenv("DISPLAY"), ":previous");
    unsetenv("DISPLAY");
}

// The file is checked chunk by chunk; the pixel rows come back through zlib with their filter bytes, and
// the row pitch of the source (wider than the picture) is honoured.
TEST(XvfbTest, PngHoldsHeaderAndRowsOfThePixels) {
    TempDir dir;
    const uint8_t pixels[2 * 12] = {1, 2,  3,  4,  5,  6,  7,  8,  0xEE, 0xEE, 0xEE, 0xEE,
                                    9, 10, 11, 12, 13, 14, 15, 16, 0xEE, 0xEE, 0xEE, 0xEE};
    ASSERT_TRUE(WritePng(dir / "two.png", 2, 2, pixels, 12));
    EXPECT_FALSE(WritePng(dir / "empty.png", 0, 2, pixels, 12));
    EXPECT_FALSE(WritePng(dir / "missing/x.png", 2, 2, pixels, 12));

    const std::string png = ReadFile(dir / "two.png");
    ASSERT_GT(png.size(), 8u + 25u + 12u + 12u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(ReadBigEndian(png, 8), 13u);
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(ReadBigEndian(png, 16), 2u);
    EXPECT_EQ(ReadBigEndian(png, 20), 2u);
    EXPECT_EQ(png[24], 8);
    EXPECT_EQ(png[25], 6);
    const uint32_t headerCrc = ReadBigEndian(png, 29);
    EXPECT_EQ(headerCrc, crc32(0, reinterpret_cast<const Bytef*>(png.data() + 12), 17));

    const uint32_t dataSize = ReadBigEndian(png, 33);
    ASSERT_EQ(png.substr(37, 4), "IDAT");
    std::string rows(2 * 9, '\0');
    uLongf rowsSize = rows.size();
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(rows.data()), &rowsSize,
                         reinterpret_cast<const Bytef*>(png.data() + 41), dataSize),
              Z_OK);
    EXPECT_EQ(rows, std::string("\0\1\2\3\4\5\6\7\10\0\11\12\13\14\15\16\17\20", 18));
    EXPECT_EQ(png.substr(png.size() - 8, 4), "IEND");
}

} // namespace
} // namespace ash::testing
