#include "engine/script/GarbageCollector.h"

#include "engine/core/thread/Clock.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <random>
#include <set>
#include <vector>

namespace {

uint32_t s_gcTestDeleted = 0;
uint32_t s_gcTestUnreachable = 0;
std::set<const void*> s_gcTestAlive;

// A collected object that references others and counts its notifications and deletion.
class GcTestNode : public qel::GCObject {
public:
    GcTestNode() {
        qel::GetGarbageCollector().SetTraceFlag(this, true);
        qel::GetGarbageCollector().SetNotifyFlag(this, true);
        s_gcTestAlive.insert(this);
    }
    ~GcTestNode() override {
        ++s_gcTestDeleted;
        s_gcTestAlive.erase(this);
    }
    void Trace() override {
        for (qel::GCObject* reference : references) {
            qel::GetGarbageCollector().MarkGrey(reference);
        }
    }
    void OnUnreachable() override { ++s_gcTestUnreachable; }

    std::vector<qel::GCObject*> references;
};

class GarbageCollectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(gc.GetPhase(), qel::GarbageCollector::Phase_Idle);
        ASSERT_EQ(gc.LiveCount(), 0u);
        s_gcTestDeleted = 0;
        s_gcTestUnreachable = 0;
    }
    void TearDown() override {
        for (GcTestNode* root : m_roots) {
            gc.RemoveRoot(root);
        }
        gc.FullCollect();
        EXPECT_EQ(gc.LiveCount(), 0u);
    }
    GcTestNode* Root() {
        GcTestNode* node = new GcTestNode;
        gc.AddRoot(node);
        m_roots.push_back(node);
        return node;
    }
    // Steps a started cycle to its end in small budgets; answers the number of steps.
    uint32_t StepToIdle(uint32_t budget) {
        uint32_t steps = 0;
        while (gc.GetPhase() != qel::GarbageCollector::Phase_Idle && steps < 100000) {
            gc.Step(budget);
            ++steps;
        }
        return steps;
    }

    qel::GarbageCollector::Impl& gc = qel::GarbageCollector::Impl::Get();
    std::vector<GcTestNode*> m_roots;
};

// Roots and what they reference survive; the rest hears OnUnreachable and is deleted; marks are cleared.
TEST_F(GarbageCollectorTest, FullCollectKeepsWhatTheRootsReach) {
    GcTestNode* root = Root();
    GcTestNode* child = new GcTestNode;
    GcTestNode* grandchild = new GcTestNode;
    root->references.push_back(child);
    child->references.push_back(grandchild);
    new GcTestNode; // garbage
    new GcTestNode; // garbage
    EXPECT_EQ(gc.LiveCount(), 5u);
    gc.FullCollect();
    EXPECT_EQ(gc.LiveCount(), 3u);
    EXPECT_EQ(s_gcTestUnreachable, 2u);
    EXPECT_EQ(s_gcTestDeleted, 2u);
    EXPECT_FALSE(grandchild->IsMarked());
    EXPECT_EQ(gc.GetPhase(), qel::GarbageCollector::Phase_Idle);

    child->references.clear();
    gc.CollectUntilStable();
    EXPECT_EQ(gc.LiveCount(), 2u);
}

// An incremental cycle: objects made while marking with mark-now survive it; an object made during the
// sweep behind the cursor survives until the next cycle decides; the write barrier keeps a reference
// stored while marking.
TEST_F(GarbageCollectorTest, ObjectsMadeDuringACycleFollowTheColourRules) {
    GcTestNode* root = Root();
    gc.StartCycle();
    gc.Step(1); // the root is traced
    ASSERT_EQ(gc.GetPhase(), qel::GarbageCollector::Phase_Marking);
    GcTestNode* bornMarked = new GcTestNode; // mark-now
    EXPECT_TRUE(bornMarked->IsMarked());
    GcTestNode* stored = new GcTestNode;
    // Stored into the root after the root was traced: only the barrier keeps it.
    root->references.push_back(stored);
    gc.WriteBarrier(stored);
    StepToIdle(1);
    EXPECT_EQ(s_gcTestDeleted, 0u);
    EXPECT_EQ(gc.LiveCount(), 3u);

    // Next cycle: the unreferenced one goes; one made during the sweep behind the cursor stays for now.
    gc.StartCycle();
    while (gc.GetPhase() != qel::GarbageCollector::Phase_Sweeping) {
        gc.Step(1);
    }
    gc.Step(3);
    GcTestNode* lateBorn = new GcTestNode;
    // The sweep has passed entries 1 to 3 and freed entry 2, the lowest free one.
    EXPECT_EQ(lateBorn->GetIndex(), 2u);
    EXPECT_FALSE(lateBorn->IsMarked());
    StepToIdle(1);
    EXPECT_EQ(s_gcTestDeleted, 1u) << "only the object nothing references";
    EXPECT_EQ(gc.LiveCount(), 3u);
    gc.FullCollect();
    EXPECT_EQ(gc.LiveCount(), 2u);
}

