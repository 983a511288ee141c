#include "platform/os/Registry.h"

#include "testing/ChildProcess.h"
#include "testing/ScopedEnv.h"
#include "testing/TempDir.h"

#include <cstring>
#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace yv::os {
namespace {

using ash::testing::ReadFile;
using ash::testing::RunInChild;
using ash::testing::ScopedEnv;
using ash::testing::TempDir;
using ash::testing::WriteFile;

constexpr const char* AppKey = "Software\\Korrin Halden\\Ashgrove";
constexpr const char* GraphicsKey = "Software\\Korrin Halden\\Ashgrove\\Graphics";

std::vector<std::string> g_registryTestLines;
void RecordRegistryLine(const char* tag, const char* text) {
    g_registryTestLines.push_back(std::string(tag) + ": " + text);
}

class RegistryTest : public ::testing::Test {
protected:
    std::string StorePath() const { return m_dir / "registry.reg"; }

    TempDir m_dir;
};

TEST_F(RegistryTest, ValuesSurviveReloadWithTheirTypesAndBytes) {
    const uint32_t dword = 0x3F800000; // the raw bits of 1.0f stay untouched
    const char text[] = "Quote \" and \\ kept";
    const uint8_t odd[] = {'a', 0, 'b'}; // a string value without a final zero must keep its bytes
    {
        Registry store(StorePath());
        ASSERT_EQ(store.CreateKey(GraphicsKey), RegSuccess);
        EXPECT_EQ(store.SetValue(GraphicsKey, "HDRContrast", RegDword, &dword, 4), RegSuccess);
        EXPECT_EQ(store.SetValue(GraphicsKey, "Name", RegSz, text, sizeof(text)), RegSuccess);
        EXPECT_EQ(store.SetValue(GraphicsKey, "Odd", RegSz, odd, sizeof(odd)), RegSuccess);
        EXPECT_EQ(store.SetValue(GraphicsKey, "", RegBinary, nullptr, 0), RegSuccess);
    }
    Registry reloaded(StorePath());
    EXPECT_EQ(reloaded.OpenKey(AppKey), RegSuccess) << "parents are created with the key";
    EXPECT_EQ(reloaded.OpenKey("software\\KORRIN HALDEN\\ashgrove\\graphics"), RegSuccess);

    uint32_t type = 0;
    uint32_t readDword = 0;
    uint32_t size = 4;
    ASSERT_EQ(reloaded.QueryValue(GraphicsKey, "hdrcontrast", &type, &readDword, &size), RegSuccess);
    EXPECT_EQ(type, RegDword);
    EXPECT_EQ(readDword, dword);

    char readText[64] = {};
    size = sizeof(readText);
    ASSERT_EQ(reloaded.QueryValue(GraphicsKey, "Name", &type, readText, &size), RegSuccess);
    EXPECT_EQ(type, RegSz);
    EXPECT_EQ(size, sizeof(text));
    EXPECT_STREQ(readText, text);

    uint8_t readOdd[8] = {};
    size = sizeof(readOdd);
    ASSERT_EQ(reloaded.QueryValue(GraphicsKey, "Odd", &type, readOdd, &size), RegSuccess);
    EXPECT_EQ(type, RegSz);
    ASSERT_EQ(size, sizeof(odd));
    EXPECT_EQ(std::memcmp(readOdd, odd, sizeof(odd)), 0);

    size = 99;
    EXPECT_EQ(reloaded.QueryValue(GraphicsKey, "", &type, nullptr, &size), RegSuccess);
    EXPECT_EQ(type, RegBinary);
    EXPECT_EQ(size, 0u);
}

TEST_F(RegistryTest, QueryAnswersLikeTheRegistry) {
    Registry store(StorePath());
    EXPECT_EQ(store.OpenKey(GraphicsKey), RegFileNotFound);
    EXPECT_EQ(store.SetValue(GraphicsKey, "X", RegDword, "abcd", 4), RegFileNotFound) << "key must exist";
    ASSERT_EQ(store.CreateKey(GraphicsKey), RegSuccess);
    EXPECT_EQ(store.SetValue(GraphicsKey, "Long", RegSz, "abcdef", 7), RegSuccess);

    uint32_t type = 0;
    uint32_t size = 0;
    EXPECT_EQ(store.QueryValue(GraphicsKey, "Long", &type, nullptr, &size), RegSuccess);
    EXPECT_EQ(size, 7u);
    char small[4];
    size = sizeof(small);
    EXPECT_EQ(store.QueryValue(GraphicsKey, "Long", &type, small, &size), RegMoreData);
    EXPECT_EQ(size, 7u);
    EXPECT_EQ(store.QueryValue(GraphicsKey, "Missing", &type, small, &size), RegFileNotFound);
    EXPECT_EQ(store.QueryValue(GraphicsKey, "Long", &type, small, nullptr), RegInvalidParameter);

    for (const char* bad : {"", "\\Graphics", "A\\", "A\\\\B", "A\nB"}) {
        EXPECT_EQ(store.CreateKey(bad), RegInvalidParameter) << bad;
    }
    EXPECT_EQ(store.SetValue(GraphicsKey, "Line\nBreak", RegDword, "abcd", 4), RegInvalidParameter);
}

// A fixed clock, so that kept copies of damaged files have known names.
constexpr std::time_t RegistryTestNow = 1800000000;
std::time_t RegistryTestClock() {
    return RegistryTestNow;
}
std::string KeptCopyName(const std::string& storePath) {
    const std::time_t now = RegistryTestNow;
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof(stamp), "%Y-%m-%d_%H.%M.%S", &local);
    return storePath + ".bad-" + stamp;
}

