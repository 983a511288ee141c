#include "engine/script/ScriptManager.h"

#include "engine/script/NativeScriptType.h"
#include "engine/script/Package.h"
#include "engine/script/ScriptThread.h"
#include "engine/script/tests/ScriptImageTestSupport.h"
#include "testing/FatalErrorRecorder.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using qel::ScriptManager;

std::vector<std::string>& ScriptThreadJournal() {
    static std::vector<std::string> journal;
    return journal;
}

// A thread that notes its calls; it dies after `lives` updates (-1: never) and notes its deletion.
class JournalThread : public qel::ScriptThread {
public:
    JournalThread(const char* name, bool pausable, int32_t lives)
        : m_name(name), m_pausable(pausable), m_lives(lives) {}
    ~JournalThread() override { ScriptThreadJournal().push_back(m_name + " deleted"); }
    void Update(float) override {
        ScriptThreadJournal().push_back(m_name + " update");
        if (m_lives > 0) {
            --m_lives;
        }
        if (reenter) {
            ScriptManager::Update(1.0f);
        }
        if (stopAll) {
            ScriptManager::StopAllThreads();
        }
    }
    bool IsAlive() const override { return m_lives != 0; }
    bool IsPausable() const override { return m_pausable; }
    void Pause() override { ScriptThreadJournal().push_back(m_name + " pause"); }
    void Resume() override { ScriptThreadJournal().push_back(m_name + " resume"); }
    void OnRemoved() override { ScriptThreadJournal().push_back(m_name + " removed"); }

    bool reenter = false;
    bool stopAll = false;

private:
    std::string m_name;
    bool m_pausable;
    int32_t m_lives;
};

class ScriptManagerTest : public scriptimage::ScriptManagerFixture {
protected:
    void SetUp() override { ScriptThreadJournal().clear(); }
};

// Threads are updated once each per frame in the order they were added; one that dies in its update is
// removed in that same update, hears OnRemoved once and, the set's reference gone, is deleted.
TEST_F(ScriptManagerTest, UpdateRemovesAThreadThatDiesInItsFirstUpdate) {
    auto* lasting = new JournalThread("a", true, -1);
    auto* once = new JournalThread("b", false, 1);
    ScriptManager::AddThread(lasting);
    ScriptManager::AddThread(lasting);
    ScriptManager::AddThread(once);
    EXPECT_EQ(ScriptManager::GetThreadCount(), 2u);
    EXPECT_EQ(lasting->GetRefCount(), 1u) << "a thread already in the set is not added twice";
    ScriptManager::Update(0.033f);
    ScriptManager::Update(0.033f);
    EXPECT_EQ(ScriptThreadJournal(),
              (std::vector<std::string>{"a update", "b update", "b removed", "b deleted", "a update"}));
    EXPECT_EQ(ScriptManager::GetThreadCount(), 1u);
    ScriptManager::RemoveThread(lasting);
    EXPECT_EQ(ScriptThreadJournal().back(), "a deleted");
}

// A thread held elsewhere outlives its removal; the pause reaches only pausable threads, the resume every
// thread; after StopAllThreads an update updates nothing.
TEST_F(ScriptManagerTest, PauseResumeAndStopAllThreads) {
    auto* pausable = new JournalThread("a", true, -1);
    auto* fixed = new JournalThread("b", false, -1);
    fixed->AddRef();
    ScriptManager::AddThread(pausable);
    ScriptManager::AddThread(fixed);
    ScriptManager::NotifyPause();
    ScriptManager::NotifyResume();
    ScriptManager::StopAllThreads();
    ScriptManager::Update(0.033f);
    EXPECT_EQ(ScriptThreadJournal(), (std::vector<std::string>{"a pause", "a resume", "b resume", "a removed",
                                                                "b removed", "a deleted"}));
    EXPECT_EQ(ScriptManager::GetThreadCount(), 0u);
    EXPECT_EQ(fixed->GetRefCount(), 1u);
    fixed->Release();
}

