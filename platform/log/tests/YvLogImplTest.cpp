#include "platform/log/YvLogImpl.h"

#include "platform/app/YvComponents.h"
#include "platform/app/YvText.h"
#include "platform/os/Registry.h"
#include "testing/ChildProcess.h"
#include "testing/PlatformHome.h"

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace yv {
namespace {

using ash::testing::PlatformHome;
using ash::testing::ReadFile;
using ash::testing::RunInChild;
using ash::testing::StartPlatform;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

const std::string Prefix = R"(\d\d:\d\d:\d\d:\d\d\d \(\d{8}\) > )";

bool Matches(const std::string& line, const std::string& pattern) {
    return std::regex_match(line, std::regex(pattern));
}

class YvLogImplTest : public ::testing::Test {
protected:
    // Runs the body in a child with the platform started; the log is closed when the child ends.
    int RunWithLog(const std::function<void()>& body) {
        return RunInChild([&] {
            if (!StartPlatform()) {
                return 1;
            }
            body();
            DestroyComponents();
            return 0;
        });
    }

    PlatformHome m_home;
};

TEST_F(YvLogImplTest, LinesCarryPrefixAndTagAndRawWritesDoNot) {
    ASSERT_EQ(RunWithLog([] {
                  GetLog()->Log("Tag", "hello %d", 5);
                  GetLog()->Log("", "no tag");
                  GetLog()->Log("Tag", "%s", "");
                  GetLog()->Write("raw ");
                  GetLog()->WriteLine("line");
              }),
              0);
    const std::vector<std::string> lines = Lines(ReadFile(m_home.LogPath()));
    const auto at = [&](const std::string& pattern) {
        for (const std::string& line : lines) {
            if (Matches(line, pattern)) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(at(Prefix + R"(\[Tag\] hello 5)"));
    EXPECT_TRUE(at(Prefix + "no tag"));
    EXPECT_TRUE(at(Prefix + R"(\[Tag\] )"));
    EXPECT_TRUE(at("raw line"));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "--- PORVIK log closed ---");
}

TEST_F(YvLogImplTest, InitializeWritesTheStartupBanner) {
    ASSERT_EQ(RunWithLog([] {}), 0);
    const std::vector<std::string> lines = Lines(ReadFile(m_home.LogPath()));
    ASSERT_GE(lines.size(), 14u);
    const std::string tag = R"(\[Startup\] )";
    EXPECT_TRUE(Matches(lines[0], Prefix + tag + "Ashgrove"));
    EXPECT_TRUE(Matches(lines[1], Prefix + tag + "=============="));
    EXPECT_TRUE(Matches(lines[2], Prefix + tag));
    EXPECT_TRUE(Matches(lines[3], Prefix + tag + R"(Build: v1\.0 build 1\.2_64)"));
    EXPECT_TRUE(Matches(lines[4], Prefix + tag + "Linux .*"));
    EXPECT_EQ(lines[5].substr(lines[5].find("] ") + 2), "Game directory: " + m_home.DocumentsFolder());
    EXPECT_TRUE(Matches(lines[7], Prefix + tag + "Memory statistics:"));
    EXPECT_TRUE(Matches(lines[8], Prefix + tag + R"(  Total RAM = \d+\.\d GB \(\d+ MB\))"));
    EXPECT_TRUE(Matches(lines[11], Prefix + tag + R"(  Avail virtual memory = \d+\.\d GB \(\d+ MB\))"));
}

TEST_F(YvLogImplTest, LongMessagesAreCutAndWideOnesDropTheirMessage) {
    ASSERT_EQ(RunWithLog([] {
                  const std::string narrow(5000, 'n');
                  GetLog()->Log("Long", "%s", narrow.c_str());
                  GetLog()->LogWide(L"Wide", L"%ls %d", L"\u00E9t\u00E9", 3);
                  const std::wstring wide(5000, L'w');
                  GetLog()->LogWide(L"WideLong", L"%ls", wide.c_str());
              }),
              0);
    const std::vector<std::string> lines = Lines(ReadFile(m_home.LogPath()));
    bool sawLong = false, sawWide = false, sawWideLong = false;
    for (const std::string& line : lines) {
        if (line.find("[Long] ") != std::string::npos) {
            sawLong = true;
            EXPECT_EQ(line.size(), YvLogImpl::LineSize - 1);
            EXPECT_EQ(line.back(), 'n');
        }
        if (line.find("[Wide] ") != std::string::npos) {
            sawWide = true;
            EXPECT_TRUE(Matches(line, Prefix + "\\[Wide\\] \xC3\xA9t\xC3\xA9 3"));
        }
        if (line.find("[WideLong]") != std::string::npos) {
            sawWideLong = true;
            EXPECT_TRUE(Matches(line, Prefix + R"(\[WideLong\] )"));
        }
    }
    EXPECT_TRUE(sawLong && sawWide && sawWideLong);
}

TEST_F(YvLogImplTest, StandardOutputAndErrorGoToTheLogWhileItIsOpen) {
    const std::string before = m_home.Dir() / "stdout.txt";
    const int result = RunInChild([&] {
        const int fd = open(before.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
        dup2(fd, STDOUT_FILENO);
        dup2(fd, STDERR_FILENO);
        close(fd);
        if (!StartPlatform()) {
            return 1;
        }
        std::printf("printed to stdout\n");
        std::fflush(stdout);
        std::fprintf(stderr, "printed to stderr\n");
        GetLog()->Close();
        GetLog()->Close(); // the second close writes nothing: the file is closed
        std::printf("after close\n");
        std::fflush(stdout);
        DestroyComponents();
        return 0;
    });
    ASSERT_EQ(result, 0);
    const std::string log = ReadFile(m_home.LogPath());
    EXPECT_NE(log.find("printed to stdout\n"), std::string::npos);
    EXPECT_NE(log.find("printed to stderr\n"), std::string::npos);
    EXPECT_EQ(log.find("after close"), std::string::npos);
    EXPECT_EQ(log.find("--- PORVIK log closed ---"), log.rfind("--- PORVIK log closed ---"));
    EXPECT_EQ(ReadFile(before), "after close\n");
}

// CreateComponents, then what the test logs before the file exists, then the pre-initialisation (which
// opens the file), as StartPlatform does; the log is closed when the child ends. 0 on success.
int RunWithEarlyLines(const std::function<void()>& early, const std::function<void()>& afterClose) {
    return RunInChild([&] {
        if (!CreateComponents(nullptr)) {
            return 1;
        }
        early();
        AppConfig config;
        config.instance = &ash::testing::TestModule();
        config.appDataSubFolder = L"Korrin Halden\\Ashgrove";
        config.registryKey = "Software\\Korrin Halden\\Ashgrove";
        if (!PreInitialize(config)) {
            return 2;
        }
        GetLog()->Close();
        afterClose();
        DestroyComponents();
        return 0;
    });
}

// What is logged before the file exists (the settings store reads its file before the log opens) is held
// and written, in order, when the file opens; after Close nothing is held any more.
TEST_F(YvLogImplTest, LinesLoggedBeforeTheFileOpensAreWrittenInOrderWhenItOpens) {
    const std::string settingsFolder = m_home.Dir() / "config/Korrin Halden/Ashgrove";
    ASSERT_TRUE(std::filesystem::create_directories(settingsFolder));
    ASSERT_TRUE(ash::testing::WriteFile(settingsFolder + "/registry.reg", "REGEDIT4\n\"Broken\"=dword:12\n"));
    ASSERT_EQ(RunWithEarlyLines(
                  [] {
                      GetLog()->Write("raw ");
                      GetLog()->Log("Early", "one");
                      GetLog()->Log("Early", "two");
                      // As the crash reporter does when its handler is installed: the store reads its file.
                      os::Registry::ForApplication("Software\\Korrin Halden\\Ashgrove").OpenKey("A");
                  },
                  [] { GetLog()->Log("Late", "after the close"); }),
              0);
    const std::vector<std::string> lines = Lines(ReadFile(m_home.LogPath()));
    ASSERT_GE(lines.size(), 5u);
    EXPECT_TRUE(Matches(lines[0], "raw " + Prefix + R"(\[Early\] one)")) << lines[0];
    EXPECT_TRUE(Matches(lines[1], Prefix + R"(\[Early\] two)")) << lines[1];
    // The store's report, given to the settings component's forwarding, comes before the banner too.
    EXPECT_EQ(lines[2].substr(lines[2].find("> ") + 2),
              "[Registry] Settings file \"" + settingsFolder +
                  "/registry.reg\", line 2 is skipped (value outside a key): \"Broken\"=dword:12");
    EXPECT_TRUE(Matches(lines[3], Prefix + R"(\[Startup\] Ashgrove)")) << lines[3];
    EXPECT_EQ(lines.back(), "--- PORVIK log closed ---") << "nothing after the close";
}

TEST_F(YvLogImplTest, WritesHeldBeforeTheFileOpensAreBoundedAndTheRestCounted) {
    const size_t early = YvLogImpl::HeldLineLimit + 3;
    ASSERT_EQ(RunWithEarlyLines(
                  [&] {
                      for (size_t i = 0; i < early; ++i) {
                          GetLog()->Log("Early", "line %zu", i);
                      }
                  },
                  [] {}),
              0);
    const std::vector<std::string> lines = Lines(ReadFile(m_home.LogPath()));
    ASSERT_GE(lines.size(), YvLogImpl::HeldLineLimit + 2);
    for (size_t i = 0; i < YvLogImpl::HeldLineLimit; ++i) {
        EXPECT_TRUE(Matches(lines[i], Prefix + R"(\[Early\] line )" + std::to_string(i))) << lines[i];
    }
    EXPECT_TRUE(Matches(lines[YvLogImpl::HeldLineLimit],
                        Prefix + R"(\[Log\] 3 more lines written before the log file opened were dropped\.)"))
        << lines[YvLogImpl::HeldLineLimit];
    EXPECT_TRUE(Matches(lines[YvLogImpl::HeldLineLimit + 1], Prefix + R"(\[Startup\] Ashgrove)"));

    // The byte bound holds too: a few long lines fill it.
    const std::string longText(3000, 'x');
    const size_t heldLineBytes = std::string("00:00:00:000 (00000000) > [Long] \n").size() + longText.size();
    const size_t fitting = YvLogImpl::HeldByteLimit / heldLineBytes;
    ASSERT_EQ(RunWithEarlyLines(
                  [&] {
                      for (size_t i = 0; i < fitting + 2; ++i) {
                          GetLog()->Log("Long", "%s", longText.c_str());
                      }
                  },
                  [] {}),
              0);
    const std::vector<std::string> longLines = Lines(ReadFile(m_home.LogPath()));
    ASSERT_GT(longLines.size(), fitting);
    EXPECT_TRUE(Matches(longLines[fitting - 1], Prefix + R"(\[Long\] x{3000})"));
    EXPECT_TRUE(Matches(longLines[fitting],
                        Prefix + R"(\[Log\] 2 more lines written before the log file opened were dropped\.)"))
        << longLines[fitting];
}

TEST_F(YvLogImplTest, RecentTextIsTheTailOfTheFile) {
    const std::string out = m_home.Dir() / "recent.txt";
    const int result = RunInChild([&] {
        if (!StartPlatform()) {
            return 1;
        }
        IYvLog* log = GetLog();
        if (!log->Open()) { // reopening truncates the file
            return 2;
        }
        const bool emptyAtStart = log->GetRecentText()[0] == '\0';
        const std::string chunk(1024, 'a');
        for (int i = 0; i < 3 * 1024 - 1; ++i) {
            log->Write(chunk.c_str());
        }
        log->Write((std::string(1023, 'b') + "Z").c_str()); // 3 MiB in all, ending in "bbb...Z"
        const std::string recent = log->GetRecentText();
        ash::testing::WriteFile(out, recent);
        DestroyComponents();
        return emptyAtStart ? 0 : 3;
    });
    ASSERT_EQ(result, 0);
    const std::string recent = ReadFile(out);
    ASSERT_EQ(recent.size(), YvLogImpl::RecentTextSize - 1);
    EXPECT_EQ(recent.back(), 'Z');
    EXPECT_EQ(recent.substr(recent.size() - 1024, 1023), std::string(1023, 'b'));
    EXPECT_EQ(recent.front(), 'a');
}

TEST_F(YvLogImplTest, WithoutADocumentsFolderTheLogIsInTheCurrentDirectory) {
    const std::string notAFolder = m_home.Dir() / "plain-file";
    ASSERT_TRUE(ash::testing::WriteFile(notAFolder, ""));
    const std::string cwd = m_home.Dir() / "cwd";
    ASSERT_EQ(mkdir(cwd.c_str(), 0755), 0);
    const int result = RunInChild([&] {
        setenv("XDG_DATA_HOME", notAFolder.c_str(), 1); // the documents folder cannot be created below it
        if (chdir(cwd.c_str()) != 0 || !StartPlatform()) {
            return 1;
        }
        const bool bare = WideToUtf8(GetLog()->GetFilePath()) == "Ashgrove.log";
        DestroyComponents();
        return bare ? 0 : 2;
    });
    ASSERT_EQ(result, 0);
    EXPECT_NE(ReadFile(cwd + "/Ashgrove.log").find("[YvApp] PreInit successful."), std::string::npos);
}

TEST_F(YvLogImplTest, AnUnopenableFileFailsPreInitialization) {
    ASSERT_EQ(mkdir((m_home.Dir() / "data").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(m_home.DocumentsFolder().c_str(), 0755), 0);
    ASSERT_EQ(mkdir(m_home.LogPath().c_str(), 0755), 0); // a folder where the file should be
    const int result = RunInChild([] {
        const bool started = StartPlatform();
        DestroyComponents();
        return started ? 1 : 0;
    });
    EXPECT_EQ(result, 0);
}

TEST_F(YvLogImplTest, LinesFromManyThreadsNeverInterleave) {
    ASSERT_EQ(RunWithLog([] {
                  std::vector<std::thread> threads;
                  for (int t = 0; t < 4; ++t) {
                      threads.emplace_back([t] {
                          for (int i = 0; i < 200; ++i) {
                              GetLog()->Log("Thread", "worker %d line %d %s", t, i,
                                            std::string(100, 'x').c_str());
                          }
                      });
                  }
                  for (std::thread& thread : threads) {
                      thread.join();
                  }
              }),
              0);
    int threadLines = 0;
    for (const std::string& line : Lines(ReadFile(m_home.LogPath()))) {
        if (line.find("[Thread]") != std::string::npos) {
            ++threadLines;
            EXPECT_TRUE(Matches(line, Prefix + R"(\[Thread\] worker \d line \d+ x{100})")) << line;
        }
    }
    EXPECT_EQ(threadLines, 800);
}

} // namespace
} // namespace yv
