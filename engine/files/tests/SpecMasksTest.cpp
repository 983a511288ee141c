#include "engine/files/SpecMasks.h"

#include "engine/files/FileSystemChain.h"
#include "testing/TempDir.h"
#include "tools/ashdata/ArchiveBuilder.h"

#include <cstring>
#include <gtest/gtest.h>

namespace qel {
namespace {

TEST(SpecMasksTest, FieldsLanguagesAndTheRequiredMaskTest) {
    constexpr uint64_t mask = 0x12FFFFFFF0000004ull;
    EXPECT_EQ(SpecMaskSelector.Value(mask), 0x12u);
    EXPECT_TRUE(SpecMaskVoice.IsAny(mask));
    EXPECT_EQ(SpecMaskText.Value(mask), 4u);
    EXPECT_EQ(SpecMaskSelector.Set(mask, 0xFF), 0xFFFFFFFFF0000004ull);
    EXPECT_EQ(SpecMaskText.Set(mask, 1), 0x12FFFFFFF0000001ull);
    EXPECT_TRUE(SpecMaskPasses(~0ull, 0xFF00000010000001ull));
    EXPECT_FALSE(SpecMaskPasses(0xFFFFFFFFF0000002ull, 0xFF00000010000001ull));

    FreeSpecMasks();
    EXPECT_EQ(TextLanguageOfMask(mask), 2);
    EXPECT_EQ(VoiceLanguageOfMask(0xFF00000020000000ull), 1);
    EXPECT_EQ(TextLanguageOfMask(0xFFFFFFFFF0000000ull), -1); // no text bit
    EXPECT_EQ(TextLanguageOfMask(1ull << 20), -1);            // index 20 is not a language
    ParseSpecMaskText("4\r\n", 3, 0, true);                   // base mask bit 2 is ignored
    EXPECT_EQ(TextLanguageOfMask(0x6), 1);
    FreeSpecMasks();
}

TEST(SpecMasksTest, SpecMaskFileNameOfAnArchive) {
    struct Case {
        const char* archive;
        const char* expected;
    };
    const Case cases[] = {
        {"bigfile.abcd1234.000.ravor", "abcd.specmasks.toc"},
        {"dlc\\pack\\bigfile.abcd1234.000.ravor", "dlc\\pack\\abcd.specmasks.toc"},
        {"/games/x/bigfile.abcd1234.000.ravor", "/games/x/abcd.specmasks.toc"},
        {"extra_content.000.ravor", "extra_con.specmasks.toc"},
        {"short.ravor", "short.specmasks.toc"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SpecMaskFileNameFor(c.archive), c.expected) << c.archive;
    }
}

TEST(SpecMasksTest, FileLinesAreReadSortedDeduplicatedAndOnlyForExistingArchives) {
    ash::testing::TempDir dir;
    ashdata::ArchiveBuilder builder;
    std::string error;
    ASSERT_TRUE(builder.AddFile("x", "x", ~0ull, &error));
    ASSERT_TRUE(builder.Write(dir / "bigfile.000", &error)) << error;
    for (const char* name : {"bigfile_a.000.ravor", "bigfile_b.000.ravor", "pack.specmasks.toc"}) {
        ash::testing::WriteFile(dir / name, "present"); // an empty file counts as missing
    }
    ash::testing::WriteFile(dir / "pack.specmasks.toc",
                            "ignored header\n"
                            "FFFFFFFFF0000002 bigfile_b.000.ravor trailing words\n");
    SetUpFileSystems(dir.Path().c_str());
    ASSERT_TRUE(MountMainArchives());
    const char* text = "FFFFFFFFFFFFFFFF\r\n\r\n"
                       "0xFFFFFFFFF0000002 Bigfile_A.000.ravor\r\n"
                       "0000000000000000 bigfile_b.000.ravor\r\n" // mask 0: skipped
                       "FFFFFFFFF0000002 BIGFILE_a.000.RAVOR\r\n" // the same name again
                       "FFFFFFFFF0000001 missing.000.ravor\r\n"   // no such file
                       "FFFFFFFFF0000001 bigfile_b.000.ravor\r\n"
                       "FFFFFFFFF0000001\r\n"                  // one token: not a record
                       "FF00000010000001 bigfile_a.000.ravor"; // last line without a line end
    ParseSpecMaskText(text, strlen(text), 7, true);
    EXPECT_EQ(GetBaseSpecMask(), ~0ull);

    const std::vector<SpecMaskRecord>& table = GetSpecMaskTable();
    ASSERT_EQ(table.size(), 3u);
    // Sorted by text field, then voice field, then selector.
    EXPECT_EQ(table[0].mask, 0xFF00000010000001ull);
    EXPECT_EQ(table[1].mask, 0xFFFFFFFFF0000001ull);
    EXPECT_EQ(table[2].mask, 0xFFFFFFFFF0000002ull);
    ASSERT_EQ(table[1].names.size(), 1u);
    EXPECT_EQ(table[1].names[0].name, "bigfile_b.000.ravor");
    ASSERT_EQ(table[2].names.size(), 1u);
    EXPECT_EQ(table[2].names[0].name, "bigfile_a.000.ravor");
    EXPECT_EQ(table[2].names[0].flag, 7);

    // A package's file is added beside its archive and taken out again, keeping the other names.
    MountSpecMasksFor((dir / "bigfile.pack1234.000.ravor").c_str(), 2);
    ASSERT_EQ(table[2].names.size(), 2u);
    EXPECT_EQ(table[2].names[1].name, "bigfile_b.000.ravor");
    UnmountSpecMasksFor((dir / "bigfile.pack1234.000.ravor").c_str());
    ASSERT_EQ(table[2].names.size(), 1u);
    EXPECT_EQ(table[2].names[0].name, "bigfile_a.000.ravor");

    ShutdownFileSystems();
    FreeSpecMasks();
}

} // namespace
} // namespace qel