// A thread that stops every thread from inside its update ends the walk: the rest are not updated.
TEST_F(ScriptManagerTest, StopAllThreadsFromInsideAnUpdateEndsTheWalk) {
    auto* stopper = new JournalThread("a", false, -1);
    stopper->stopAll = true;
    ScriptManager::AddThread(stopper);
    ScriptManager::AddThread(new JournalThread("b", false, -1));
    ScriptManager::Update(0.033f);
    EXPECT_EQ(ScriptThreadJournal(),
              (std::vector<std::string>{"a update", "a removed", "b removed", "b deleted", "a deleted"}));
    EXPECT_EQ(ScriptManager::GetThreadCount(), 0u);
}

// An update from inside an update is a fatal error and runs nothing; the outer update goes on.
TEST_F(ScriptManagerTest, ReentrantUpdateIsAFatalError) {
    ash::testing::FatalErrorRecorder recorder;
    auto* inner = new JournalThread("a", true, -1);
    inner->reenter = true;
    ScriptManager::AddThread(inner);
    ScriptManager::Update(0.033f);
    ASSERT_EQ(recorder.Dialogs().size(), 1u);
    EXPECT_NE(recorder.Dialogs()[0].message.find("Re-entrant call to ScriptManager::Update!  Lock count is 1."),
              std::string::npos)
        << recorder.Dialogs()[0].message;
    EXPECT_EQ(ScriptThreadJournal(), std::vector<std::string>{"a update"});
    inner->reenter = false;
    ScriptManager::Update(0.033f);
    EXPECT_EQ(ScriptThreadJournal().size(), 2u) << "the lock is released after the update";
}

// A second registration under the same names keeps the second type and releases the first; lookups with
// a null name, an unknown package or an unknown type answer null.
TEST_F(ScriptManagerTest, NativeTypesAreFiledByPackageAndTypeName) {
    ScriptManager& manager = ScriptManager::Get();
    auto* first = new qel::NativeScriptType("game", "door");
    first->AddRef();
    auto* second = new qel::NativeScriptType("game", "door");
    auto* other = new qel::NativeScriptType("game", "apple");
    manager.RegisterNativeType(first);
    manager.RegisterNativeType(other);
    EXPECT_EQ(first->GetRefCount(), 2u);
    manager.RegisterNativeType(second);
    EXPECT_EQ(first->GetRefCount(), 1u) << "the first registration is released";
    EXPECT_EQ(manager.FindNativeType("game", "door"), second);
    EXPECT_EQ(manager.FindNativeType("game", "apple"), other);
    EXPECT_EQ(manager.FindNativeType("game", "zebra"), nullptr);
    EXPECT_EQ(manager.FindNativeType("core", "door"), nullptr);
    EXPECT_EQ(manager.FindNativeType(nullptr, "door"), nullptr);
    EXPECT_EQ(manager.FindNativeType("game", nullptr), nullptr);
    first->Release();
}

// Packages are kept in the order of their names' text and found by bisection; each is made by the first
// type that names it.
TEST_F(ScriptManagerTest, PackagesAreMadeByTheirFirstTypeAndFoundByName) {
    scriptimage::LoadedScripts scripts("type A section=1 package=Zoo\n"
                                       "type B section=2 package=Apple\n"
                                       "type C section=3 package=Mango\n"
                                       "type D section=4 package=Apple\n");
    ASSERT_TRUE(scripts.Register({"A", "B", "C", "D"}));
    ScriptManager& manager = ScriptManager::Get();
    EXPECT_EQ(manager.GetPackageCount(), 3u);
    for (const char* name : {"Apple", "Mango", "Zoo"}) {
        const qel::Package* package = manager.FindPackage(qel::Symbol::FromName(name));
        ASSERT_NE(package, nullptr) << name;
        EXPECT_STREQ(package->GetSymbol().GetName(), name);
    }
    EXPECT_EQ(manager.FindPackage(qel::Symbol::FromName("Apple"))->GetTypes().size(), 2u);
    EXPECT_EQ(manager.FindPackage(qel::Symbol::FromName("Banana")), nullptr);
    EXPECT_EQ(manager.FindType(qel::Symbol::FromName("Apple"), qel::Symbol::FromName("D")), scripts["D"]);
}

} // namespace
