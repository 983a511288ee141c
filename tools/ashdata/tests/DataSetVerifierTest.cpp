#include "tools/ashdata/DataSetVerifier.h"

#include "engine/files/RavorFormat.h"
#include "engine/files/SpecMasks.h"
#include "testing/TempDir.h"
#include "tools/ashdata/SampleDataSet.h"
#include "tools/ashdata/tests/AshdataTestSupport.h"

#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <unistd.h>

namespace ashdata {
namespace {

// The sample data set written into a temporary folder, with ways to damage its archive in place.
struct SampleFolder {
    ash::testing::TempDir dir;
    std::string archivePath = dir / "bigfile.000.ravor";

    SampleFolder() {
        std::string error;
        EXPECT_TRUE(SampleDataSet::Write(dir.Path(), &error)) << error;
    }

    std::string Archive() const { return ash::testing::ReadFile(archivePath); }
    void SetArchive(const std::string& bytes) const {
        ASSERT_TRUE(ash::testing::WriteFile(archivePath, bytes));
    }

    // Where an entry's bytes lie in the archive (the sample set has one part), read from its table.
    qel::RavorEntry Entry(const std::string& path) const {
        const std::string bytes = Archive();
        const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
        const qel::RavorHeader header = qel::DecodeRavorHeader(data);
        for (uint32_t i = 0; i < header.entryCount; ++i) {
            const qel::RavorEntry entry =
                qel::DecodeRavorEntry(data + qel::Ravor::HeaderSize + i * qel::Ravor::EntrySize);
            if (entry.pathHash == qel::RavorPathHash(path.c_str())) {
                return entry;
            }
        }
        ADD_FAILURE() << path << " is not in the sample archive";
        return {};
    }

    // Cuts the archive to part of its size, or by a number of bytes.
    void Truncate(size_t divisor, size_t bytes = 0) const {
        const size_t size = Archive().size();
        ASSERT_EQ(truncate(archivePath.c_str(), off_t(size / divisor - bytes)), 0);
    }

    // Inverts 64 bytes at places drawn from the seed (the same places on every standard library).
    void FlipBytes(uint32_t seed) const {
        std::string bytes = Archive();
        std::mt19937 random(seed);
        for (int i = 0; i < 64; ++i) {
            bytes[random() % bytes.size()] ^= char(0xFF);
        }
        SetArchive(bytes);
    }

    // Writes random bytes over every byte of an entry.
    void Garble(const std::string& path) const {
        const qel::RavorEntry entry = Entry(path);
        std::string bytes = Archive();
        std::mt19937 random(7);
        for (uint32_t i = 0; i < entry.size; ++i) {
            bytes[qel::RavorLocationOffset(entry.location) + i] = char(random());
        }
        SetArchive(bytes);
    }

