#include "platform/crash/YvAssertImpl.h"

#include "testing/ChildProcess.h"
#include "testing/RecordingLog.h"
#include "testing/TempDir.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace yv {
namespace {

using ash::testing::RecordingLog;

// Answers asserts from a list and remembers the texts it was shown.
class AssertTestDialog : public IYvFailDialog {
public:
    int ShowErrorDialog(const char*, void*, const Vector<CallstackFrame>&) override { return 0; }
    int ShowError(const char*) override { return 0; }
    int ShowAssert(const char* text) override {
        shown.push_back(text);
        const int answer = answers.empty() ? 2 : answers.front();
        if (!answers.empty()) {
            answers.erase(answers.begin());
        }
        return answer;
    }
    bool WasLastDialogShown() const override { return true; }
    std::vector<int> answers;
    std::vector<std::string> shown;
};

TEST(YvAssertImplTest, IgnoreAlwaysSilencesTheSiteButKeepsCounting) {
    RecordingLog log;
    AssertTestDialog dialog;
    YvAssertImpl asserts(&log, &dialog);
    AssertRecord* site = nullptr;
    dialog.answers = {3, 4};
    EXPECT_EQ(asserts.Report("C:\\src\\game\\Player.cpp", 12, "x > 0", &site), 1);
    ASSERT_NE(site, nullptr);
    EXPECT_EQ(asserts.Report("C:\\src\\game\\Player.cpp", 12, "x > 0", &site), 2);
    EXPECT_EQ(asserts.Report("C:\\src\\game\\Player.cpp", 12, "x > 0", &site), 2);
    EXPECT_EQ(dialog.shown,
              (std::vector<std::string>{"\"x > 0\" (Player.cpp:12)", "\"x > 0\" (Player.cpp:12)"}));
    EXPECT_EQ(site->hitCount, 3u);
    EXPECT_EQ(site->ignoreCount, 3u);
    EXPECT_TRUE(site->ignoreAll);
    const std::vector<std::string> expected = {
        "\"x > 0\" (Player.cpp:12) (hitCount 1 ignoreCount 1 ignoreAll no)",
        "\"x > 0\" (Player.cpp:12) (hitCount 2 ignoreCount 2 ignoreAll yes)",
        "\"x > 0\" (Player.cpp:12) (hitCount 3 ignoreCount 3 ignoreAll yes)",
    };
    EXPECT_EQ(log.Texts("Assert"), expected);
    delete site; // a site keeps its record for the whole run; the test's sites end here
}

TEST(YvAssertImplTest, BreakAnswersAndNamesAreCut) {
    RecordingLog log;
    AssertTestDialog dialog;
    YvAssertImpl asserts(&log, &dialog);
    AssertRecord* site = nullptr;
    dialog.answers = {2, 7};
    EXPECT_EQ(asserts.Report("/src/engine/core/Heap.cpp", 7, "ok", &site), 0);
    EXPECT_EQ(asserts.Report("Heap.cpp", 7, "ok", &site), 0) << "any other answer breaks";
    EXPECT_EQ(site->ignoreCount, 0u);
    EXPECT_EQ(dialog.shown[0], "\"ok\" (Heap.cpp:7)");

    const std::string longName(400, 'n');
    AssertRecord* other = nullptr;
    asserts.Report(("dir\\" + longName).c_str(), 1, "e", &other);
    EXPECT_EQ(dialog.shown.back(), "\"e\" (" + std::string(255, 'n') + ":1)");
    delete site;
    delete other;
}

TEST(YvAssertImplTest, ExitEndsTheProcessWithoutExitHandlers) {
    ash::testing::TempDir dir;
    static std::string s_marker;
    s_marker = dir / "exit-handler-ran";
    const int code = ash::testing::RunInChild([] {
        std::atexit([] { ash::testing::WriteFile(s_marker, "x"); });
        AssertTestDialog dialog;
        dialog.answers = {1};
        YvAssertImpl asserts(nullptr, &dialog);
        AssertRecord* site = nullptr;
        asserts.Report("a.cpp", 1, "false", &site);
        return 0;
    });
    EXPECT_EQ(code, 255);
    EXPECT_FALSE(ash::testing::FileExists(s_marker));
}

} // namespace
} // namespace yv
