#include "platform/crash/YvExceptionsImpl.h"

#include "platform/app/YvAppImpl.h"
#include "platform/app/YvComponentTable.h"
#include "platform/crash/tests/LoopbackHttpServer.h"
#include "platform/log/IYvLog.h"
#include "platform/os/Registry.h"
#include "platform/os/tests/MiniDumpReader.h"
#include "platform/settings/YvSettingsImpl.h"
#include "testing/ChildProcess.h"
#include "testing/PlatformHome.h"
#include "testing/RecordingLog.h"

#include <chrono>
#include <csignal>
#include <dirent.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace yv {
namespace {

using ash::testing::PlatformHome;
using ash::testing::ReadFile;
using ash::testing::RunInChild;

constexpr const char* CrashTestToken = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

class AnnotationTestApp : public YvAppImpl {
public:
    const char* GetProductName() const override { return "Ashgrove"; }
    const char* GetVersionText() const override { return "v1.0 build 1.2_64"; }
    const char* GetOsDescription() const override { return "Linux 6.1"; }
    bool IsRendererStarted() const override { return rendererStarted; }
    const SystemDescription& GetSystemDescription() const override { return system; }
    const DisplaySettings& GetDisplaySettings() const override { return settings; }

    bool rendererStarted = false;
    SystemDescription system;
    DisplaySettings settings;
};

class YvExceptionsImplTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_table.app = &m_app;
        m_table.log = &m_log;
        m_table.settings = &m_settings;
        detail::g_componentTable = &m_table;
        m_settings.Initialize();
    }
    void TearDown() override { detail::g_componentTable = nullptr; }

    ash::testing::RecordingLog m_log;
    AnnotationTestApp m_app;
    YvSettingsImpl m_settings;
    detail::ComponentTable m_table{};
    YvExceptionsImpl m_exceptions;
};

TEST_F(YvExceptionsImplTest, ExceptionNamesComeFromTheTable) {
    const struct {
        uint32_t code;
        const char* name;
    } cases[] = {
        {0xC0000005, "Access violation"},
        {0xC00000FD, "Stack overflow"},
        {0xC0000094, "Integer divide by zero"},
        {0x80000003, "A breakpoint was encountered"},
        {0xC0000008, "Invalid handle"},
        {0xC0000409, "Unknown exception"},
        {0xE0000000u | SIGABRT, "Unknown exception"},
    };
    for (const auto& c : cases) {
        ExceptionPointers exception = {};
        exception.code = c.code;
        String name;
        m_exceptions.GetExceptionName(name, exception);
        EXPECT_EQ(name, c.name) << std::hex << c.code;
    }
}

TEST_F(YvExceptionsImplTest, SetAnnotationReportsOnlyChanges) {
    EXPECT_TRUE(m_exceptions.SetAnnotation("Level", "Cave"));
    EXPECT_FALSE(m_exceptions.SetAnnotation("Level", "Cave"));
    EXPECT_TRUE(m_exceptions.SetAnnotation("Level", "Peak"));
    EXPECT_FALSE(m_exceptions.SetAnnotation("", "x"));
    EXPECT_FALSE(m_exceptions.SetAnnotation(nullptr, "x"));
    EXPECT_TRUE(m_exceptions.SetAnnotation("Empty", nullptr));
    EXPECT_FALSE(m_exceptions.SetAnnotation("Empty", ""));
}