// Dropping the last root during a cycle starts another right after the sweep; FullCollect during a
// half-done cycle completes it and runs one more.
TEST_F(GarbageCollectorTest, RootRemovalRestartsAndFullCollectFinishesARunningCycle) {
    GcTestNode* dropped = new GcTestNode;
    gc.AddRoot(dropped);
    gc.StartCycle();
    gc.Step(1);
    gc.RemoveRoot(dropped);
    while (gc.GetPhase() != qel::GarbageCollector::Phase_Sweeping) {
        gc.Step(1);
    }
    while (gc.GetPhase() == qel::GarbageCollector::Phase_Sweeping) {
        gc.Step(1);
    }
    EXPECT_EQ(s_gcTestDeleted, 0u) << "marked in the running cycle";
    EXPECT_EQ(gc.GetPhase(), qel::GarbageCollector::Phase_Marking) << "the restart";
    StepToIdle(1000000);
    EXPECT_EQ(s_gcTestDeleted, 1u);

    GcTestNode* kept = Root();
    new GcTestNode;
    gc.StartCycle();
    gc.Step(1);
    gc.FullCollect();
    EXPECT_EQ(gc.GetPhase(), qel::GarbageCollector::Phase_Idle);
    EXPECT_EQ(gc.LiveCount(), 1u);
    EXPECT_FALSE(kept->IsMarked());
}

// More grey objects than the stack holds: the overflow rescans from the roots and nothing reachable is
// lost; the table grows past its first size.
TEST_F(GarbageCollectorTest, GreyStackOverflowLosesNothingAndTheTableGrows) {
    GcTestNode* root = Root();
    const uint32_t count = qel::GarbageCollector::GreyStackSize + 1;
    for (uint32_t i = 0; i < count; ++i) {
        root->references.push_back(new GcTestNode);
    }
    gc.StartCycle();
    gc.Step(1);
    EXPECT_TRUE(gc.IsOverflowSet());
    StepToIdle(100);
    EXPECT_EQ(s_gcTestDeleted, 0u);
    EXPECT_EQ(gc.LiveCount(), count + 1);

    for (uint32_t i = 0; i < qel::GarbageCollector::InitialEntries; ++i) {
        root->references.push_back(new GcTestNode);
    }
    EXPECT_EQ(gc.GetTableSize(), qel::GarbageCollector::InitialEntries + qel::GarbageCollector::GrowEntries);
    root->references.clear();
    gc.FullCollect();
    EXPECT_EQ(gc.LiveCount(), 1u);
}

// A weak handle: deleting its object leaves the entry dead and in use, resolving to null, until it is
// unpinned and swept.
TEST_F(GarbageCollectorTest, WeakHandlesOutliveTheirObject) {
    GcTestNode* node = new GcTestNode;
    const uint32_t handle = node->GetIndex();
    gc.Pin(handle);
    EXPECT_EQ(gc.ResolveWeak(handle), node);
    gc.Delete(node);
    EXPECT_EQ(s_gcTestUnreachable, 1u);
    EXPECT_EQ(s_gcTestDeleted, 1u);
    EXPECT_TRUE(gc.IsEntryInUse(handle));
    EXPECT_TRUE(gc.IsEntryDead(handle));
    EXPECT_EQ(gc.ResolveWeak(handle), nullptr);
    gc.FullCollect();
    EXPECT_TRUE(gc.IsEntryInUse(handle)) << "still pinned";
    gc.Unpin(handle);
    gc.FullCollect();
    EXPECT_FALSE(gc.IsEntryInUse(handle));

    // An unreachable pinned object is deleted by the sweep; its entry waits for the unpin.
    GcTestNode* weak = new GcTestNode;
    const uint32_t weakHandle = weak->GetIndex();
    gc.Pin(weakHandle);
    gc.FullCollect();
    EXPECT_EQ(gc.ResolveWeak(weakHandle), nullptr);
    EXPECT_TRUE(gc.IsEntryInUse(weakHandle));
    gc.Unpin(weakHandle);
    gc.FullCollect();
    EXPECT_FALSE(gc.IsEntryInUse(weakHandle));
}

