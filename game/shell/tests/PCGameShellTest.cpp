#include "game/shell/PCGameShell.h"

#include "engine/core/LogChannel.h"
#include "game/shell/EngineBridge.h"
#include "platform/app/YvComponentTable.h"
#include "platform/crash/IYvFailDialog.h"
#include "testing/ChildProcess.h"
#include "testing/PlatformHome.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace qel {
namespace {

using ash::testing::PlatformHome;
using ash::testing::ReadFile;
using ash::testing::RunInChild;

class FakeFailDialog : public yv::IYvFailDialog {
public:
    int ShowErrorDialog(const char*, void*, const yv::Vector<yv::CallstackFrame>&) override { return answer; }
    int ShowError(const char* message) override {
        form = "error";
        shown = message;
        return answer;
    }
    int ShowAssert(const char* text) override {
        form = "assert";
        shown = text;
        return answer;
    }

    int answer = 0;
    std::string form;
    std::string shown;
};

class PCGameShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(yv::CreateComponents(nullptr));
        m_real = yv::detail::g_componentTable->failDialog;
        yv::detail::g_componentTable->failDialog = &m_fake;
    }
    void TearDown() override {
        yv::detail::g_componentTable->failDialog = m_real;
        yv::DestroyComponents();
    }

    PlatformHome m_home;
    FakeFailDialog m_fake;
    yv::IYvFailDialog* m_real = nullptr;
};

TEST_F(PCGameShellTest, CodeChoosesTheDialogFormAndTheAnswerIsMapped) {
    PCGameShell shell;
    struct Case {
        int answer;
        int expected;
    };
    const Case answers[] = {{0, 1}, {1, 3}, {2, 0}, {3, 1}, {4, 2}, {-1, 3}, {7, 3}};
    for (const Case& c : answers) {
        SCOPED_TRACE(c.answer);
        m_fake.answer = c.answer;
        EXPECT_EQ(shell.ShowFailDialog("boom", 128), c.expected);
    }

    shell.ShowFailDialog("as error", 10);
    EXPECT_EQ(m_fake.form, "error");
    EXPECT_EQ(m_fake.shown, "as error");
    shell.ShowFailDialog("as assert", 9);
    EXPECT_EQ(m_fake.form, "assert");
    EXPECT_EQ(m_fake.shown, "as assert");
}

TEST(PCGameShellEndToEndTest, FatalErrorReachesTheLogFileAndTheHeadlessFailDialog) {
    PlatformHome home;
    const int result = RunInChild([] {
        if (!ash::testing::StartPlatform()) {
            return 1;
        }
        PCGameShell shell;
        ConnectEngineToPlatform(&shell);
        ReportFatalError("archive %s is damaged", "bigfile.000");
        DisconnectEngineFromPlatform();
        yv::DestroyComponents();
        return 0; // the fatal path returned to its caller
    });
    ASSERT_EQ(result, 0);
    const std::string log = ReadFile(home.LogPath());
    const size_t fatal = log.find("[ASSERT] Fatal error: archive bigfile.000 is damaged\n");
    ASSERT_NE(fatal, std::string::npos);
    EXPECT_NE(log.find("[FailDialog] Failed to create fail dialog:", fatal), std::string::npos);
}

