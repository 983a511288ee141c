#include "engine/files/RavorFormat.h"

#include <gtest/gtest.h>

namespace qel {
namespace {

TEST(RavorFormatTest, PathHashFoldsOnlyAsciiLetters) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"Data\\Local\\LOCALS.BIN", "data\\local\\locals.bin", true},
        {"data\\locals.bin", "data/locals.bin", false},
        {"\xC3\x84pfel", "\xC3\xA4pfel", false}, // bytes above 127 are not folded
        {"[x]", "{x}", false},                   // neighbours of A-Z are not folded
        {"@", "`", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RavorPathHash(c.a) == RavorPathHash(c.b), c.same) << c.a << " / " << c.b;
    }
    // Published FNV-1a 64 vectors.
    EXPECT_EQ(RavorPathHash("foobar"), 0x85944171F73967E8ull);
    EXPECT_EQ(RavorPathHash("FOOBAR"), 0x85944171F73967E8ull);
}

TEST(RavorFormatTest, LocationWordFields) {
    uint64_t word = MakeRavorLocation(0xABCD, 0x12, 0x34, 0xDEADBEEF);
    EXPECT_EQ(word, 0xDEADBEEF3412ABCDull);
    EXPECT_EQ(RavorLocationPart(word), 0xABCDu);
    EXPECT_EQ(RavorLocationDlc(word), 0x12u);
    EXPECT_EQ(RavorLocationSpec(word), 0x34u);
    EXPECT_EQ(RavorLocationOffset(word), 0xDEADBEEFu);
}

TEST(RavorFormatTest, PartNames) {
    EXPECT_EQ(RavorPartZeroName("bigfile.000"), "bigfile.000.ravor");
    EXPECT_EQ(RavorPartZeroName("PATCH1.000.ravor"), "PATCH1.000.ravor");
    EXPECT_EQ(RavorPartName("bigfile.000", 1), "bigfile.001.ravor");
    EXPECT_EQ(RavorPartName("bigfile.000", 12), "bigfile.012.ravor");
    EXPECT_EQ(RavorPartName("dir/PATCH1.000", 2), "dir/PATCH1.002.ravor");
}

TEST(RavorFormatTest, RecordsAreLittleEndianAtTheirOffsets) {
    RavorHeader header{};
    header.magic = Ravor::Magic;
    header.version = Ravor::Version;
    header.partCount = 3;
    header.entryCount = 0x01020304;
    header.dlcNumber = 7;
    header.specNumber = 9;
    memcpy(header.rootName, "data", 5);
    uint8_t bytes[Ravor::HeaderSize];
    EncodeRavorHeader(header, bytes);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 4), "TAFS");
    EXPECT_EQ(bytes[12], 0x04);
    EXPECT_EQ(bytes[15], 0x01);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes + 24)), "data");
    RavorHeader back = DecodeRavorHeader(bytes);
    EXPECT_EQ(back.entryCount, header.entryCount);
    EXPECT_EQ(back.dlcNumber, 7u);
    EXPECT_EQ(back.specNumber, 9u);

    // A root name without its NUL is cut, never read past.
    memset(bytes + 24, 'x', Ravor::RootNameSize);
    EXPECT_EQ(strlen(DecodeRavorHeader(bytes).rootName), Ravor::RootNameSize - 1);

    RavorEntry entry{0x1122334455667788ull, 0xF0ull, 42, 0, MakeRavorLocation(1, 0, 0, 99)};
    uint8_t entryBytes[Ravor::EntrySize];
    EncodeRavorEntry(entry, entryBytes);
    EXPECT_EQ(entryBytes[0], 0x88);
    EXPECT_EQ(entryBytes[16], 42);
    EXPECT_EQ(entryBytes[24], 1);
    EXPECT_EQ(entryBytes[28], 99);
    RavorEntry entryBack = DecodeRavorEntry(entryBytes);
    EXPECT_EQ(entryBack.pathHash, entry.pathHash);
    EXPECT_EQ(entryBack.location, entry.location);
}

TEST(RavorFormatTest, LocationRecordIsRecognisedOnlyWhenAligned) {
    alignas(8) uint8_t storage[40] = {};
    storage[0] = '>';
    storage[1 + 4] = '>';
    EXPECT_TRUE(IsRavorLocationRecord(storage));
    EXPECT_FALSE(IsRavorLocationRecord(storage + 5)); // '>' at an address not divisible by 4
    EXPECT_FALSE(IsRavorLocationRecord("data\\x"));
}

} // namespace
} // namespace qel