// Records the store's lines and dates kept copies with the fixed clock while it lives.
class RegistryReports {
public:
    RegistryReports() : m_previous(Registry::SetLogSink(&RecordRegistryLine)) {
        g_registryTestLines.clear();
        Registry::SetClockForTesting(&RegistryTestClock);
    }
    ~RegistryReports() {
        Registry::SetLogSink(m_previous);
        Registry::SetClockForTesting(nullptr);
    }
    const std::vector<std::string>& Lines() const { return g_registryTestLines; }

private:
    Registry::LogSink m_previous;
};

uint32_t StoredDword(Registry& store, const char* key, const char* name) {
    uint32_t value = 0xDEADBEEF;
    uint32_t size = 4;
    EXPECT_EQ(store.QueryValue(key, name, nullptr, &value, &size), RegSuccess) << name;
    return value;
}

// Every good line of a damaged file is kept; each bad one is skipped and reported with its number and
// text; the first rewrite keeps the original beside the file and leaves a file that reads cleanly.
TEST_F(RegistryTest, DamagedLinesAreSkippedAndReportedAndEveryGoodValueIsKept) {
    const std::string graphics = "[HKEY_CURRENT_USER\\Software\\Korrin Halden\\Ashgrove\\Graphics]\n";
    const std::string bloom = "\"Bloom\"=dword:00000000\n";
    const std::string after = "\"After\"=dword:00000002\n";
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> reports; // after "Registry: Settings file "<path>"
        bool hasAfter;
    };
    const std::string longLine(300, 'x');
    const Case cases[] = {
        {"garbage line",
         "REGEDIT4\n\n" + graphics + bloom + "garbage line\n" + after,
         {", line 5 is skipped (bad value name): garbage line"},
         true},
        {"bad dword",
         "REGEDIT4\n\n" + graphics + bloom + "\"Broken\"=dword:12\n" + after,
         {", line 5 is skipped (bad dword): \"Broken\"=dword:12"},
         true},
        {"bad hex",
         "REGEDIT4\n\n" + graphics + bloom + "\"Blob\"=hex(3):0g,01\n" + after,
         {", line 5 is skipped (bad hex value): \"Blob\"=hex(3):0g,01"},
         true},
        {"unterminated string",
         "REGEDIT4\n\n" + graphics + bloom + "\"Name\"=\"unterminated\n" + after,
         {", line 5 is skipped (bad string): \"Name\"=\"unterminated"},
         true},
        {"value before any key",
         "REGEDIT4\n\"Outside\"=dword:00000001\n" + graphics + bloom + after,
         {", line 2 is skipped (value outside a key): \"Outside\"=dword:00000001"},
         true},
        {"truncated last line",
         "REGEDIT4\n\n" + graphics + bloom + "\"After\"=dword:0000",
         {", line 5 is skipped (bad dword): \"After\"=dword:0000"},
         false},
        {"bytes that are not text",
         "REGEDIT4\n\n" + graphics + bloom + std::string("\"Bin\"=\xff\x00\x01\r\r\n", 12) + after,
         {", line 5 is skipped (not text): \"Bin\"=\\xff\\x00\\x01\\x0d"},
         true},
        {"long line shown shortened",
         "REGEDIT4\n\n" + graphics + bloom + longLine + "\n" + after,
         {", line 5 is skipped (bad value name): " + longLine.substr(0, Registry::ShownLineLength) + "..."},
         true},
        // The values under a key that cannot be read must not land in the key before it.
        {"bad key and its values",
         "REGEDIT4\n\n" + graphics + bloom + "[HKEY_LOCAL_MACHINE\\Software]\n" + after + graphics + after,
         {", line 5 is skipped (bad key): [HKEY_LOCAL_MACHINE\\Software]",
          ", line 6 is skipped (value outside a key): \"After\"=dword:00000002"},
         true},
        {"lost header", graphics + bloom + after, {" does not start with \"REGEDIT4\"."}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir / "registry.reg";
        ASSERT_TRUE(WriteFile(path, c.text));
        RegistryReports reports;
        Registry store(path);
        EXPECT_EQ(StoredDword(store, GraphicsKey, "Bloom"), 0u);
        uint32_t size = 4;
        uint32_t value = 0;
        EXPECT_EQ(store.QueryValue(GraphicsKey, "After", nullptr, &value, &size),
                  c.hasAfter ? RegSuccess : RegFileNotFound);
        EXPECT_EQ(store.QueryValue(GraphicsKey, "Broken", nullptr, nullptr, nullptr), RegFileNotFound);
        std::vector<std::string> expected;
        for (const std::string& report : c.reports) {
            expected.push_back("Registry: Settings file \"" + path + "\"" + report);
        }
        EXPECT_EQ(reports.Lines(), expected);
        EXPECT_EQ(ReadFile(path), c.text) << "reading alone never rewrites";

        const uint32_t one = 1;
        ASSERT_EQ(store.SetValue(GraphicsKey, "VSync", RegDword, &one, 4), RegSuccess);
        EXPECT_EQ(ReadFile(KeptCopyName(path)), c.text);
        ASSERT_EQ(reports.Lines().size(), expected.size() + 1);
        EXPECT_EQ(reports.Lines().back(), "Registry: Settings file \"" + path +
                                              "\" held unreadable lines; the original is kept as \"" +
                                              KeptCopyName(path) + "\".");
        g_registryTestLines.clear();
        Registry reloaded(path);
        EXPECT_EQ(StoredDword(reloaded, GraphicsKey, "Bloom"), 0u);
        EXPECT_EQ(StoredDword(reloaded, GraphicsKey, "VSync"), 1u);
        EXPECT_TRUE(reports.Lines().empty()) << reports.Lines()[0];
    }
}