TEST_F(YvExceptionsImplTest, RefreshAssemblesTheSystemAndDisplayKeysOnceTheRendererRuns) {
    m_exceptions.SetAnnotation("Platform", "Console");
    m_exceptions.SetAnnotation("Level", "Cave");
    m_exceptions.RefreshAnnotations();
    const YvExceptionsImpl::AnnotationMap& current = m_exceptions.GetCurrentAnnotations();
    EXPECT_EQ(current.at("Platform"), "PC") << "the game's key is replaced";
    EXPECT_EQ(current.at("Level"), "Cave");
    EXPECT_EQ(current.at("GameName"), "Ashgrove");
    EXPECT_EQ(current.at("Package"), "v1.0 build 1.2_64");
    EXPECT_EQ(current.at("WindowsVersion"), "Linux 6.1");
    EXPECT_EQ(current.at("CPUDescription"), "Unknown processor");
    EXPECT_EQ(current.at("UserGeoID"), "Unknown");
    EXPECT_EQ(current.count("GPUDriverVersion"), 0u);
    EXPECT_EQ(current.size(), 7u);

    m_app.rendererStarted = true;
    m_app.system.gpuDriverVersion = "22.3.6";
    m_app.system.videoMemoryMB = 2048;
    m_app.settings.TressFX = 0;
    m_exceptions.RefreshAnnotations();
    EXPECT_EQ(current.at("GPUDriverVersion"), "22.3.6");
    EXPECT_EQ(current.at("VideoMemoryInMBs"), "2048");
    EXPECT_EQ(current.at("SystemMemoryInMBs"), "0");
    EXPECT_EQ(current.at("DisplaySettings_HairQuality"), "0");
    EXPECT_EQ(current.at("DisplaySettings_DLSS Previous"), "3");
    EXPECT_EQ(current.at("DisplaySettings_FOVCorrection"), "1.000000");
    EXPECT_EQ(current.count("DisplaySettings_TressFX"), 0u);
    EXPECT_EQ(current.size(), 7u + 5u + 57u);

    m_app.rendererStarted = false;
    m_exceptions.RefreshAnnotations();
    EXPECT_EQ(current.size(), 7u) << "keys that are gone are removed";
}

// A crash report only in the run that wrote it: the child's handler uploads it to the test's server.
TEST(YvExceptionsCrashTest, CrashIsLoggedReportedAndUploadedWithTheLog) {
    PlatformHome home;
    LoopbackHttpServer server(std::chrono::seconds(60));
    ASSERT_NE(server.Port(), 0);
    {
        // The endpoint and the token are settings; nothing is built in.
        os::Registry store(os::Registry::FilePathFor("Software\\Korrin Halden\\Ashgrove"));
        ASSERT_EQ(store.CreateKey("Software\\Korrin Halden\\Ashgrove"), os::RegSuccess);
        const std::string url = server.Url();
        store.SetValue("Software\\Korrin Halden\\Ashgrove", "CrashReportEndpoint", os::RegSz, url.c_str(),
                       static_cast<uint32_t>(url.size() + 1));
        store.SetValue("Software\\Korrin Halden\\Ashgrove", "CrashReportToken", os::RegSz, CrashTestToken,
                       65);
    }
    const int code = RunInChild([] {
        if (!ash::testing::StartPlatform()) {
            return 1;
        }
        auto* exceptions = static_cast<YvExceptionsImpl*>(GetExceptions());
        exceptions->Install();
        if (!exceptions->IsReportingActive()) {
            return 2;
        }
        exceptions->SetAnnotation("Level", "Cave");
        exceptions->RefreshAnnotations();
        GetLog()->Log("Test", "before the crash");
        volatile int* nowhere = nullptr;
        *nowhere = 1;
        return 3;
    });
    EXPECT_EQ(code, 128 + SIGSEGV);

    const std::string log = ReadFile(home.LogPath());
    EXPECT_NE(log.find("[Crash] Memory statistics:"), std::string::npos);
    EXPECT_NE(log.find("[Crash] Unhandled exception at address 0x"), std::string::npos) << log;
    EXPECT_NE(log.find("(code: 0xc0000005): \"Access violation\""), std::string::npos) << log;

    const std::string request = server.WaitForRequest(std::chrono::seconds(60));
    ASSERT_FALSE(request.empty()) << "no upload arrived";
    EXPECT_EQ(request.rfind("POST /post HTTP/1.1\r\n", 0), 0u);
    const auto field = [&](const std::string& name, const std::string& value) {
        return request.find("name=\"" + name + "\"\r\n\r\n" + value + "\r\n") != std::string::npos;
    };
    EXPECT_TRUE(field("format", "minidump"));
    EXPECT_TRUE(field("token", CrashTestToken));
    EXPECT_TRUE(field("Platform", "PC"));
    EXPECT_TRUE(field("GameName", "Ashgrove"));
    EXPECT_TRUE(field("Package", "v1.0 build 1.2_64"));
    EXPECT_TRUE(field("Level", "Cave"));
    // The log file is attached whole, crash lines included.
    const size_t logPart = request.find("name=\"Log.txt\"; filename=\"Log.txt\"");
    ASSERT_NE(logPart, std::string::npos);
    EXPECT_NE(request.find("Unhandled exception at address", logPart), std::string::npos);
    // The minidump carries the exception and the log's tail as its comment.
    const size_t dumpPart = request.find("name=\"upload_file_minidump\"");
    ASSERT_NE(dumpPart, std::string::npos);
    const size_t dumpStart = request.find("MDMP", dumpPart);
    ASSERT_NE(dumpStart, std::string::npos);
    const std::string dump = request.substr(dumpStart);
    EXPECT_EQ(DumpRead32(DumpStream(dump, os::MiniDumpExceptionStream), 8), 0xC0000005u);
    const std::string comment = DumpStream(dump, os::MiniDumpCommentStreamA);
    EXPECT_NE(comment.find("[Test] before the crash"), std::string::npos);
    EXPECT_NE(comment.find("Unhandled exception"), std::string::npos);
}

