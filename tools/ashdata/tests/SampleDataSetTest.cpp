#include "tools/ashdata/SampleDataSet.h"

#include "engine/files/resolve/ResolveEntry.h"
#include "engine/files/resolve/SectionTable.h"
#include "testing/TempDir.h"
#include "tools/ashdata/AshdataCommands.h"
#include "tools/ashdata/tests/AshdataTestSupport.h"

#include <fstream>
#include <gtest/gtest.h>

namespace ashdata {
namespace {

TEST(SampleDataSetTest, SampleSetVerifiesThroughTheEngine) {
    ash::testing::TempDir dir;
    ASSERT_EQ(RunCommand({"sample", dir / "data"}).code, 0);
    std::ifstream specMasks(dir / "data/game.specmasks.toc");
    std::string header;
    std::getline(specMasks, header);
    EXPECT_EQ(header, "FFFFFFFFFFFFFFFF\r");

    const CommandResult all = RunCommand({"verify", dir / "data"});
    EXPECT_EQ(all.code, 0) << all.err;
    for (const std::string& path : SampleDataSet::ResourcePaths()) {
        EXPECT_NE(all.out.find("ok " + path + " ("), std::string::npos) << all.out;
    }
    EXPECT_NE(all.out.find("ok data\\sample_first.drm (3 sections"), std::string::npos) << all.out;
    const std::string verified =
        std::to_string(SampleDataSet::ResourcePaths().size()) + " resources verified, 0 failed";
    EXPECT_NE(all.out.find(verified), std::string::npos) << all.out;
    EXPECT_NE(all.out.find("ok data\\zyx_main_menu.drm (2 sections"), std::string::npos) << all.out;
    EXPECT_EQ(qel::GetResolveEntryCount(), 0u);

    // Paths as the game requests them, in any case; a missing one fails and the others still run.
    const CommandResult some =
        RunCommand({"verify", dir / "data", "DATA\\Sample_Second.drm", "data\\none.drm"});
    EXPECT_EQ(some.code, 1);
    EXPECT_NE(some.out.find("ok DATA\\Sample_Second.drm"), std::string::npos) << some.out;
    EXPECT_NE(some.err.find("FAILED data\\none.drm: Can't open file data\\none.drm"), std::string::npos)
        << some.err;
}

TEST(SampleDataSetTest, VerifyNamesTheResourceThatBreaks) {
    ash::testing::TempDir dir;
    {
        std::ofstream description(dir / "set.txt");
        description << "resource data\\good.drm\nsection 7 10 text fine\n"
                       "resource data\\needs.drm\nprerequisite absent\nsection 7 11 text fine\n"
                       "resource data\\odd.drm\nsection 13 1 text no class\n";
    }
    ASSERT_EQ(RunCommand({"drm", dir / "set.txt", dir / "bigfile.000"}).code, 0);
    const CommandResult result =
        RunCommand({"verify", dir.Path(), "data\\good.drm", "data\\needs.drm", "data\\odd.drm"});
    EXPECT_EQ(result.code, 1);
    EXPECT_NE(result.out.find("ok data\\good.drm"), std::string::npos) << result.out;
    EXPECT_NE(result.err.find("FAILED data\\needs.drm: Can't open file data\\absent.drm"), std::string::npos)
        << result.err;
    EXPECT_NE(
        result.err.find("FAILED data\\odd.drm: Resource file data\\odd.drm: section 0 (key 0d000001) has "
                        "section type 13"),
        std::string::npos)
        << result.err;
    EXPECT_NE(result.out.find("3 resources verified, 2 failed"), std::string::npos) << result.out;
    EXPECT_EQ(RunCommand({"verify", dir / "nowhere"}).code, 1);
}

} // namespace
} // namespace ashdata