// Hexadecimal numbers take digits of either case up to F, and at most eight of them.
TEST_F(RegistryTest, HexNumbersTakeEitherCaseAndAtMostEightDigits) {
    const std::string head = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Korrin Halden\\Ashgrove\\Graphics]\n";
    struct Case {
        const char* line;
        bool kept;
        uint32_t value;
    };
    const Case cases[] = {
        {"\"V\"=dword:FEDCBA98", true, 0xFEDCBA98u},
        {"\"V\"=dword:0123abcf", true, 0x0123ABCFu},
        {"\"V\"=dword:0000000G", false, 0},
        {"\"V\"=hex(4):0f,00,00,00", true, 15},
        {"\"V\"=hex(000000004):0f,00,00,00", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TempDir dir;
        const std::string path = dir / "registry.reg";
        ASSERT_TRUE(WriteFile(path, head + c.line + "\n"));
        RegistryReports reports;
        Registry store(path);
        uint32_t value = 0;
        uint32_t size = 4;
        EXPECT_EQ(store.QueryValue(GraphicsKey, "V", nullptr, &value, &size),
                  c.kept ? RegSuccess : RegFileNotFound);
        if (c.kept) {
            EXPECT_EQ(value, c.value);
            EXPECT_TRUE(reports.Lines().empty());
        } else {
            EXPECT_EQ(reports.Lines().size(), 1u);
        }
    }
}

