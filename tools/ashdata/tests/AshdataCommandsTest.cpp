#include "tools/ashdata/AshdataCommands.h"

#include "engine/files/QlrmFormat.h"
#include "engine/files/RavorFormat.h"
#include "engine/files/SpecMasks.h"
#include "testing/ChildProcess.h"
#include "testing/TempDir.h"
#include "tools/ashdata/ArchiveBuilder.h"
#include "tools/ashdata/SampleDataSet.h"
#include "tools/ashdata/tests/AshdataTestSupport.h"

#include <cinttypes>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ashdata {
namespace {

std::string Bytes(size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        bytes[i] = char(seed >> 16);
    }
    return bytes;
}

// A source folder with nested, empty and larger files.
struct SourceTree {
    ash::testing::TempDir dir;
    std::vector<std::pair<std::string, std::string>> files = {
        {"a.txt", "hello\n"},
        {"sub/Big.bin", Bytes(3000000, 1)},
        {"sub/deeper/c.bin", Bytes(70000, 2)},
        {"empty", ""},
    };
    SourceTree() {
        mkdir((dir / "src").c_str(), 0755);
        mkdir((dir / "src/sub").c_str(), 0755);
        mkdir((dir / "src/sub/deeper").c_str(), 0755);
        for (auto& [path, bytes] : files) {
            ash::testing::WriteFile(dir / ("src/" + path), bytes);
        }
    }
    static std::string ArchivePath(std::string path) {
        for (char& c : path) {
            c = c == '/' ? '\\' : c;
        }
        return path;
    }
};

TEST(AshdataCommandsTest, PackThenCatGivesEveryFileBackByteForByte) {
    for (const char* parts : {"1", "3"}) {
        SourceTree tree;
        std::string set = tree.dir / "out/bigfile.000";
        CommandResult packed =
            RunCommand({"pack", "--parts", parts, "--root", "data", tree.dir / "src", set});
        ASSERT_EQ(packed.code, 0) << packed.err;
        EXPECT_TRUE(ash::testing::FileExists(tree.dir / "out/bigfile.000.ravor"));
        EXPECT_EQ(ash::testing::FileExists(tree.dir / "out/bigfile.002.ravor"), std::string(parts) == "3");
        for (auto& [path, bytes] : tree.files) {
            CommandResult cat = RunCommand({"cat", set, SourceTree::ArchivePath(path)});
            EXPECT_EQ(cat.code, 0) << path << cat.err;
            EXPECT_TRUE(cat.out == bytes) << path << " parts " << parts; // empty prints nothing
        }
    }
}

TEST(AshdataCommandsTest, ListShowsOneLinePerEntryInTableOrder) {
    SourceTree tree;
    std::string set = tree.dir / "bigfile.000";
    ASSERT_EQ(RunCommand({"pack", "--parts", "2", tree.dir / "src", set}).code, 0);
    CommandResult listed = RunCommand({"ls", set});
    ASSERT_EQ(listed.code, 0) << listed.err;

    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = listed.out.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(listed.out.substr(start, end - start));
    }
    ASSERT_EQ(lines.size(), tree.files.size());
    uint64_t previous = 0;
    for (const std::string& line : lines) {
        char hash[17] = {}, mask[17] = {}, name[300] = {};
        unsigned size = 0, part = 0, offset = 0;
        ASSERT_EQ(
            sscanf(line.c_str(), "%16s %16s %u %u %u %299[^\n]", hash, mask, &size, &part, &offset, name), 6)
            << line;
        uint64_t hashValue = strtoull(hash, nullptr, 16);
        EXPECT_EQ(hashValue, qel::RavorPathHash(name));
        EXPECT_STREQ(mask, "ffffffffffffffff");
        EXPECT_GE(hashValue, previous);
        previous = hashValue;
        bool known = false;
        for (auto& [path, bytes] : tree.files) {
            if (SourceTree::ArchivePath(path) == name) {
                known = true;
                EXPECT_EQ(size, bytes.size()) << name;
            }
        }
        EXPECT_TRUE(known) << name;
        EXPECT_LT(part, 2u);
    }
    EXPECT_EQ(listed.out.find("sub\\Big.bin") != std::string::npos, true);
}

