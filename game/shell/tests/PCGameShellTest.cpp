#include "game/shell/PCGameShell.h"

#include "engine/core/LogChannel.h"
#include "game/shell/EngineBridge.h"
#include "platform/app/YvComponentTable.h"
#include "platform/crash/IYvFailDialog.h"
#include "testing/ChildProcess.h"
#include "testing/PlatformHome.h"

#include <gtest/gtest.h>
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

} // namespace
} // namespace qel
