#include "engine/files/FileSystemChain.h"

#include "engine/core/job/JobWorkers.h"
#include "engine/files/MSFileSystem.h"
#include "engine/files/MultiFileSystem.h"
#include "engine/files/SpecMasks.h"
#include "engine/files/SpecializedRavorArchiveFileSystem.h"
#include "engine/files/tests/FileTestSupport.h"
#include "testing/FatalErrorRecorder.h"
#include "testing/TempDir.h"
#include "tools/ashdata/ArchiveBuilder.h"
#include "tools/ashdata/QlrmWriter.h"

#include <gtest/gtest.h>

namespace qel {
namespace {

using filetest::CollectingReceiver;

struct ChainFile {
    std::string path;
    std::string bytes;
    uint64_t mask = ~0ull;
};

void BuildChainSet(const std::string& setPath, const std::vector<ChainFile>& files, uint32_t spec = 0) {
    ashdata::ArchiveBuilder builder;
    builder.SetRootName("data");
    builder.SetNumbers(0, spec);
    std::string error;
    for (const ChainFile& file : files) {
        ASSERT_TRUE(builder.AddFile(file.path, file.bytes, file.mask, &error)) << error;
    }
    ASSERT_TRUE(builder.Write(setPath, &error)) << error;
}

// A data folder mounted as the game mounts it; everything is taken down again at the end.
struct ChainFixture {
    ash::testing::TempDir dir;
    ~ChainFixture() {
        ShutdownFileSystems();
        FreeSpecMasks();
    }
    void Mount() {
        SetUpFileSystems(dir.Path().c_str());
        ASSERT_TRUE(MountMainArchives());
    }
    std::string Load(const char* path, bool loose = false) {
        uint64_t size = 0;
        char* text = static_cast<char*>(LoadWholeFile(path, 0, loose, &size));
        if (text == nullptr) {
            return "<null>";
        }
        std::string result(text, size_t(size));
        EXPECT_EQ(text[size], '\0');
        ::operator delete(text);
        return result;
    }
};

TEST(FileSystemChainTest, PatchArchiveOverridesMainArchiveAndLooseFilesWinInLooseMode) {
    ChainFixture f;
    BuildChainSet(f.dir / "bigfile.000", {{"data\\local\\locals.bin", "main locals"},
                                          {"data\\only-main.txt", "main only"},
                                          {"data\\empty.txt", ""},
                                          {"loose.txt", "archive copy"}});
    BuildChainSet(f.dir / "PATCH1.000", {{"data\\local\\locals.bin", "patched locals"}}, 1);
    ASSERT_TRUE(ash::testing::WriteFile(f.dir / "loose.txt", "loose copy"));
    f.Mount();

    MultiFileSystem* base = GetBaseMultiFileSystem();
    ASSERT_EQ(base->GetLayerCount(), 2u);
    EXPECT_STREQ(base->GetLayer(0).name, "PATCH1.000");
    EXPECT_STREQ(base->GetLayer(1).name, "bigfile.000");
    EXPECT_EQ(GetMultiFileSystem(), base);
    EXPECT_STREQ(GetMainArchiveSet()->GetRootName(), "data");

    EXPECT_EQ(f.Load("data\\local\\locals.bin"), "patched locals");
    EXPECT_EQ(f.Load("DATA\\Only-Main.txt"), "main only");
    EXPECT_EQ(f.Load("data\\empty.txt"), "<null>"); // empty and missing look the same
    EXPECT_EQ(f.Load("data\\missing.txt"), "<null>");
    EXPECT_FALSE(GetMultiFileSystem()->FileExists("data\\missing.txt"));
    EXPECT_EQ(f.Load("loose.txt"), "archive copy");
    EXPECT_EQ(f.Load("loose.txt", true), "loose copy");
    // Routed requests stay referenced until the multi-file system's own Update releases them.
    EXPECT_GT(base->GetTrackedCount(), 0u);
    base->Update();
    EXPECT_EQ(base->GetTrackedCount(), 0u);
    EXPECT_EQ(GetNativeFileSystem()->GetFreeCount(), MSFileSystem::PoolSize);
}

TEST(FileSystemChainTest, MissingPatchIsSkippedAndMissingMainArchiveIsFatal) {
    {
        ChainFixture f;
        BuildChainSet(f.dir / "bigfile.000", {{"a.txt", "a"}});
        f.Mount();
        EXPECT_EQ(GetBaseMultiFileSystem()->GetLayerCount(), 1u);
        EXPECT_EQ(GetPatchArchiveSet(), nullptr);
        EXPECT_EQ(f.Load("a.txt"), "a");
    }
    {
        ChainFixture f;
        ash::testing::FatalErrorRecorder recorder;
        SetUpFileSystems(f.dir.Path().c_str());
        EXPECT_FALSE(MountMainArchives());
        ASSERT_EQ(recorder.Dialogs().size(), 1u);
        EXPECT_EQ(recorder.Dialogs()[0].message, "Unable to open bigfile bigfile.000!");
        EXPECT_EQ(GetMainArchiveSet(), nullptr);
    }
}

TEST(FileSystemChainTest, CompressedFilesReadUnpackedThroughTheWholeChain) {
    ChainFixture f;
    std::string data(400000, '\0');
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = char('a' + i % 7);
    }
    ashdata::QlrmWriter writer;
    std::string error;
    ASSERT_TRUE(writer.AddData(data, ashdata::QlrmCompression::Zstd, 65536, &error));
    BuildChainSet(f.dir / "bigfile.000",
                  {{"data\\packed.bin", writer.Build()}, {"data\\plain.txt", "plain"}});
    f.Mount();
    CreateJobWorkers(2);
    // Before the threaded file system exists, a whole-file load through the decompressing layer gets
    // the unpacked bytes cut to the stored size it was told, never more.
    StackDecompressor();
    uint64_t size = 0;
    char* whole = static_cast<char*>(LoadWholeFile("data\\packed.bin", 0, false, &size));
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(size, GetMainArchiveSet()->GetFileSize("data\\packed.bin"));
    EXPECT_EQ(std::string(whole, size_t(size)), data.substr(0, size_t(size)));
    ::operator delete(whole);
    StackThreadedFileSystem();
    FileSystem* threaded = GetMultiFileSystem();
    StackSectionLayer();
    ASSERT_NE(GetMultiFileSystem(), threaded);
    for (const auto& [path, expected] :
         {std::pair<const char*, std::string>{"data\\packed.bin", data}, {"data\\plain.txt", "plain"}}) {
        CollectingReceiver receiver;
        FileRequest* request = GetMultiFileSystem()->RequestRead(&receiver, path, 0);
        ASSERT_NE(request, nullptr);
        request->Submit(FilePriority_Normal);
        EXPECT_EQ(GetMultiFileSystem()->Wait(request), FileRequestState_Complete);
        request->Release();
        EXPECT_EQ(receiver.bytes, expected);
    }
    delete GetMultiFileSystem(); // the section layer is its owner's to destroy, before the chain below
    ShutdownFileSystems();
    ShutdownJobWorkers();
}

// Main archive with the English text, a French language archive named in game.specmasks.toc.
struct LanguageFixture : ChainFixture {
    static constexpr uint64_t English = 0xFFFFFFFFF0000001ull;
    static constexpr uint64_t French = 0xFFFFFFFFF0000002ull;
    explicit LanguageFixture(const char* toc = "0\r\n"
                                               "FFFFFFFFF0000002 BIGFILE_French.000.ravor\r\n"
                                               "FFFFFFFFF0000004 bigfile_german.000.ravor\r\n") {
        BuildChainSet(dir / "bigfile.000",
                      {{"data\\text.txt", "english", English}, {"data\\all.txt", "all"}});
        BuildChainSet(dir / "bigfile_french.000", {{"data\\text.txt", "french", French}}, 3);
        ash::testing::WriteFile(dir / "game.specmasks.toc", toc);
        Mount();
        LoadGameSpecMasks();
    }
    // Text and voice language, selector all ones; what the content-flag code does on a change.
    static void Select(int32_t text) {
        uint64_t flags = 0xFF00000000000000ull | (1ull << text) | (1ull << (28 + text));
        SetCurrentSpecMask(flags);
        RescanAllArchiveSets();
        GetMultiFileSystem()->SetSpecMask(&flags);
    }
};

TEST(FileSystemChainTest, LanguageArchiveServesOnlyUnderItsSpecMask) {
    LanguageFixture f;
    // Only names of archives that exist are entered, lower-cased.
    const SpecMaskRecord& french = FindOrInsertSpecMaskRecord(LanguageFixture::French);
    ASSERT_EQ(french.names.size(), 1u);
    EXPECT_EQ(french.names[0].name, "bigfile_french.000.ravor");
    EXPECT_TRUE(FindOrInsertSpecMaskRecord(0xFFFFFFFFF0000004ull).names.empty());

    RegisterLanguage(0);
    RegisterLanguage(1);
    LanguageFixture::Select(1);
    ASSERT_EQ(GetMainArchiveSet()->GetExtras().size(), 1u);
    EXPECT_EQ(f.Load("data\\text.txt"), "french");
    EXPECT_EQ(f.Load("data\\all.txt"), "all");
    LanguageFixture::Select(0);
    EXPECT_TRUE(GetMainArchiveSet()->GetExtras().empty());
    EXPECT_EQ(f.Load("data\\text.txt"), "english");
}

TEST(FileSystemChainTest, LanguageArchiveNeedsItsLanguageRegisteredAndFallsBackToTheFirstRegistered) {
    // The base mask (bit 2) is ignored when the record's language is derived: the record is French text,
    // and it also passes content flags that name German.
    LanguageFixture f("4 base\r\nFFFFFFFFF0000006 bigfile_french.000.ravor\r\n");
    EXPECT_EQ(GetBaseSpecMask(), 4u);
    LanguageFixture::Select(1); // French is current but not registered
    EXPECT_TRUE(GetMainArchiveSet()->GetExtras().empty());
    // Nothing matches German; the registered list starts with French, so its archives are mounted.
    RegisterLanguage(1);
    LanguageFixture::Select(2);
    ASSERT_EQ(GetMainArchiveSet()->GetExtras().size(), 1u);
}

} // namespace
} // namespace qel
