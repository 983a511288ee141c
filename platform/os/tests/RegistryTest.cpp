#include "platform/os/Registry.h"

#include "testing/ChildProcess.h"
#include "testing/ScopedEnv.h"
#include "testing/TempDir.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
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

TEST_F(RegistryTest, CorruptFileIsReportedOnceAndReadAsEmpty) {
    const std::vector<std::string> corrupt = {
        "",
        "not a settings file\n",
        "REGEDIT4\n\"Outside\"=dword:00000001\n",
        "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"V\"=dword:123\n",
        "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"V\"=hex(4):0g\n",
        "REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"V\"=\"unterminated\n",
        "REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n",
    };
    const Registry::LogSink previous = Registry::SetLogSink(&RecordRegistryLine);
    for (const std::string& content : corrupt) {
        ASSERT_TRUE(WriteFile(StorePath(), content));
        g_registryTestLines.clear();
        Registry store(StorePath());
        EXPECT_EQ(store.OpenKey("A"), RegFileNotFound) << content;
        EXPECT_EQ(store.OpenKey("A"), RegFileNotFound) << content;
        ASSERT_EQ(g_registryTestLines.size(), 1u) << content;
        EXPECT_NE(g_registryTestLines[0].find("Registry: Settings file \"" + StorePath() + "\" is corrupt"),
                  std::string::npos)
            << g_registryTestLines[0];
        // The store stays usable and replaces the broken file with a good one.
        ASSERT_EQ(store.CreateKey("A"), RegSuccess);
        EXPECT_EQ(Registry(StorePath()).OpenKey("A"), RegSuccess);
    }
    Registry::SetLogSink(previous);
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
    Registry reloaded(StorePath());
    uint32_t value = 0;
    uint32_t size = 4;
    ASSERT_EQ(reloaded.QueryValue(GraphicsKey, "VSync", nullptr, &value, &size), RegSuccess);
    EXPECT_EQ(value, 1u);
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
