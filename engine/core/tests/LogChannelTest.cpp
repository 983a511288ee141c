#include "engine/core/LogChannel.h"

#include "testing/FatalErrorRecorder.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace qel {
namespace {

TEST(LogChannelTest, ProgramChannelsAreRegisteredWithParentsAndLevels) {
    struct Case {
        const char* name;
        const char* parent;
        uint8_t effective;
    };
    const Case cases[] = {
        {"Net", "", 1},                      // own level 0 under the root's 1
        {"MultiFileSystem", "", 2},          // own level 2
        {"Net_AG", "Net", 2},                // the Net group defaults to 2
        {"Net_MarkupManager", "Net", 1},     // own 0: inherits Net's effective 1
        {"Net_PlayerInfo", "Net_Player", 1}, // Net_Player is 0 itself
        {"Net_PlayerCam", "Net_Player", 2},
        {"ScriptLog", "ScriptCritical", 1},
        {"ScriptDebugger", "ScriptOptional", 1},
        {"GameOnlineServices", "Halcyne", 2}, // Halcyne is 2 under Net
        {"SC_Condition", "SC_Transition", 1},
        {"ScaleformWarning", "ScaleformLog", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogChannel* channel = LogChannel::Find(c.name);
        ASSERT_NE(channel, nullptr);
        ASSERT_NE(channel->GetParent(), nullptr);
        EXPECT_STREQ(channel->GetParent()->GetName(), c.parent);
        EXPECT_EQ(channel->GetEffectiveLevel(), c.effective);
        EXPECT_EQ(LogChannel::FromId(channel->GetId()), channel);
    }
    EXPECT_EQ(LogChannels::Root.GetParent(), nullptr);
    EXPECT_EQ(LogChannels::Root.GetEffectiveLevel(), 1);
    EXPECT_EQ(LogChannel::Find("Net_AG"), &LogChannels::Net_AG);
}

TEST(LogChannelTest, ChildInheritsUntilItHasItsOwnLevel) {
    LogChannel parent("TestParent", nullptr, 2);
    LogChannel child("TestChild", &parent, 0);
    LogChannel grandchild("TestGrandchild", &child, 0);
    EXPECT_EQ(child.GetEffectiveLevel(), 2);
    EXPECT_EQ(grandchild.GetEffectiveLevel(), 2);

    parent.SetLevel(1);
    EXPECT_EQ(child.GetEffectiveLevel(), 1);
    EXPECT_EQ(grandchild.GetEffectiveLevel(), 1);

    child.SetLevel(2);
    parent.SetLevel(1);
    EXPECT_EQ(child.GetEffectiveLevel(), 2);
    EXPECT_EQ(grandchild.GetEffectiveLevel(), 2);

    child.SetLevel(0);
    EXPECT_EQ(grandchild.GetEffectiveLevel(), 1);
}

TEST(LogChannelTest, DestroyedChannelsFreeTheirSlotsAndCounterSearchSkipsTakenOnes) {
    const uint32_t before = LogChannel::GetCount();
    auto a = std::make_unique<LogChannel>("A", nullptr, 0);
    auto b = std::make_unique<LogChannel>("B", nullptr, 0);
    auto c = std::make_unique<LogChannel>("C", nullptr, 0);
    auto d = std::make_unique<LogChannel>("D", nullptr, 0);
    auto e = std::make_unique<LogChannel>("E", nullptr, 0);
    const uint32_t base = a->GetId();
    EXPECT_EQ(e->GetId(), base + 4);
    EXPECT_EQ(LogChannel::GetCount(), before + 5);

    const uint32_t freed = d->GetId();
    d.reset();
    EXPECT_EQ(LogChannel::FromId(freed), nullptr);
    EXPECT_EQ(LogChannel::GetCount(), before + 4);

    // The counter is back at the fourth id, so the next candidate is E's id, which is taken.
    LogChannel f("F", nullptr, 0);
    EXPECT_EQ(f.GetId(), base + 5);
    EXPECT_EQ(LogChannel::FromId(freed), nullptr);
}

TEST(LogChannelTest, RegistrationBeyondTheTableIsRefused) {
    std::vector<std::unique_ptr<LogChannel>> channels;
    while (LogChannel::GetCount() < LogChannel::TableSize - 1) {
        channels.push_back(std::make_unique<LogChannel>("Filler", nullptr, 0));
        ASSERT_NE(channels.back()->GetId(), LogChannel::InvalidId);
    }
    const uint32_t full = LogChannel::GetCount();
    {
        LogChannel refused("Refused", &LogChannels::Root, 2);
        EXPECT_EQ(refused.GetId(), LogChannel::InvalidId);
        EXPECT_EQ(refused.GetEffectiveLevel(), 0);
        EXPECT_EQ(LogChannel::Find("Refused"), nullptr);
        EXPECT_EQ(LogChannel::GetCount(), full);
    }
    EXPECT_EQ(LogChannel::GetCount(), full); // destroying a refused channel changes nothing
    channels.clear();
    EXPECT_NE(LogChannel::Find("Net_AG"), nullptr);
}

TEST(LogChannelTest, FatalErrorIsLoggedShownWithCode128AndReturns) {
    ash::testing::FatalErrorRecorder recorder;
    bool returned = false;
    ReportFatalError("bad block %d in %s", 7, "bigfile.000");
    returned = true;
    EXPECT_TRUE(returned);

    const auto lines = recorder.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].tag, "ASSERT");
    EXPECT_EQ(lines[0].text, "Fatal error: bad block 7 in bigfile.000");
    const auto dialogs = recorder.Dialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].message, "bad block 7 in bigfile.000");
    EXPECT_EQ(dialogs[0].code, 128);
}