// Freed entries join runs in index order, merging with their neighbours, and are handed out again lowest
// first; an object the marking found unreachable hears OnUnreachable once even when deleted before the sweep.
TEST_F(GarbageCollectorTest, FreedEntriesMergeIntoRunsAndAreReusedLowestFirst) {
    std::vector<GcTestNode*> nodes;
    for (int i = 0; i < 6; ++i) {
        nodes.push_back(Root());
    }
    const uint32_t first = nodes[1]->GetIndex();
    ASSERT_EQ(nodes[3]->GetIndex(), first + 2);
    for (int i : {1, 3, 2}) {
        gc.RemoveRoot(nodes[i]);
        gc.Delete(nodes[i]);
        EXPECT_TRUE(gc.IsFreeListConsistent()) << i;
    }
    m_roots = {nodes[0], nodes[4], nodes[5]};
    EXPECT_LE(gc.GetFreeHead(), first);
    std::vector<uint32_t> reused;
    for (int i = 0; i < 3; ++i) {
        reused.push_back(Root()->GetIndex());
        EXPECT_TRUE(gc.IsFreeListConsistent());
    }
    EXPECT_EQ(reused, (std::vector<uint32_t>{first, first + 1, first + 2}));

    s_gcTestUnreachable = 0;
    s_gcTestDeleted = 0;
    GcTestNode* garbage = new GcTestNode;
    gc.StartCycle();
    while (gc.GetPhase() != qel::GarbageCollector::Phase_Sweeping) {
        gc.Step(1);
    }
    EXPECT_TRUE(gc.IsEntryDead(garbage->GetIndex()));
    EXPECT_EQ(s_gcTestUnreachable, 1u);
    gc.Delete(garbage);
    EXPECT_EQ(s_gcTestUnreachable, 1u) << "notified once";
    StepToIdle(1);
    EXPECT_EQ(s_gcTestDeleted, 1u);
    EXPECT_TRUE(gc.IsFreeListConsistent());
}

// Registrations, explicit deletions, weak handles and root changes interleaved with small steps of many
// cycles: the free list stays ordered with correct run ends (also around the sweep's hint), and nothing
// reachable from a root is ever deleted.
TEST_F(GarbageCollectorTest, InterleavedChurnKeepsTheFreeListAndTheReachableObjects) {
    std::mt19937 random(4242);
    std::vector<GcTestNode*> roots;
    for (int i = 0; i < 8; ++i) {
        roots.push_back(Root());
    }
    std::vector<uint32_t> handles;
    for (int op = 0; op < 6000; ++op) {
        const uint32_t choice = random() % 10;
        if (choice < 4) {
            auto* node = new GcTestNode;
            if (random() % 2 == 0) {
                GcTestNode* owner = roots[random() % roots.size()];
                owner->references.push_back(node);
                gc.WriteBarrier(node);
            }
            if (random() % 8 == 0) {
                gc.Pin(node->GetIndex());
                handles.push_back(node->GetIndex());
            }
        } else if (choice == 4) {
            // An unreferenced object (if any) deleted explicitly.
            for (const void* alive : s_gcTestAlive) {
                auto* node = static_cast<GcTestNode*>(const_cast<void*>(alive));
                bool referenced = false;
                for (GcTestNode* root : roots) {
                    referenced |= root == node || std::find(root->references.begin(), root->references.end(),
                                                            node) != root->references.end();
                }
                if (!referenced && random() % 4 == 0) {
                    gc.Delete(node);
                    break;
                }
            }
        } else if (choice == 5 && !handles.empty()) {
            gc.Unpin(handles.back());
            handles.pop_back();
        } else if (choice == 6) {
            GcTestNode* owner = roots[random() % roots.size()];
            if (!owner->references.empty()) {
                owner->references.erase(owner->references.begin());
            }
        } else {
            gc.StartCycle();
            gc.Step(1 + random() % 40);
        }
        if (op % 16 == 0) {
            ASSERT_TRUE(gc.IsFreeListConsistent()) << "operation " << op;
        }
        for (GcTestNode* root : roots) {
            for (qel::GCObject* reference : root->references) {
                ASSERT_EQ(s_gcTestAlive.count(reference), 1u) << "a reachable object was deleted, operation " << op;
            }
        }
    }
    for (uint32_t handle : handles) {
        gc.Unpin(handle);
    }
    for (GcTestNode* root : roots) {
        root->references.clear();
    }
    gc.FullCollect();
    EXPECT_TRUE(gc.IsFreeListConsistent());
    EXPECT_EQ(gc.LiveCount(), roots.size());
}

uint64_t GcTestStoppedCounter() {
    return 5;
}

// The time-stamp calibration: a stopped counter ends it with the fallback of 500 ticks per microsecond
// instead of waiting for ever; the system counter gives a measured value in steps of 100.
TEST_F(GarbageCollectorTest, CalibrationFallsBackWhenTheCounterStands) {
    qel::SetClockCounter(&GcTestStoppedCounter, 1000000);
    gc.Calibrate();
    EXPECT_EQ(gc.GetTscPer100Microseconds(), 50000);
    qel::SetClockCounter(nullptr, 0);
    gc.Calibrate();
    EXPECT_GT(gc.GetTscPer100Microseconds(), 0);
    EXPECT_EQ(gc.GetTscPer100Microseconds() % 100, 0);
}

} // namespace
