#include "engine/files/RavorArchiveFileSystem.h"

#include "engine/files/MSFileSystem.h"
#include "engine/files/MSThreadedFileSystem.h"
#include "engine/files/tests/FileTestSupport.h"
#include "testing/FatalErrorRecorder.h"
#include "testing/TempDir.h"
#include "tools/ashdata/ArchiveBuilder.h"

#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace qel {
namespace {

using filetest::CollectingReceiver;
using filetest::PatternBytes;

struct TestFile {
    std::string path;
    std::string bytes;
    uint64_t mask = ~0ull;
};

void BuildSet(const std::string& setPath, const std::vector<TestFile>& files, uint32_t parts = 1,
              uint32_t dlc = 0, uint32_t spec = 0) {
    ashdata::ArchiveBuilder builder;
    builder.SetRootName("data");
    builder.SetPartCount(parts);
    builder.SetNumbers(dlc, spec);
    std::string error;
    for (const TestFile& file : files) {
        ASSERT_TRUE(builder.AddFile(file.path, file.bytes, file.mask, &error)) << error;
    }
    ASSERT_TRUE(builder.Write(setPath, &error)) << error;
}

// Reads a whole entry through a file system, asking for the size first (size 0 reads to the end).
std::string ReadAll(FileSystem& fs, const char* path, uint32_t* state = nullptr) {
    CollectingReceiver receiver;
    FileRequest* request = fs.RequestRead(&receiver, path, 0);
    if (request == nullptr) {
        return "<no request>";
    }
    request->Submit(FilePriority_Urgent);
    uint32_t end = fs.Wait(request);
    request->Release();
    if (state != nullptr) {
        *state = end;
    }
    return receiver.bytes;
}

// A native file system rooted at a temporary folder with an archive over it.
struct ArchiveFixture {
    ash::testing::TempDir dir;
    MSFileSystem native;
    RavorArchiveFileSystem archive{&native};
    ArchiveFixture() {
        native.AddSource("local", dir.Path().c_str());
        native.SelectDefaultSource("local");
    }
    std::string Set(const char* name = "bigfile.000") const { return dir / name; }
    void Patch(const char* part, uint32_t offset, const std::string& bytes) const {
        std::fstream stream(dir / part, std::ios::in | std::ios::out | std::ios::binary);
        stream.seekp(offset);
        stream.write(bytes.data(), std::streamsize(bytes.size()));
    }
};

TEST(RavorArchiveFileSystemTest, PackedFilesReadBackByteForByteFromOneOrManyParts) {
    for (uint32_t parts : {1u, 3u}) {
        ArchiveFixture f;
        std::vector<TestFile> files = {
            {"data\\local\\locals.bin", PatternBytes(8, 1)},
            {"data\\big.drm", PatternBytes(3 * 1024 * 1024 + 17, 2)},
            {"data\\empty.txt", ""},
            {"data\\zonelist.ids", "0,3\r\n"},
            {"data\\other.drm", PatternBytes(2 * 1024 * 1024, 3)},
        };
        BuildSet(f.Set(), files, parts);
        ASSERT_TRUE(f.archive.Open("bigfile.000")) << parts;
        EXPECT_EQ(f.archive.GetPartCount(), parts);
        EXPECT_STREQ(f.archive.GetRootName(), "data");
        EXPECT_EQ(f.archive.GetDlcNumber(), 0);
        for (const TestFile& file : files) {
            SCOPED_TRACE(file.path + " parts " + std::to_string(parts));
            EXPECT_TRUE(f.archive.FileExists(file.path.c_str()));
            EXPECT_EQ(f.archive.GetFileSize(file.path.c_str()), file.bytes.size());
            if (!file.bytes.empty()) {
                EXPECT_EQ(ReadAll(f.archive, file.path.c_str()), file.bytes);
                // The same through an opened file.
                File* opened = f.archive.OpenFile(file.path.c_str());
                ASSERT_NE(opened, nullptr);
                EXPECT_EQ(opened->GetSize(), file.bytes.size());
                CollectingReceiver receiver;
                FileRequest* request = opened->RequestRead(&receiver, nullptr, 0);
                request->Submit(FilePriority_Normal);
                f.native.Wait(request);
                request->Release();
                EXPECT_EQ(receiver.bytes, file.bytes);
                delete opened;
            }
        }
        if (parts == 3) {
            std::set<uint32_t> used;
            for (uint32_t i = 0; i < f.archive.GetEntryCount(); ++i) {
                used.insert(RavorLocationPart(f.archive.GetEntries()[i].location));
            }
            EXPECT_EQ(used.size(), 3u); // the files really are spread over the three parts
        }
        EXPECT_FALSE(f.archive.FileExists("data\\missing"));
        EXPECT_EQ(f.archive.OpenFile("data\\missing"), nullptr);
        EXPECT_EQ(f.archive.GetFileSize("data\\missing"), 0u);
    }
}

TEST(RavorArchiveFileSystemTest, FileLargerThanTheStagingBufferReadsBackThroughTheThreadedFileSystem) {
    ArchiveFixture f;
    std::vector<TestFile> files = {
        {"a\\huge.bin", PatternBytes(ThreadedFileSystem::StagingSize + 3 * 1024 * 1024 + 5, 4)},
        {"a\\small.bin", PatternBytes(5000, 5)},
    };
    BuildSet(f.Set(), files, 2);
    MSThreadedFileSystem threaded(&f.archive);
    // Opened while the threaded file system runs: Open drains it and holds its lock.
    ASSERT_TRUE(f.archive.Open("bigfile.000"));
    EXPECT_TRUE(threaded.FileExists("a\\HUGE.bin"));
    for (const TestFile& file : files) {
        uint32_t state = 0;
        EXPECT_TRUE(ReadAll(threaded, file.path.c_str(), &state) == file.bytes) << file.path;
        EXPECT_EQ(state, FileRequestState_Complete);
    }
}

TEST(RavorArchiveFileSystemTest, RequiredMaskPicksTheVariantWhicheverNeighbourTheSearchHits) {
    // Filler entries move the two variants around in the table, so that the binary search lands on
    // either of them first.
    for (int fillers = 0; fillers < 12; ++fillers) {
        ArchiveFixture f;
        std::vector<TestFile> files = {
            {"text\\greeting.txt", "first", 0x0000000000000001ull},
            {"text\\greeting.txt", "second", 0x0000000010000001ull},
        };
        for (int i = 0; i < fillers; ++i) {
            files.push_back({"filler" + std::to_string(i), "x"});
        }
        BuildSet(f.Set(), files);
        ASSERT_TRUE(f.archive.Open("bigfile.000"));
        // All ones until set: neither variant passes.
        EXPECT_FALSE(f.archive.FileExists("text\\greeting.txt"));
        uint64_t required = 0x0000000010000001ull;
        f.archive.SetSpecMask(&required);
        uint64_t got = 0;
        EXPECT_EQ(*f.archive.GetSpecMask(&got), required);
        EXPECT_EQ(ReadAll(f.archive, "text\\greeting.txt"), "second") << fillers;
        required = 0x0000000000000001ull;
        f.archive.SetSpecMask(&required);
        EXPECT_NE(f.archive.FindEntry("text\\greeting.txt"), nullptr);
        required = 0x0000000000000002ull;
        f.archive.SetSpecMask(&required);
        EXPECT_EQ(f.archive.FindEntry("text\\greeting.txt"), nullptr);
    }
}

TEST(RavorArchiveFileSystemTest, LetterCaseIsIgnoredButSlashesAreNot) {
    ArchiveFixture f;
    BuildSet(f.Set(), {{"Data\\Local\\Locals.bin", "x"}});
    ASSERT_TRUE(f.archive.Open("bigfile.000"));
    EXPECT_TRUE(f.archive.FileExists("DATA\\LOCAL\\LOCALS.BIN"));
    EXPECT_FALSE(f.archive.FileExists("data/local/locals.bin"));
}

TEST(RavorArchiveFileSystemTest, BrokenHeadersAndTablesAreRejectedWithAClearMessage) {
    auto u32 = [](uint32_t v) {
        std::string bytes(4, '\0');
        for (int i = 0; i < 4; ++i) {
            bytes[size_t(i)] = char(v >> (8 * i));
        }
        return bytes;
    };
    struct Case {
        const char* name;
        uint32_t offset; // where the patch goes; UINT32_MAX: cut the file to `cut` bytes instead
        std::string patch;
        uint32_t cut;
        const char* message; // %s is the part-0 path
    };
    const Case cases[] = {
        {"version 4", 4, u32(4), 0, "RavorArchive header mismatch in %s!"},
        {"other magic", 0, "TAFX", 0, "RavorArchive header mismatch in %s!"},
        {"short header", UINT32_MAX, "", 40, "RavorArchive header truncated in %s (40 bytes)!"},
        {"short table", 12, u32(0x40000000), 0,
         "RavorArchive entry table truncated in %s (1073741824 entries, 100 bytes)!"},
        {"no parts", 8, u32(0), 0, "RavorArchive part count 0 out of range in %s!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ash::testing::FatalErrorRecorder recorder;
        ArchiveFixture f;
        BuildSet(f.Set(), {{"a", "0123456789ab"}}); // 56 + 32 + 12 = 100 bytes
        std::string partZero = f.dir / "bigfile.000.ravor";
        if (c.offset == UINT32_MAX) {
            ASSERT_TRUE(ash::testing::WriteFile(partZero, ash::testing::ReadFile(partZero).substr(0, c.cut)));
        } else {
            f.Patch("bigfile.000.ravor", c.offset, c.patch);
        }
        EXPECT_FALSE(f.archive.Open("bigfile.000"));
        EXPECT_FALSE(f.archive.FileExists("a"));
        char expected[512];
        snprintf(expected, sizeof(expected), c.message, "bigfile.000.ravor");
        ASSERT_EQ(recorder.Dialogs().size(), 1u);
        EXPECT_EQ(recorder.Dialogs()[0].message, expected);
    }
}

// An archive cut short: the entries whose bytes lay in the lost half are refused whole, with one report per
// entry naming the archive and the entry, and every read of them (by path, through an opened file, or by a
// location record inside them) ends cancelled without data, directly and through the threaded file system.
TEST(RavorArchiveFileSystemTest, EntriesOfATruncatedArchiveAreRefusedOnceAndTheirReadsEndCancelled) {
    ash::testing::FatalErrorRecorder recorder;
    ArchiveFixture f;
    const std::string kept = PatternBytes(300, 5);
    BuildSet(f.Set(), {{"data\\kept.bin", kept}, {"data\\lost.drm", PatternBytes(4000, 6)}});
    ASSERT_TRUE(f.archive.Open("bigfile.000"));
    const RavorEntry* lost = f.archive.FindEntry("data\\lost.drm");
    const RavorEntry* intact = f.archive.FindEntry("data\\kept.bin");
    ASSERT_NE(lost, nullptr);
    ASSERT_NE(intact, nullptr);
    ASSERT_LT(RavorLocationOffset(intact->location), RavorLocationOffset(lost->location));
    const uint32_t cut = RavorLocationOffset(lost->location) + lost->size / 2;
    ASSERT_EQ(truncate((f.dir / "bigfile.000.ravor").c_str(), cut), 0);
    RavorArchiveFileSystem archive(&f.native);
    ASSERT_TRUE(archive.Open("bigfile.000")); // header and table are whole
    alignas(8) RavorLocationRecord record{};
    record.marker = Ravor::LocationRecordMarker;
    record.size = 16;
    record.location = lost->location + (uint64_t(100) << 32); // 100 bytes into the lost entry
    const char* recordPath = reinterpret_cast<const char*>(&record);

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        uint32_t state = 0;
        EXPECT_EQ(ReadAll(archive, "data\\lost.drm", &state), "");
        EXPECT_EQ(state, FileRequestState_Cancelled);
        EXPECT_EQ(ReadAll(archive, recordPath, &state), "");
        EXPECT_EQ(state, FileRequestState_Cancelled);
        std::unique_ptr<File> file(archive.OpenFile("data\\lost.drm"));
        ASSERT_NE(file, nullptr);
        CollectingReceiver receiver;
        FileRequest* request = file->RequestRead(&receiver, "data\\lost.drm", 0);
        ASSERT_NE(request, nullptr);
        request->Submit(FilePriority_Normal);
        EXPECT_EQ(f.native.Wait(request), FileRequestState_Cancelled);
        request->Release();
        EXPECT_EQ(receiver.cancelled, 1);
        EXPECT_EQ(receiver.completed, 0);
        EXPECT_TRUE(receiver.bytes.empty());
    }
    {
        // The waits of the threaded file system end too, and tell the caller.
        MSThreadedFileSystem threaded(&archive);
        CollectingReceiver receiver;
        FileRequest* request = threaded.RequestRead(&receiver, "data\\lost.drm", 0);
        ASSERT_NE(request, nullptr);
        request->Submit(FilePriority_High);
        EXPECT_EQ(threaded.Wait(request), FileRequestState_Cancelled);
        request->Release();
        EXPECT_EQ(receiver.cancelled, 1);
        EXPECT_TRUE(receiver.bytes.empty());
        threaded.WaitIdle();
        uint32_t state = 0;
        EXPECT_EQ(ReadAll(threaded, "data\\kept.bin", &state), kept);
        EXPECT_EQ(state, FileRequestState_Complete);
    }
    ASSERT_EQ(recorder.Dialogs().size(), 1u) << "one report for the entry, however often it is read";
    char expected[256];
    snprintf(
        expected, sizeof(expected),
        "RavorArchive bigfile.000.ravor: entry data\\lost.drm lies outside its part (part 0 of 1, offset %u, "
        "size 4000, part size %u); the archive is damaged or cut short",
        RavorLocationOffset(lost->location), cut);
    EXPECT_EQ(recorder.Dialogs()[0].message, expected);
    EXPECT_EQ(f.native.GetFreeCount(), MSFileSystem::PoolSize);
}

// An entry that ends exactly at the end of its part is whole; one byte less of the part and it lies outside.
TEST(RavorArchiveFileSystemTest, AnEntryEndingAtItsPartsLastByteIsWhole) {
    for (const uint32_t shortBy : {0u, 1u}) {
        SCOPED_TRACE(shortBy);
        ash::testing::FatalErrorRecorder recorder;
        ArchiveFixture f;
        const std::string last = PatternBytes(500, 7);
        BuildSet(f.Set(), {{"data\\first.bin", PatternBytes(64, 8)}, {"data\\last.bin", last}});
        ASSERT_TRUE(f.archive.Open("bigfile.000"));
        const RavorEntry* entry = f.archive.FindEntry("data\\last.bin");
        ASSERT_NE(entry, nullptr);
        const uint32_t end = RavorLocationOffset(entry->location) + entry->size;
        ASSERT_EQ(truncate((f.dir / "bigfile.000.ravor").c_str(), end - shortBy), 0);
        RavorArchiveFileSystem archive(&f.native);
        ASSERT_TRUE(archive.Open("bigfile.000"));
        uint32_t state = 0;
        EXPECT_EQ(ReadAll(archive, "data\\last.bin", &state), shortBy == 0 ? last : std::string());
        EXPECT_EQ(state, shortBy == 0 ? FileRequestState_Complete : FileRequestState_Cancelled);
        EXPECT_EQ(recorder.Dialogs().size(), shortBy == 0 ? 0u : 1u);
    }
}

TEST(RavorArchiveFileSystemTest, MissingPartsAndEntries) {
    ash::testing::FatalErrorRecorder recorder;
    ArchiveFixture f;
    EXPECT_FALSE(f.archive.Open("bigfile.000")); // no part 0: no message, the caller decides
    EXPECT_TRUE(recorder.Dialogs().empty());

    BuildSet(f.Set(), {{"a", "aaaa"}, {"b", "bbbb"}, {"c", "cccc"}}, 3);
    ASSERT_EQ(remove((f.dir / "bigfile.002.ravor").c_str()), 0);
    EXPECT_FALSE(f.archive.Open("bigfile.000"));
    ASSERT_EQ(recorder.Dialogs().size(), 1u);
    EXPECT_EQ(recorder.Dialogs()[0].message, "Failed to open " + f.dir.Path() + "\\bigfile.002.ravor\n");

    RavorArchiveFileSystem whole(&f.native);
    BuildSet(f.Set(), {{"a", "aaaa"}});
    ASSERT_TRUE(whole.Open("bigfile.000"));
    CollectingReceiver receiver;
    EXPECT_EQ(whole.RequestRead(&receiver, "nothing\\here", 0), nullptr);
    EXPECT_EQ(recorder.Dialogs().back().message, "Can't open file nothing\\here\n");
}

TEST(RavorArchiveFileSystemTest, LooseFilesModeReadsNonEmptyFilesFromDisk) {
    ArchiveFixture f;
    BuildSet(f.Set(),
             {{"sub\\loose.txt", "archive"}, {"sub\\empty.txt", "archive too"}, {"only.txt", "kept"}});
    ASSERT_TRUE(f.archive.Open("bigfile.000"));
    ASSERT_EQ(mkdir((f.dir / "sub").c_str(), 0755), 0);
    ASSERT_TRUE(ash::testing::WriteFile(f.dir / "sub/loose.txt", "from disk"));
    ASSERT_TRUE(ash::testing::WriteFile(f.dir / "sub/empty.txt", ""));

    EXPECT_EQ(ReadAll(f.archive, "sub\\loose.txt"), "archive");
    f.archive.PushMode(FileSystemMode_LooseFiles, 0);
    f.archive.PushMode(FileSystemMode_LooseFiles, 0);
    EXPECT_TRUE(f.archive.IsModeActive(FileSystemMode_LooseFiles));
    EXPECT_EQ(ReadAll(f.archive, "sub\\loose.txt"), "from disk");
    EXPECT_EQ(ReadAll(f.archive, "sub\\empty.txt"), "archive too"); // a loose file of size 0 does not count
    EXPECT_EQ(f.archive.GetFileSize("sub\\loose.txt"), 9u);
    EXPECT_FALSE(f.archive.FileExists("only.txt")); // lookups go to the disk
    f.archive.PopMode(FileSystemMode_LooseFiles);
    EXPECT_TRUE(f.archive.IsModeActive(FileSystemMode_LooseFiles));
    f.archive.PopMode(FileSystemMode_LooseFiles);
    EXPECT_FALSE(f.archive.IsModeActive(FileSystemMode_LooseFiles));
    EXPECT_EQ(ReadAll(f.archive, "sub\\loose.txt"), "archive");
    EXPECT_TRUE(f.archive.FileExists("only.txt"));
}

TEST(RavorArchiveFileSystemTest, LocationRecordsAreRoutedByDlcAndSpecNumber) {
    ash::testing::FatalErrorRecorder recorder;
    ArchiveFixture f;
    BuildSet(f.Set(), {{"x", "ignored"}, {"payload", "PAYLOAD-BYTES"}}, 1, 2, 3);
    ASSERT_TRUE(f.archive.Open("bigfile.000"));
    const RavorEntry* entry = f.archive.FindEntry("payload");
    ASSERT_NE(entry, nullptr);

    alignas(8) RavorLocationRecord record{};
    record.marker = Ravor::LocationRecordMarker;
    record.size = entry->size;
    record.location = entry->location;
    record.specMask = 0x1;
    record.valid = 1;
    const char* asPath = reinterpret_cast<const char*>(&record);
    EXPECT_TRUE(f.archive.FileExists(asPath));
    EXPECT_EQ(ReadAll(f.archive, asPath), "PAYLOAD-BYTES");

    // Checked locations need a valid record whose mask holds the required bits.
    f.archive.SetLocationsUnchecked(false);
    uint64_t required = 0x1;
    f.archive.SetSpecMask(&required);
    EXPECT_TRUE(f.archive.FileExists(asPath));
    record.valid = 0;
    EXPECT_FALSE(f.archive.FileExists(asPath));
    record.valid = 1;
    required = 0x3;
    f.archive.SetSpecMask(&required);
    EXPECT_FALSE(f.archive.FileExists(asPath));

    record.location = MakeRavorLocation(0, 9, 3, RavorLocationOffset(entry->location));
    f.archive.SetLocationsUnchecked(true);
    EXPECT_FALSE(f.archive.FileExists(asPath));
    CollectingReceiver receiver;
    EXPECT_EQ(f.archive.RequestRead(&receiver, asPath, 0), nullptr);
    ASSERT_EQ(recorder.Dialogs().size(), 1u);
    EXPECT_EQ(
        recorder.Dialogs()[0].message.rfind("Ravor read request doesn't belong to this archive (was dlc=9 "
                                            "spec=3, expected dlc=2  spec=3) : ",
                                            0),
        0u);
}

} // namespace
} // namespace qel