std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            names.push_back(entry->d_name);
        }
        closedir(dir);
    }
    return names;
}

YvExceptionsImpl* g_minidumpPathExceptions = nullptr;
void ForwardToMinidumpPath(const os::CrashException& exception) {
    g_minidumpPathExceptions->HandleUnhandledException(exception);
}

TEST(YvExceptionsCrashTest, WithoutCrashReportingACrashWritesALocalMinidump) {
    PlatformHome home;
    const int code = RunInChild([] {
        if (!ash::testing::StartPlatform()) {
            return 1;
        }
        // Crash handling without the reporting client.
        static YvExceptionsImpl exceptions;
        g_minidumpPathExceptions = &exceptions;
        os::InstallCrashHandler(&ForwardToMinidumpPath);
        GetLog()->Log("Test", "before the crash");
        volatile int* nowhere = nullptr;
        *nowhere = 1;
        return 3;
    });
    EXPECT_EQ(code, 0) << "the process ends with exit code 0 after the dump";

    std::string dumpName;
    for (const std::string& name : FilesIn(home.DocumentsFolder())) {
        if (name.size() > 5 && name.substr(name.size() - 5) == ".mdmp") {
            dumpName = name;
        }
    }
    ASSERT_FALSE(dumpName.empty());
    EXPECT_EQ(dumpName.rfind("Ashgrove-v1.0 build 1.2_64 ", 0), 0u) << dumpName;
    EXPECT_EQ(dumpName.size(), std::string("Ashgrove-v1.0 build 1.2_64 2026-12-17-08-30-00.mdmp").size());
    const std::string dump = ReadFile(home.DocumentsFolder() + dumpName);
    EXPECT_EQ(DumpRead32(DumpStream(dump, os::MiniDumpExceptionStream), 8), 0xC0000005u);
    const std::string comment = DumpStream(dump, os::MiniDumpCommentStreamA);
    EXPECT_NE(comment.find("[Test] before the crash"), std::string::npos);
    ASSERT_FALSE(comment.empty());
    EXPECT_EQ(comment.back(), '\0') << "the comment keeps its terminating zero";
    const std::string log = ReadFile(home.LogPath());
    EXPECT_NE(log.find("[Crash] Created minidump at \"" + home.DocumentsFolder() + dumpName + "\"."),
              std::string::npos)
        << log;
}

} // namespace
} // namespace yv
