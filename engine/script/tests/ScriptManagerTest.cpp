#include "engine/script/ScriptRuntime.h"
#include "engine/script/ScriptThread.h"
#include "testing/FatalErrorRecorder.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::vector<std::string>& ScriptThreadJournal() {
    static std::vector<std::string> journal;
    return journal;
}

class JournalThread : public qel::ScriptThread {
public:
    JournalThread(const char* name, bool pausable, int32_t lives)
        : m_name(name), m_pausable(pausable), m_lives(lives) {}
    void Update(float) override {
        ScriptThreadJournal().push_back(m_name + " update");
        if (m_lives > 0) {
            --m_lives;
        }
        if (reenter) {
            qel::ScriptManager::Update(1.0f);
        }
    }
    bool IsAlive() const override { return m_lives != 0; }
    bool IsPausable() const override { return m_pausable; }
    void Pause() override { ScriptThreadJournal().push_back(m_name + " pause"); }
    void Resume() override { ScriptThreadJournal().push_back(m_name + " resume"); }
    void OnRemoved() override { ScriptThreadJournal().push_back(m_name + " removed"); }

    bool reenter = false;

private:
    std::string m_name;
    bool m_pausable;
    int32_t m_lives; // updates before it dies; -1 lives on
};

class ScriptManagerTest : public ::testing::Test {
protected:
    void SetUp() override { ScriptThreadJournal().clear(); }
    void TearDown() override { qel::ScriptManager::StopAllThreads(); }
};

// Threads are updated once each per frame; one that dies in its update is removed in that same update and
// hears OnRemoved once; adding a thread twice keeps one entry.
TEST_F(ScriptManagerTest, UpdateRemovesThreadsThatDie) {
    JournalThread lasting("a", true, -1);
    JournalThread once("b", false, 1);
    qel::ScriptManager::AddThread(&lasting);
    qel::ScriptManager::AddThread(&lasting);
    qel::ScriptManager::AddThread(&once);
    EXPECT_EQ(qel::ScriptManager::GetThreadCount(), 2u);
    qel::ScriptManager::Update(0.033f);
    qel::ScriptManager::Update(0.033f);
    EXPECT_EQ(ScriptThreadJournal(),
              (std::vector<std::string>{"a update", "b update", "b removed", "a update"}));
    EXPECT_EQ(qel::ScriptManager::GetThreadCount(), 1u);
}

// The pause reaches only pausable threads, the resume every thread; after StopAllThreads nothing is
// updated.
TEST_F(ScriptManagerTest, PauseResumeAndStopAll) {
    JournalThread pausable("a", true, -1);
    JournalThread fixed("b", false, -1);
    qel::ScriptManager::AddThread(&pausable);
    qel::ScriptManager::AddThread(&fixed);
    qel::ScriptManager::NotifyPause();
    qel::ScriptManager::NotifyResume();
    qel::ScriptManager::StopAllThreads();
    qel::ScriptManager::Update(0.033f);
    EXPECT_EQ(ScriptThreadJournal(),
              (std::vector<std::string>{"a pause", "a resume", "b resume", "a removed", "b removed"}));
    EXPECT_EQ(qel::ScriptManager::GetThreadCount(), 0u);
}

// An update from inside an update is a fatal error and runs nothing; the outer update goes on.
TEST_F(ScriptManagerTest, ReentrantUpdateIsAFatalError) {
    ash::testing::FatalErrorRecorder recorder;
    JournalThread inner("a", true, -1);
    inner.reenter = true;
    qel::ScriptManager::AddThread(&inner);
    qel::ScriptManager::Update(0.033f);
    ASSERT_EQ(recorder.Dialogs().size(), 1u);
    EXPECT_NE(
        recorder.Dialogs()[0].message.find("Re-entrant call to ScriptManager::Update!  Lock count is 1."),
        std::string::npos)
        << recorder.Dialogs()[0].message;
    EXPECT_EQ(ScriptThreadJournal(), std::vector<std::string>{"a update"});
    inner.reenter = false;
    qel::ScriptManager::Update(0.033f);
    EXPECT_EQ(ScriptThreadJournal().size(), 2u) << "the lock is released after the update";
}

} // namespace