// A file of nothing but junk floods nobody: the first lines are reported, the rest counted; an empty file
// is reported too.
TEST_F(RegistryTest, ManyBadLinesAreReportedUpToALimitAndThenCounted) {
    std::string junk = "REGEDIT4\n";
    for (int i = 0; i < Registry::ReportedBadLines + 5; ++i) {
        junk += "junk\n";
    }
    ASSERT_TRUE(WriteFile(StorePath(), junk));
    RegistryReports reports;
    EXPECT_EQ(Registry(StorePath()).OpenKey("A"), RegFileNotFound);
    ASSERT_EQ(reports.Lines().size(), static_cast<size_t>(Registry::ReportedBadLines) + 1);
    EXPECT_EQ(reports.Lines()[Registry::ReportedBadLines - 1],
              "Registry: Settings file \"" + StorePath() + "\", line " +
                  std::to_string(Registry::ReportedBadLines + 1) + " is skipped (value outside a key): junk");
    EXPECT_EQ(reports.Lines().back(),
              "Registry: Settings file \"" + StorePath() + "\": 5 more unreadable lines are skipped.");

    ASSERT_TRUE(WriteFile(StorePath(), ""));
    g_registryTestLines.clear();
    EXPECT_EQ(Registry(StorePath()).OpenKey("A"), RegFileNotFound);
    EXPECT_EQ(reports.Lines(),
              std::vector<std::string>{"Registry: Settings file \"" + StorePath() + "\" is empty."});
}

TEST_F(RegistryTest, TheOriginalOfADamagedFileIsKeptOnceAndNeverOverAnEarlierCopy) {
    const std::string damaged =
        "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"V\"=dword:00000007\n\"Broken\"=dword:12\n";
    ASSERT_TRUE(WriteFile(StorePath(), damaged));
    const std::string kept = KeptCopyName(StorePath());
    ASSERT_TRUE(WriteFile(kept, "an earlier copy"));
    ASSERT_TRUE(WriteFile(kept + ".1", "another earlier copy"));
    RegistryReports reports;
    Registry store(StorePath());
    const uint32_t one = 1;
    const uint32_t two = 2;
    ASSERT_EQ(store.SetValue("A", "W", RegDword, &one, 4), RegSuccess);
    ASSERT_EQ(store.SetValue("A", "W", RegDword, &two, 4), RegSuccess);
    EXPECT_EQ(ReadFile(kept), "an earlier copy");
    EXPECT_EQ(ReadFile(kept + ".1"), "another earlier copy");
    EXPECT_EQ(ReadFile(kept + ".2"), damaged);
    EXPECT_FALSE(ash::testing::FileExists(kept + ".3")) << "one copy per damaged file, not one per write";
    EXPECT_EQ(store.FileWriteCount(), 2u);
    EXPECT_EQ(StoredDword(store, "A", "V"), 7u);
}

TEST_F(RegistryTest, AFileThatCannotBeReadIsNeverReplaced) {
    ASSERT_EQ(::mkdir(StorePath().c_str(), 0700), 0); // opens, but every read fails
    RegistryReports reports;
    Registry store(StorePath());
    EXPECT_EQ(store.CreateKey("A"), RegCannotWrite);
    store.BeginDeferredWrites();
    EXPECT_EQ(store.CreateKey("B"), RegCannotWrite) << "not even a deferred write is promised";
    EXPECT_EQ(store.EndDeferredWrites(), RegCannotWrite);
    EXPECT_EQ(store.OpenKey("A"), RegSuccess) << "the change stays in memory";
    ASSERT_EQ(reports.Lines().size(), 1u);
    EXPECT_EQ(reports.Lines()[0].find("Registry: Settings file \"" + StorePath() + "\" cannot be read ("), 0u)
        << reports.Lines()[0];
    EXPECT_TRUE(ash::testing::FileExists(StorePath() + "/."));
}

// Writes inside a scope are answered at once but reach the file once, when the outermost scope ends; a
// change that stores what is already there writes nothing.
TEST_F(RegistryTest, WritesAreGatheredUntilTheOutermostScopeEnds) {
    Registry store(StorePath());
    const uint32_t zero = 0;
    const uint32_t one = 1;
    {
        Registry::DeferredWrites outer(store);
        ASSERT_EQ(store.CreateKey(GraphicsKey), RegSuccess);
        ASSERT_EQ(store.SetValue(GraphicsKey, "Bloom", RegDword, &one, 4), RegSuccess);
        {
            Registry::DeferredWrites inner(store);
            ASSERT_EQ(store.SetValue(GraphicsKey, "Bloom", RegDword, &zero, 4), RegSuccess);
        }
        EXPECT_EQ(StoredDword(store, GraphicsKey, "Bloom"), 0u);
        EXPECT_EQ(store.FileWriteCount(), 0u);
        EXPECT_FALSE(ash::testing::FileExists(StorePath()));
    }
    EXPECT_EQ(store.FileWriteCount(), 1u);
    EXPECT_EQ(StoredDword(*std::make_unique<Registry>(StorePath()), GraphicsKey, "Bloom"), 0u);

    EXPECT_EQ(store.SetValue(GraphicsKey, "Bloom", RegDword, &zero, 4), RegSuccess);
    EXPECT_EQ(store.CreateKey(GraphicsKey), RegSuccess);
    {
        Registry::DeferredWrites unchanged(store);
        EXPECT_EQ(store.SetValue(GraphicsKey, "Bloom", RegDword, &zero, 4), RegSuccess);
    }
    EXPECT_EQ(store.EndDeferredWrites(), RegSuccess) << "an end without a begin does nothing";
    EXPECT_EQ(store.FileWriteCount(), 1u) << "nothing changed";
    EXPECT_EQ(store.SetValue(GraphicsKey, "bloom", RegDword, &zero, 4), RegSuccess);
    EXPECT_EQ(store.FileWriteCount(), 2u) << "the name's spelling is part of the value";
}