TEST(LogChannelTest, LongFatalMessageIsCutTo2047Characters) {
    ash::testing::FatalErrorRecorder recorder;
    const std::string longText(3000, 'x');
    ReportFatalError("%s", longText.c_str());
    ASSERT_EQ(recorder.Dialogs().size(), 1u);
    EXPECT_EQ(recorder.Dialogs()[0].message, std::string(2047, 'x'));
    EXPECT_EQ(recorder.Lines()[0].text, "Fatal error: " + std::string(2047, 'x'));
}

TEST(LogChannelTest, ConcurrentFatalErrorsKeepTheirTextsAndShowOneDialogAtATime) {
    ash::testing::FatalErrorRecorder recorder;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 5; ++i) {
                ReportFatalError("thread %d report %d", t, i);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    const auto dialogs = recorder.Dialogs();
    ASSERT_EQ(dialogs.size(), 20u);
    EXPECT_EQ(recorder.MaxConcurrentDialogs(), 1);
    for (int t = 0; t < 4; ++t) {
        for (int i = 0; i < 5; ++i) {
            const std::string expected = "thread " + std::to_string(t) + " report " + std::to_string(i);
            int seen = 0;
            for (const auto& dialog : dialogs) {
                seen += dialog.message == expected ? 1 : 0;
            }
            EXPECT_EQ(seen, 1) << expected;
        }
    }
}

// A shell whose fail dialog answers as set, and which records the runs it was asked to end.
class EndingShell : public GameShell {
public:
    int ShowFailDialog(const char*, int) override { return answer; }
    void EndRunAfterFatalError(const char* message) override { ended.push_back(message); }
    int answer = 1;
    std::vector<std::string> ended;
};

TEST(LogChannelTest, FatalErrorEndsTheRunOnlyWhenNoDialogCouldBeShown) {
    ash::testing::FatalErrorRecorder recorder; // keeps the log quiet and restores the shell afterwards
    EndingShell shell;
    SetGameShell(&shell);
    ReportFatalError("answered by a person in %s", "a.drm");
    EXPECT_TRUE(shell.ended.empty()) << "a person's answer stands: the caller goes on";
    shell.answer = GameShell::FailDialogNotShown;
    ReportFatalError("nobody saw %s", "b.drm");
    SetGameShell(&recorder);
    EXPECT_EQ(shell.ended, std::vector<std::string>{"nobody saw b.drm"});
}

TEST(LogChannelTest, FatalErrorWithoutGameShellOnlyLogs) {
    ash::testing::FatalErrorRecorder recorder;
    SetGameShell(nullptr);
    ReportFatalError("early failure");
    SetGameShell(&recorder);
    EXPECT_TRUE(recorder.Dialogs().empty());
    ASSERT_EQ(recorder.Lines().size(), 1u);
    EXPECT_EQ(recorder.Lines()[0].text, "Fatal error: early failure");
}

} // namespace
} // namespace qel