TEST_F(PCGameShellTest, CommandLineRecordsTheBenchmarkPathSetupModeAndGuiFlag) {
    PCGameShell shell;
    struct Case {
        const char* text;
        const char* benchmarkPath;
        int32_t setupMode;
        bool gui;
    };
    const Case cases[] = {
        {"", "", 0, false},
        {"-setup", "", 1, false},
        {"-config -setup", "", 2, false},
        {"-setup -config", "", 2, false},
        {"-x -benchmarkini", "no filename specified", 0, false},
        {"-benchmarkini \"/my dir/bench.ini\" -setup", "/my dir/bench.ini", 1, false},
        {"-benchmarkini\tbench.ini -x", "bench.ini", 0, false},
        {"gui", "", 0, true},
        {"GUI -setup", "", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        PCGameShell::ResetProcessState();
        PCGameShell::ParseCommandLine(c.text);
        EXPECT_STREQ(shell.GetCommandLine(), c.text);
        EXPECT_STREQ(PCGameShell::GetBenchmarkSettingsPath(), c.benchmarkPath);
        EXPECT_EQ(PCGameShell::GetSetupMode(), c.setupMode);
        EXPECT_EQ(PCGameShell::IsGuiMode(), c.gui);
    }
    // A longer command line is cut to its field.
    const std::string longLine(3000, 'a');
    PCGameShell::ParseCommandLine(longLine.c_str());
    EXPECT_EQ(std::string(shell.GetCommandLine()), longLine.substr(0, PCGameShell::CommandLineSize - 1));
    EXPECT_STREQ(shell.GetArgumentFileName(), "ZYN.arg");
    PCGameShell::ResetProcessState();
}

TEST_F(PCGameShellTest, PathRulesBuildAndRecogniseNamesUnderTheDataRoot) {
    PCGameShell::SetDataRoot("data");
    char path[PCGameShell::PathBufferSize];
    PCGameShell::BuildResourcePath(path, "globalenum_database");
    EXPECT_STREQ(path, "data\\globalenum_database.drm");
    PCGameShell shell;
    shell.GetResourcePath(path, "generalbank");
    EXPECT_STREQ(path, "data\\generalbank.drm");
    PCGameShell::BuildStreamGroupPath(path, "g1");
    EXPECT_STREQ(path, "data\\StreamGroups\\g1.drm");
    PCGameShell::BuildPadShockPath(path, "padshocklib.tfb");
    EXPECT_STREQ(path, "data\\padshock\\padshocklib.tfb");

    struct LayerCase {
        const char* name;
        const char* path;
    };
    const LayerCase layers[] = {
        {"x", "data\\StreamLayers\\x.drm"},
        {"StreamLayers\\x", "data\\StreamLayers\\x.drm"},
        {"streamlayers\\y", "data\\streamlayers\\y.drm"},
        {"x.bin", "data\\StreamLayers\\x.bin"},
    };
    for (const LayerCase& c : layers) {
        PCGameShell::BuildStreamLayerPath(path, c.name);
        EXPECT_STREQ(path, c.path) << c.name;
    }

    struct NameCase {
        const char* path;
        const char* name; // null: refused
    };
    const NameCase names[] = {
        {"data\\a.DRM", "a"},     {"data\\level_01.drm", "level_01"}, {"data\\units\\a.drm", nullptr},
        {"data\\.drm", nullptr},  {"data\\a.drm.bak", nullptr},       {"data\\a", nullptr},
        {"Data\\a.drm", nullptr}, {"other\\a.drm", nullptr},
    };
    for (const NameCase& c : names) {
        SCOPED_TRACE(c.path);
        char name[PCGameShell::PathBufferSize] = "untouched";
        EXPECT_EQ(PCGameShell::GetResourceName(name, c.path), c.name != nullptr);
        EXPECT_STREQ(name, c.name != nullptr ? c.name : "untouched");
    }
    PCGameShell::ResetProcessState();
}

TEST_F(PCGameShellTest, ExitRequestsWaitForTheirBlockers) {
    PCGameShell shell;
    shell.AddExitBlocks(2);
    shell.AddExitBlocks(4);
    shell.RequestExit();
    EXPECT_FALSE(shell.IsExitRequested());
    EXPECT_EQ(shell.GetExitRequestTime(), 0u);
    shell.RemoveExitBlocks(2);
    EXPECT_EQ(shell.GetExitBlocks(), 4u);
    shell.RemoveExitBlocks(4);
    EXPECT_FALSE(shell.IsExitRequested()) << "a blocked request is not remembered";
    shell.RequestExit();
    EXPECT_TRUE(shell.IsExitRequested());
}

struct PCGameShellTestCallback : UpdateLoopCallback {
    PCGameShellTestCallback(std::string& calls, const char* name) : calls(calls), name(name) {}
    void Update() override { calls += name; }
    std::string& calls;
    const char* name;
};

TEST_F(PCGameShellTest, ShellFrameRunsTheCallbacksInOrderUntilQuitIsRequested) {
    PCGameShell shell;
    PCGameShell::ResetProcessState();
    std::string calls;
    PCGameShellTestCallback first(calls, "a");
    auto second = std::make_unique<PCGameShellTestCallback>(calls, "b");
    PCGameShellTestCallback third(calls, "c");
    PCGameShell::AddFrameCallback(&first);
    PCGameShell::AddFrameCallback(second.get());
    PCGameShell::AddFrameCallback(&third);

    EXPECT_TRUE(PCGameShell::Frame(1.0f));
    EXPECT_TRUE(PCGameShell::IsRunning());
    EXPECT_EQ(calls, "abc");
    second.reset(); // leaves the list
    EXPECT_TRUE(PCGameShell::Frame(1.0f));
    EXPECT_EQ(calls, "abcac");

    PCGameShell::RequestQuit();
    EXPECT_FALSE(PCGameShell::Frame(1.0f));
    EXPECT_FALSE(PCGameShell::IsRunning());
    EXPECT_FALSE(PCGameShell::Frame(1.0f)) << "the quit request stays";
    PCGameShell::ResetProcessState();
}

} // namespace
} // namespace qel
