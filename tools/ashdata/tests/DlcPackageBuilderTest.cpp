#include "tools/ashdata/DlcPackageBuilder.h"

#include "engine/files/MSFileSystem.h"
#include "engine/files/RavorArchiveFileSystem.h"
#include "engine/files/dlc/DLCPackageDescriptor.h"
#include "testing/TempDir.h"
#include "tools/ashdata/tests/AshdataTestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace ashdata {
namespace {

TEST(DlcPackageBuilderTest, CommandWritesADescriptorTheEngineReadsAndAnArchiveWithTheDlcIndex) {
    ash::testing::TempDir dir;
    mkdir((dir / "src").c_str(), 0755);
    ASSERT_TRUE(ash::testing::WriteFile(dir / "src/a.txt", "dlc a"));
    const std::string base = dir / "bigfile.capes.000";
    CommandResult result =
        RunCommand({"dlc",   "--id",      "3",     "--index",       "2",    "--order",   "4",     "--kind",
                    "0",     "--number1", "70000", "--mount-level", "5",    "--license", "capes", "--license",
                    "hoods", "--feature", "Capes", "--custom",      "note", dir / "src", base});
    ASSERT_EQ(result.code, 0) << result.err;

    const std::string text = ash::testing::ReadFile(base + ".nfo");
    qel::DLCPackageDescriptor d;
    ASSERT_TRUE(qel::ParseDLCPackageDescriptor(text.data(), text.size(), "x.nfo", "x.ravor", &d)) << text;
    EXPECT_STREQ(d.name, "bigfile.capes.000");
    EXPECT_EQ(d.number1, 70000u);
    EXPECT_EQ(d.packageId, 3);
    EXPECT_EQ(d.dlcIndex, 2);
    EXPECT_EQ(d.order, 4);
    EXPECT_EQ(d.kind, 0);
    EXPECT_EQ(d.hasArchive, 1);
    EXPECT_EQ(d.mountLevel, 1); // kind 0
    ASSERT_EQ(d.providedFeatureCount, 2);
    EXPECT_STREQ(d.providedFeatures[1], "hoods");
    EXPECT_STREQ(d.featureNames[0], "Capes");
    EXPECT_STREQ(d.customLines[0], "note");

    qel::MSFileSystem native;
    native.AddSource("local", dir.Path().c_str());
    native.SelectDefaultSource("local");
    qel::RavorArchiveFileSystem archive(&native);
    ASSERT_TRUE(archive.Open("bigfile.capes.000"));
    EXPECT_EQ(archive.GetDlcNumber(), 2);
    EXPECT_TRUE(archive.FileExists("a.txt"));

    // "-": a descriptor only.
    result = RunCommand({"dlc", "--name", "base", "-", dir / "bigfile.000"});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_TRUE(ash::testing::FileExists(dir / "bigfile.000.nfo"));
    EXPECT_FALSE(ash::testing::FileExists(dir / "bigfile.000.ravor"));
}

TEST(DlcPackageBuilderTest, CommandRefusesWrongInput) {
    ash::testing::TempDir dir;
    mkdir((dir / "src").c_str(), 0755);
    struct Case {
        std::vector<std::string> args;
        int code;
    };
    const Case cases[] = {
        {{"dlc", "--id", "70000", "-", dir / "p.000"}, 2},
        {{"dlc", "--index", "x", "-", dir / "p.000"}, 2},
        {{"dlc", "--colour", "red", "-", dir / "p.000"}, 2},
        {{"dlc", "-"}, 2},
        {{"dlc", "--name", "two words", "-", dir / "p.000"}, 1},
        {{"dlc", "--license", "", "-", dir / "p.000"}, 1},
        {{"dlc", dir / "src", dir / "package"}, 1}, // an archive needs the ".000" part rule
        {{"dlc", dir / "missing", dir / "p.000"}, 1},
    };
    for (const Case& c : cases) {
        CommandResult result = RunCommand(c.args);
        EXPECT_EQ(result.code, c.code) << c.args[1] << ": " << result.err;
        EXPECT_FALSE(result.err.empty());
    }
}

} // namespace
} // namespace ashdata