void DieInTheMiddleOfTheWrite(const std::string&) {
    _exit(42);
}

TEST_F(RegistryTest, WriteInterruptedMidwayLeavesThePreviousFileIntact) {
    const uint32_t one = 1;
    {
        Registry store(StorePath());
        ASSERT_EQ(store.CreateKey(GraphicsKey), RegSuccess);
        ASSERT_EQ(store.SetValue(GraphicsKey, "VSync", RegDword, &one, 4), RegSuccess);
    }
    const std::string before = ReadFile(StorePath());
    ASSERT_FALSE(before.empty());

    EXPECT_EQ(RunInChild([&] {
                  Registry store(StorePath());
                  Registry::SetMidWriteHookForTesting(&DieInTheMiddleOfTheWrite);
                  const uint32_t two = 2;
                  store.SetValue(GraphicsKey, "VSync", RegDword, &two, 4);
                  return 0;
              }),
              42);
    EXPECT_EQ(ReadFile(StorePath()), before);
    // The dead writer's temporary file is removed by the next load; a live process's is left alone, and
    // so are names that are not a temporary file of this store.
    std::vector<std::string> temps;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path())) {
        if (entry.path().filename().string().rfind("registry.reg.tmp", 0) == 0) {
            temps.push_back(entry.path().string());
        }
    }
    ASSERT_EQ(temps.size(), 1u) << "the writer that died left its temporary file";
    const std::string deadTemp = temps[0];
    const std::string deadPid = deadTemp.substr(StorePath().size() + 4);
    const std::vector<std::string> kept = {StorePath() + ".tmp" + std::to_string(::getppid()),
                                           StorePath() + ".tmp" + std::to_string(::getpid()),
                                           StorePath() + ".tmpabc", m_dir / ("other.reg.tmp" + deadPid)};
    for (const std::string& path : kept) {
        ASSERT_TRUE(WriteFile(path, "x"));
    }
    RegistryReports reports;
    Registry reloaded(StorePath());
    uint32_t value = 0;
    uint32_t size = 4;
    ASSERT_EQ(reloaded.QueryValue(GraphicsKey, "VSync", nullptr, &value, &size), RegSuccess);
    EXPECT_EQ(value, 1u);
    EXPECT_FALSE(ash::testing::FileExists(deadTemp));
    for (const std::string& path : kept) {
        EXPECT_TRUE(ash::testing::FileExists(path)) << path;
    }
    EXPECT_EQ(reports.Lines(), std::vector<std::string>{"Registry: Removed \"" + deadTemp +
                                                        "\", left by a settings write that did not finish."});
}

TEST_F(RegistryTest, ApplicationStoreLivesInTheConfigFolderAndStaysInside) {
    ScopedEnv config("XDG_CONFIG_HOME", m_dir.Path());
    EXPECT_EQ(Registry::FilePathFor(AppKey), m_dir / "Korrin Halden/Ashgrove/registry.reg");
    EXPECT_EQ(Registry::FilePathFor("Other\\App"), m_dir / "Other/App/registry.reg");
    for (const char* bad : {"", "Software\\..\\..\\etc", "Software\\.\\x", "Software\\a/b", "Software\\"}) {
        EXPECT_EQ(Registry::FilePathFor(bad), "") << bad;
    }
    Registry& store = Registry::ForApplication("Software\\..");
    EXPECT_EQ(store.CreateKey("Software\\.."), RegCannotWrite);
    EXPECT_EQ(&Registry::ForApplication(AppKey), &Registry::ForApplication(AppKey));
}

} // namespace
} // namespace yv::os