TEST(AshdataCommandsTest, BadArgumentsAndMissingInputsFailWithAMessage) {
    SourceTree tree;
    std::string set = tree.dir / "bigfile.000";
    ASSERT_EQ(RunCommand({"pack", tree.dir / "src", set}).code, 0);
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* errPart;
    };
    const std::vector<Case> cases = {
        {{}, 2, "usage"},
        {{"frobnicate"}, 2, "unknown command"},
        {{"pack", "--parts", "0", tree.dir / "src", set}, 2, "--parts"},
        {{"pack", tree.dir / "nowhere", set}, 1, "is not a folder"},
        {{"pack", "--root", std::string(40, 'r'), tree.dir / "src", set}, 1, "root name"},
        {{"ls", tree.dir / "none.000"}, 1, "cannot open"},
        {{"cat", set, "not\\there"}, 1, "is not in"},
        {{"cat", set}, 2, "usage"},
    };
    for (const Case& c : cases) {
        CommandResult result = RunCommand(c.args);
        EXPECT_EQ(result.code, c.code) << c.errPart;
        EXPECT_NE(result.err.find(c.errPart), std::string::npos) << result.err;
        EXPECT_TRUE(result.out.empty());
    }
}

TEST(AshdataCommandsTest, FatalErrorOfTheEngineEndsTheProgramWithItsMessage) {
    ash::testing::TempDir dir;
    std::string set = dir / "bad.000";
    ASSERT_TRUE(ash::testing::WriteFile(set + ".ravor", "TAFS" + std::string(60, '\x04')));
    std::string errPath = dir / "stderr.txt";
    int code = ash::testing::RunInChild([&] {
        int fd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 2);
        close(fd);
        InstallFatalExit();
        const char* argv[] = {"ashdata", "ls", set.c_str()};
        RunAshdata(3, argv, stdout, stderr);
        return 0; // not reached: the fatal error ends the process
    });
    EXPECT_EQ(code, 1);
    EXPECT_NE(ash::testing::ReadFile(errPath).find("RavorArchive header mismatch in " + set + ".ravor!"),
              std::string::npos);
}

TEST(AshdataCommandsTest, BuilderRefusesAmbiguousEntries) {
    ArchiveBuilder builder;
    std::string error;
    ASSERT_TRUE(builder.AddFile("Dir\\File.txt", "one", ~0ull, &error));
    EXPECT_FALSE(builder.AddFile("dir\\file.TXT", "two", ~0ull, &error)); // same hash, same mask
    EXPECT_NE(error.find("added twice"), std::string::npos);
    EXPECT_TRUE(builder.AddFile("dir\\file.txt", "variant", 0x1, &error)); // a variant with its own mask
    EXPECT_FALSE(builder.AddFile(std::string(265, 'x'), "", ~0ull, &error));
    EXPECT_EQ(builder.GetFiles().size(), 2u);
}

TEST(AshdataCommandsTest, EqualFilesSpreadEvenlyOverTheParts) {
    ash::testing::TempDir dir;
    ArchiveBuilder builder;
    builder.SetPartCount(3);
    std::string error;
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(builder.AddFile("f" + std::to_string(i), Bytes(1000, uint32_t(i)), ~0ull, &error));
    }
    ASSERT_TRUE(builder.Write(dir / "set.000", &error)) << error;
    std::string part0 = ash::testing::ReadFile(dir / "set.000.ravor");
    EXPECT_EQ(part0.size(), qel::Ravor::HeaderSize + 6 * qel::Ravor::EntrySize + 2000);
    EXPECT_EQ(ash::testing::ReadFile(dir / "set.001.ravor").size(), 2000u);
    EXPECT_EQ(ash::testing::ReadFile(dir / "set.002.ravor").size(), 2000u);
    qel::RavorHeader header = qel::DecodeRavorHeader(reinterpret_cast<const uint8_t*>(part0.data()));
    EXPECT_EQ(header.partCount, 3u);
    EXPECT_EQ(header.entryCount, 6u);
}