    // Replaces text inside an entry by text of the same length.
    void Edit(const std::string& path, const std::string& from, const std::string& to) const {
        ASSERT_EQ(from.size(), to.size());
        const qel::RavorEntry entry = Entry(path);
        std::string bytes = Archive();
        const size_t at = bytes.find(from, qel::RavorLocationOffset(entry.location));
        ASSERT_LT(at + from.size(), size_t(qel::RavorLocationOffset(entry.location)) + entry.size) << from;
        bytes.replace(at, from.size(), to);
        SetArchive(bytes);
    }
};

TEST(DataSetVerifierTest, IntactSampleSetPassesEveryCheck) {
    SampleFolder sample;
    const CommandResult result = RunCommand({"verify", sample.dir.Path()});
    EXPECT_EQ(result.code, 0) << result.err;
    for (const std::string& file : {std::string("bigfile.000"), sample.dir / "game.specmasks.toc",
                                    std::string("data\\local\\locals.bin"), std::string("data\\symbol.ids"),
                                    std::string("data\\objectlist.txt"), std::string("data\\zonelist.ids")}) {
        EXPECT_NE(result.out.find("ok " + file + "\n"), std::string::npos) << file << "\n" << result.out;
    }
    EXPECT_NE(result.out.find("6 data files checked, 0 failed\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("ok data\\dd_lantern_festival_010_benchmark.drm (2 sections"),
              std::string::npos);
}

// Each damage the game meets must fail the verification, naming the file that is damaged (or, for
// section payloads, the resource whose sections lie in them).
TEST(DataSetVerifierTest, EachDamagedCopyFailsNamingTheFile) {
    struct Case {
        const char* name;
        std::function<void(const SampleFolder&)> damage;
        std::string failed; // the start of a line on err
        // False for damage that an engine reader takes as good data today: the case must then pass, so
        // that the day the reader refuses it, this table is told.
        bool detected = true;
    };
    const std::string level = "data\\dd_lantern_festival_010_benchmark.drm";
    // Nine tenths of the sample archive are the global data objects' zero-filled records inside
    // data\sections.bin. No reader interprets their bytes (the game reads nothing from the records yet),
    // so a flip there cannot be seen by anything, and some seeds put all 64 flips there or into other
    // bytes no reader looks at. The object section even takes a record's 48-byte header as it comes:
    // seed 6 sets a byte of globalsoundinfo's main-data pointer, unnoticed. Seeds 2 and 3 also hit
    // resource files' headers and locators (seed 2 an entry's hash as well); seed 6 the id of one line
    // of the zone list.
    const std::vector<Case> cases = {
        {"archive cut to half", [](const SampleFolder& s) { s.Truncate(2); },
         "FAILED data\\sections.bin in bigfile.000: bytes "},
        // The last file of the part ends at its last byte.
        {"archive cut by one byte", [](const SampleFolder& s) { s.Truncate(1, 1); },
         "FAILED data\\zyx_main_menu.drm in bigfile.000: bytes "},
        {"64 bytes flipped, seed 2", [](const SampleFolder& s) { s.FlipBytes(2); }, "FAILED "},
        {"64 bytes flipped, seed 3", [](const SampleFolder& s) { s.FlipBytes(3); }, "FAILED "},
        {"64 bytes flipped, seed 5", [](const SampleFolder& s) { s.FlipBytes(5); }, "FAILED "},
        {"64 bytes flipped, seed 6", [](const SampleFolder& s) { s.FlipBytes(6); }, "FAILED "},
        {"64 bytes flipped, seed 20", [](const SampleFolder& s) { s.FlipBytes(20); }, "FAILED "},
        {"garbage over the level's resource file", [&](const SampleFolder& s) { s.Garble(level); },
         "FAILED " + level + ": "},
        {"garbage over the localization table",
         [](const SampleFolder& s) { s.Garble("data\\local\\locals.bin"); },
         "FAILED data\\local\\locals.bin: "},
        {"garbage over the section payloads", [](const SampleFolder& s) { s.Garble("data\\sections.bin"); },
         "FAILED " + level + ": "},
        {"more symbol ids declared than listed",
         [](const SampleFolder& s) { s.Edit("data\\symbol.ids", "0,0", "0,9"); },
         "FAILED data\\symbol.ids: declares 9 ids, but 0 id lines were read"},
        {"a global data object missing from the object list",
         [](const SampleFolder& s) { s.Edit("data\\objectlist.txt", "generalbank", "generalbanc"); },
         "FAILED data\\objectlist.txt: the global data object \"generalbank\" is not listed"},
        {"a zone without its file",
         [](const SampleFolder& s) { s.Edit("data\\zonelist.ids", "sample_prop", "sample_prof"); },
         "FAILED data\\zonelist.ids: zone \"sample_prof\" (id 3): its file data\\sample_prof.drm is missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SampleFolder sample;
        c.damage(sample);
        const CommandResult result = RunCommand({"verify", sample.dir.Path()});
        if (!c.detected) {
            EXPECT_EQ(result.code, 0) << "now detected: move the case to the detected ones\n" << result.err;
            continue;
        }
        EXPECT_EQ(result.code, 1) << result.out;
        EXPECT_TRUE(result.err.rfind(c.failed, 0) == 0 ||
                    result.err.find("\n" + c.failed) != std::string::npos)
            << result.err;
    }
}

TEST(DataSetVerifierTest, MissingSpecMasksNameTheFileAndTheLanguageFailure) {
    SampleFolder sample;
    ASSERT_EQ(unlink((sample.dir / qel::GameSpecMasksFileName).c_str()), 0);
    const CommandResult result = RunCommand({"verify", sample.dir.Path()});
    EXPECT_EQ(result.code, 1);
    EXPECT_NE(result.err.find("FAILED " + (sample.dir / "game.specmasks.toc") +
                              ": missing, so no language is installed: ERROR: No language bigfiles found!"),
              std::string::npos)
        << result.err;
    // The resources still load: only the start-up file is reported.
    EXPECT_NE(result.out.find("6 data files checked, 1 failed"), std::string::npos) << result.out;
}

TEST(DataSetVerifierTest, BrokenArchiveHeaderIsReportedAgainstTheArchive) {
    SampleFolder sample;
    std::string bytes = sample.Archive();
    bytes[4] = 4; // version
    sample.SetArchive(bytes);
    const CommandResult result = RunCommand({"verify", sample.dir.Path()});
    EXPECT_EQ(result.code, 1);
    EXPECT_NE(result.err.find("FAILED " + sample.archivePath + ": RavorArchive header mismatch"),
              std::string::npos)
        << result.err;
}

} // namespace
} // namespace ashdata