// A game data folder made with the commands alone: a main archive with compressed files, a patch that
// overrides one of them, a French text archive named in game.specmasks.toc.
struct DataFolder {
    ash::testing::TempDir src;
    ash::testing::TempDir data;
    std::string big = Bytes(700000, 4);
    DataFolder() {
        Write("main/data/local/locals.bin", "main locals");
        Write("main/data/big.bin", big);
        Write("main/data/text.txt", "english");
        Write("patch/data/local/locals.bin", "patched locals");
        Write("french/data/text.txt", "french");
        Run({"pack", "--root", "data", "--compress", "zstd", "--block-size", "65536", src / "main",
             data / "bigfile.000"});
        Run({"pack", "--root", "data", "--spec", "1", "--compress", "zlib", src / "patch",
             data / "PATCH1.000"});
        Run({"pack", "--root", "data", "--spec", "2", "--mask", "FFFFFFFFF0000002", src / "french",
             data / "bigfile_french.000"});
        Run({"specmasks", data / "game.specmasks.toc", "0", "FFFFFFFFF0000002", "bigfile_french.000.ravor"});
    }
    void Write(const std::string& relative, const std::string& bytes) {
        std::string path = src / relative;
        for (size_t at = path.find('/', src.Path().size() + 1); at != std::string::npos;
             at = path.find('/', at + 1)) {
            mkdir(path.substr(0, at).c_str(), 0755);
        }
        ASSERT_TRUE(ash::testing::WriteFile(path, bytes));
    }
    static void Run(std::vector<std::string> args) {
        CommandResult result = RunCommand(std::move(args));
        ASSERT_EQ(result.code, 0) << result.err;
    }
};

TEST(AshdataCommandsTest, DataFolderIsListedAndReadThroughTheMountedChain) {
    DataFolder f;
    CommandResult cat = RunCommand({"cat", f.data.Path(), "data\\big.bin"});
    ASSERT_EQ(cat.code, 0) << cat.err;
    EXPECT_EQ(cat.out, f.big); // unpacked from 11 zstd blocks
    EXPECT_EQ(RunCommand({"cat", f.data.Path(), "data\\local\\locals.bin"}).out, "patched locals");
    EXPECT_EQ(RunCommand({"cat", f.data.Path(), "data\\text.txt"}).out, "english");
    EXPECT_EQ(RunCommand({"cat", "--lang", "1", f.data.Path(), "data\\text.txt"}).out, "french");
    CommandResult missing = RunCommand({"cat", f.data.Path(), "data\\nothing"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("not served"), std::string::npos);

    CommandResult ls = RunCommand({"ls", "--lang", "1", f.data.Path()});
    ASSERT_EQ(ls.code, 0) << ls.err;
    EXPECT_NE(ls.out.find("data\\local\\locals.bin"), std::string::npos);
    EXPECT_NE(ls.out.find(" PATCH1.000\n"), std::string::npos);
    EXPECT_NE(ls.out.find(" bigfile_french.000\n"), std::string::npos);
    EXPECT_NE(ls.out.find("data\\big.bin"), std::string::npos);
    EXPECT_NE(ls.out.find(" bigfile.000\n"), std::string::npos);

    ash::testing::TempDir empty;
    CommandResult none = RunCommand({"ls", empty.Path()});
    EXPECT_EQ(none.code, 1);
    EXPECT_NE(none.err.find("no bigfile.000.ravor"), std::string::npos);
}

TEST(AshdataCommandsTest, QlrmAndSpecMaskCommandsWriteTheirFormats) {
    ash::testing::TempDir dir;
    std::string bytes = Bytes(100000, 8);
    ASSERT_TRUE(ash::testing::WriteFile(dir / "in.bin", bytes));
    for (const char* kind : {"stored", "zlib", "zstd"}) {
        CommandResult result = RunCommand(
            {"qlrm", "--compress", kind, "--block-size", "4096", dir / "in.bin", dir / "out.qlrm"});
        ASSERT_EQ(result.code, 0) << result.err;
        std::string container = ash::testing::ReadFile(dir / "out.qlrm");
        ASSERT_GE(container.size(), 16u);
        EXPECT_EQ(container.substr(0, 4), "QLRM");
        EXPECT_EQ(qel::QlrmReadU32(reinterpret_cast<const uint8_t*>(container.data()) + 8), 25u); // blocks
        uint8_t type = uint8_t(container[16]);
        EXPECT_EQ(type, std::string(kind) == "stored" ? 0 : std::string(kind) == "zlib" ? 2 : 3) << kind;
    }
    EXPECT_EQ(RunCommand({"qlrm", "--block-size", "100", dir / "in.bin", dir / "x"}).code, 2);
    // The limit is the layer's window, above the default size.
    EXPECT_EQ(RunCommand({"qlrm", "--block-size", "262144", dir / "in.bin", dir / "x"}).code, 0);
    EXPECT_EQ(RunCommand({"qlrm", "--block-size", "262160", dir / "in.bin", dir / "x"}).code, 2);
    EXPECT_EQ(RunCommand({"qlrm", "--compress", "lzma", dir / "in.bin", dir / "x"}).code, 2);

    ASSERT_EQ(
        RunCommand({"specmasks", dir / "s.toc", "FFFFFFFFFFFFFFFF", "ff00000010000001", "a.ravor"}).code, 0);
    EXPECT_EQ(ash::testing::ReadFile(dir / "s.toc"), "FFFFFFFFFFFFFFFF\r\nFF00000010000001 a.ravor\r\n");
    EXPECT_EQ(RunCommand({"specmasks", dir / "s.toc", "0", "xyz", "a.ravor"}).code, 2);
}

TEST(AshdataCommandsTest, VerifyCreatesTheObjectsOfEverySectionTypeTheEngineKnows) {
    ash::testing::TempDir dir;
    {
        std::ofstream description(dir / "engine.txt");
        description << "resource data\\engine.drm\nprimary 0\n"
                       "section 10 1 zeros 16\n"            // material
                       "section 9 2 text shader\n"          // shader library
                       "section 12 3 resource=26 zeros 8\n" // render model
                       "section 5 4 resource=5 zeros 8\n"   // texture
                       "section 11 5 zeros 64\n"            // object
                       "section 14 6 zeros 16\n"            // zone without a record
                       "section 15 7 zeros 16\n"            // animation library
                       // a script type: a bare image header of version 4
                       "section 8 8 hex 04" + std::string(2 * 167, '0') + "\n";
    }
    ASSERT_EQ(RunCommand({"drm", dir / "engine.txt", dir / "bigfile.000"}).code, 0);
    const CommandResult result = RunCommand({"verify", dir.Path(), "data\\engine.drm"});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_NE(result.out.find("ok data\\engine.drm (8 sections"), std::string::npos) << result.out;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The bytes of a file from an offset on.
std::string ReadAt(const std::string& path, uint64_t offset, size_t size) {
    std::ifstream input(path, std::ios::binary);
    input.seekg(std::streamoff(offset));
    std::string bytes(size, '\0');
    input.read(bytes.data(), std::streamsize(size));
    return input ? bytes : std::string();
}

TEST(AshdataCommandsTest, LongListingPointsAtEachEntrysBytesInItsPart) {
    ash::testing::TempDir dir;
    std::string error;
    ASSERT_TRUE(SampleDataSet::Write(dir.Path(), &error)) << error;
    // A data folder: "<path> <size> <layer> <part file> <offset>".
    const CommandResult folder = RunCommand({"ls", "--long", dir.Path()});
    ASSERT_EQ(folder.code, 0) << folder.err;
    const std::vector<std::string> lines = Lines(folder.out);
    ASSERT_EQ(lines.size(), Lines(RunCommand({"ls", dir.Path()}).out).size());
    bool sawLevel = false;
    for (const std::string& line : lines) {
        char path[300] = {}, layer[100] = {}, part[400] = {};
        unsigned size = 0;
        unsigned long long offset = 0;
        ASSERT_EQ(sscanf(line.c_str(), "%299s %u %99s %399s %llu", path, &size, layer, part, &offset), 5)
            << line;
        EXPECT_STREQ(part, (dir / "bigfile.000.ravor").c_str());
        const CommandResult cat = RunCommand({"cat", dir.Path(), path});
        ASSERT_EQ(cat.code, 0) << cat.err;
        EXPECT_EQ(cat.out.size(), size) << path;
        EXPECT_TRUE(ReadAt(part, offset, size) == cat.out) << path; // the sample is stored unpacked
        sawLevel = sawLevel || std::string(path) == "data\\dd_lantern_festival_010_benchmark.drm";
    }
    EXPECT_TRUE(sawLevel);
    // A set: the part file joins the table's fields, before the path.
    const CommandResult set = RunCommand({"ls", "--long", dir / "bigfile.000"});
    ASSERT_EQ(set.code, 0) << set.err;
    for (const std::string& line : Lines(set.out)) {
        char hash[17] = {}, mask[17] = {}, part[400] = {}, path[300] = {};
        unsigned size = 0, index = 0, offset = 0;
        ASSERT_EQ(sscanf(line.c_str(), "%16s %16s %u %u %u %399s %299s", hash, mask, &size, &index, &offset,
                         part, path),
                  7)
            << line;
        const CommandResult cat = RunCommand({"cat", dir / "bigfile.000", path});
        EXPECT_TRUE(ReadAt(part, offset, size) == cat.out) << path;
    }
    // The plain set listing keeps its fields.
    EXPECT_EQ(Lines(RunCommand({"ls", dir / "bigfile.000"}).out)[0].find((dir / "bigfile.000.ravor")),
              std::string::npos);
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The line of a listing that shows the path, or "".
std::string LineOf(const std::string& listing, const std::string& path) {
    for (const std::string& line : Lines(listing)) {
        if (line.find(path + " ") != std::string::npos || EndsWith(line, " " + path)) {
            return line;
        }
    }
    return {};
}

TEST(AshdataCommandsTest, EntriesPastTheEndOfATruncatedPartAreNamedAndFailListAndCat) {
    ash::testing::TempDir dir;
    std::string error;
    ASSERT_TRUE(SampleDataSet::Write(dir.Path(), &error)) << error;
    const std::string intact = RunCommand({"ls", dir.Path()}).out;
    const std::string archive = dir / "bigfile.000.ravor";
    const std::string bytes = ash::testing::ReadFile(archive);
    ASSERT_TRUE(ash::testing::WriteFile(archive, bytes.substr(0, bytes.size() / 2)));

    // The payload block starts in the first half and ends in the second; the level's file lies in the
    // first half.
    for (const std::string& target : {dir.Path(), dir / "bigfile.000"}) {
        SCOPED_TRACE(target);
        const CommandResult listed = RunCommand({"ls", target});
        EXPECT_EQ(listed.code, 1);
        EXPECT_NE(listed.err.find("ashdata: data\\sections.bin"), std::string::npos) << listed.err;
        EXPECT_NE(listed.err.find("lie past the end of part " + archive + " (" +
                                  std::to_string(bytes.size() / 2) + " bytes)"),
                  std::string::npos)
            << listed.err;
        EXPECT_EQ(listed.out.find("data\\sections.bin"), std::string::npos);
        EXPECT_NE(listed.out.find("data\\dd_lantern_festival_010_benchmark.drm"), std::string::npos);

        const CommandResult cut = RunCommand({"cat", target, "data\\sections.bin"});
        EXPECT_EQ(cut.code, 1);
        EXPECT_TRUE(cut.out.empty());
        EXPECT_EQ(cut.err.rfind("ashdata: data\\sections.bin: bytes ", 0), 0u) << cut.err;
        EXPECT_EQ(RunCommand({"cat", target, "data\\dd_lantern_festival_010_benchmark.drm"}).code, 0);
    }
    // Every good entry is still listed, as before, but without the zone labels: the zone list lies in the
    // cut half and is named on err, while the object list, in the first half, still labels its files.
    std::vector<std::string> before = Lines(intact);
    for (std::string& line : before) {
        line = line.substr(0, line.find(" zone "));
    }
    const CommandResult listedAfter = RunCommand({"ls", dir.Path()});
    const std::string& after = listedAfter.out;
    EXPECT_NE(listedAfter.err.find("ashdata: data\\zonelist.ids: bytes "), std::string::npos)
        << listedAfter.err;
    EXPECT_TRUE(EndsWith(LineOf(after, "data\\generalbank.drm"), " object 1"));
    size_t good = 0;
    for (const std::string& line : before) {
        good += after.find(line + "\n") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(good, Lines(after).size());
    EXPECT_GT(good, before.size() / 2);
}

TEST(AshdataCommandsTest, ListNamesZoneAndObjectFilesInALastColumn) {
    ash::testing::TempDir dir;
    std::string error;
    ASSERT_TRUE(SampleDataSet::Write(dir.Path(), &error)) << error;
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"ls", dir.Path()},
                                               {"ls", "--long", dir.Path()},
                                               {"ls", dir / "bigfile.000"},
                                               {"ls", "--long", dir / "bigfile.000"}}) {
        SCOPED_TRACE(args.back() + (args.size() == 3 ? " --long" : ""));
        const CommandResult listed = RunCommand(args);
        ASSERT_EQ(listed.code, 0) << listed.err;
        EXPECT_TRUE(EndsWith(LineOf(listed.out, "data\\zyx_main_menu.drm"), " zone 1"));
        EXPECT_TRUE(EndsWith(LineOf(listed.out, "data\\sample_prop.drm"), " zone 3"));
        EXPECT_TRUE(EndsWith(LineOf(listed.out, "data\\generalbank.drm"), " object 1"));
        EXPECT_TRUE(EndsWith(LineOf(listed.out, "data\\globalChallengeBarrowModeInfo.drm"), " object 12"));
        const std::string locals = LineOf(listed.out, "data\\local\\locals.bin");
        ASSERT_FALSE(locals.empty());
        EXPECT_EQ(locals.find(" zone "), std::string::npos);
        EXPECT_EQ(locals.find(" object "), std::string::npos);
    }
    // The folder listing keeps "<path> <size> <layer> <part file> <offset>" in front of the label.
    const std::string level =
        LineOf(RunCommand({"ls", "--long", dir.Path()}).out, "data\\dd_lantern_festival_010_benchmark.drm");
    char path[300] = {}, layer[100] = {}, part[400] = {}, kind[10] = {};
    unsigned size = 0, id = 0;
    unsigned long long offset = 0;
    ASSERT_EQ(sscanf(level.c_str(), "%299s %u %99s %399s %llu %9s %u", path, &size, layer, part, &offset,
                     kind, &id),
              7)
        << level;
    EXPECT_STREQ(kind, "zone");
    EXPECT_EQ(id, 2u);
}

TEST(AshdataCommandsTest, ListLabelsFollowTheListsAndADamagedListIsNamed) {
    ash::testing::TempDir dir;
    auto write = [&](const std::string& zones, const std::string& objects) {
        ArchiveBuilder builder;
        std::string error;
        for (const auto& [path, bytes] :
             std::vector<std::pair<std::string, std::string>>{{"data\\zonelist.ids", zones},
                                                              {"data\\objectlist.txt", objects},
                                                              {"data\\shared.drm", "s"},
                                                              {"data\\lone.drm", "l"},
                                                              {"data\\Other.drm", "o"},
                                                              {"data\\shared.bin", "b"}}) {
            EXPECT_TRUE(builder.AddFile(path, bytes, qel::UnrestrictedSpecMask, &error)) << error;
        }
        EXPECT_TRUE(builder.Write(dir / "bigfile.000", &error)) << error;
        return RunCommand({"ls", dir / "bigfile.000"});
    };
    // Ids with gaps, a name in both lists, a name twice (its lowest id), lines past the header's count.
    CommandResult listed =
        write("0,3\r\n7,shared\r\n2,other\r\n9,shared\r\n4,lone\r\n", "2\n12,shared\n\n5,lone\n6,Other\n");
    ASSERT_EQ(listed.code, 0) << listed.err;
    EXPECT_TRUE(EndsWith(LineOf(listed.out, "data\\shared.drm"), ".drm zone 7 object 12"));
    EXPECT_TRUE(EndsWith(LineOf(listed.out, "data\\lone.drm"), ".drm object 5"));
    EXPECT_TRUE(EndsWith(LineOf(listed.out, "data\\Other.drm"), ".drm zone 2")) << "the same path hash";
    EXPECT_TRUE(EndsWith(LineOf(listed.out, "data\\shared.bin"), "shared.bin"));

    // A damaged list is named on err and the code is 1; the other list still labels its files.
    listed = write("0,1\n3,shared\n", "3\n1,lone\n");
    EXPECT_EQ(listed.code, 1);
    EXPECT_NE(listed.err.find("data\\objectlist.txt declares 3 object lines"), std::string::npos)
        << listed.err;
    EXPECT_TRUE(EndsWith(LineOf(listed.out, "data\\shared.drm"), ".drm zone 3"));
    EXPECT_TRUE(EndsWith(LineOf(listed.out, "data\\lone.drm"), ".drm"));
    listed = write("0,1\n0,shared\n", "1\n1,lone\n");
    EXPECT_EQ(listed.code, 1);
    EXPECT_NE(listed.err.find("ashdata: data\\zonelist.ids: "), std::string::npos) << listed.err;
    EXPECT_TRUE(EndsWith(LineOf(listed.out, "data\\lone.drm"), ".drm object 1"));
    EXPECT_TRUE(EndsWith(LineOf(listed.out, "data\\shared.drm"), ".drm"));
}

} // namespace
} // namespace ashdata
