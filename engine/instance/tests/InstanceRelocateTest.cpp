#include "engine/instance/GameNotifier.h"
#include "engine/instance/HierarchyComponent.h"
#include "engine/instance/Instance.h"
#include "engine/instance/InstanceArray.h"
#include "engine/instance/TransformComponent.h"
#include "engine/object/ObjectZone.h"

#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using qel::Vector3;

void ExpectAt(const Vector3& v, float x, float y, float z, const std::string& what) {
    EXPECT_FLOAT_EQ(v.x, x) << what;
    EXPECT_FLOAT_EQ(v.y, y) << what;
    EXPECT_FLOAT_EQ(v.z, z) << what;
}

// Every call a relocation makes to the game notifier and the move hooks, in order.
std::vector<std::string> g_calls;

struct RecordingNotifier : qel::IGameNotifier {
    void OnInstanceRelocated(Instance* instance, const Vector3& offset) override {
        g_calls.push_back("notified " + std::to_string(instance->GetUniqueID()) + " " + std::to_string(int(offset.x)));
    }
};

class InstanceRelocateTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstanceArray::Get().Setup("InstanceArray");
        g_calls.clear();
        Instance::MoveHooks hooks;
        hooks.shiftAttachmentNode = [](Instance* i, const Vector3&) { g_calls.push_back("node " + Id(i)); };
        hooks.relocateNetwork = [](Instance* i) { g_calls.push_back("network " + Id(i)); };
        hooks.refreshMeshComponents = [](Instance* i) { g_calls.push_back("meshes " + Id(i)); };
        hooks.reregisterPhysics = [](Instance* i) { g_calls.push_back("physics " + Id(i)); };
        hooks.shiftLights = [](Instance* i, const Vector3& o) {
            g_calls.push_back("lights " + Id(i) + " " + std::to_string(int(o.x)));
        };
        hooks.markTriggerMoved = [](Instance* i) { g_calls.push_back("trigger " + Id(i)); };
        hooks.moveDrawables = [](Instance* i, const Vector3&) { g_calls.push_back("drawables " + Id(i)); };
        Instance::SetMoveHooks(hooks);
        qel::SetGameNotifier(&notifier);
    }
    void TearDown() override {
        Instance::ApplyDeferredMoves();
        qel::SetGameNotifier(nullptr);
        Instance::SetMoveHooks({});
        for (Instance* it = table.First(); it != nullptr; it = table.Next(it)) {
            qel::TransformComponent::Remove(uint32_t(it->GetHandle()));
            qel::HierarchyComponent::Remove(uint32_t(it->GetHandle()));
            it->SetObjectZone(nullptr);
        }
        table.Clear();
    }
    static std::string Id(const Instance* instance) { return std::to_string(instance->GetUniqueID()); }
    Instance* Make(uint64_t uniqueId, const Vector3& position, bool objectData = true) {
        Instance* instance = table.Alloc();
        EXPECT_NE(instance, nullptr);
        qel::HierarchyComponent::Create(instance->GetHandle());
        instance->SetLifecycleState(Instance::LIFECYCLE_LIVE);
        instance->m_uniqueID = uniqueId;
        instance->m_position = position;
        instance->m_prevPosition = position;
        if (objectData) {
            instance->SetObjectZone(&zone);
        }
        return instance;
    }
    InstanceArray& table = InstanceArray::Get();
    qel::ObjectZone zone{nullptr};
    RecordingNotifier notifier;
};

TEST_F(InstanceRelocateTest, MoveByKeepsHistoryOnlyWhenAskedAndMarksOnlyRealMoves) {
    struct Case {
        const char* name;
        Vector3 offset;
        bool movePrevious;
        bool teleport;
        float prevX;
        bool marked;
    };
    const Case cases[] = {
        {"plain move", {10, 0, 0, 0}, false, false, 1, true},
        {"with history", {10, 0, 0, 0}, true, false, 11, true},
        {"teleport", {10, 0, 0, 0}, false, true, 1, false},
        {"teleport with history", {10, 0, 0, 0}, true, true, 11, false},
        {"no move", {0, 0, 0, 0}, true, false, 1, false},
    };
    for (const Case& c : cases) {
        Instance* instance = Make(1, {1, 2, 3, 0});
        Instance::MoveBy(instance, c.offset, c.movePrevious, c.teleport);
        ExpectAt(instance->m_position, 1 + c.offset.x, 2, 3, c.name);
        EXPECT_FLOAT_EQ(instance->m_prevPosition.x, c.prevX) << c.name;
        EXPECT_EQ((instance->m_flags & Instance::IF_MOVED) != 0, c.marked) << c.name;
        qel::HierarchyComponent::Remove(uint32_t(instance->GetHandle()));
        table.Free(instance);
    }
}

TEST_F(InstanceRelocateTest, MoveByCarriesAttachedChildrenAndTheDrawablesOfLiveInstances) {
    Instance* parent = Make(1, {0, 0, 0, 0});
    Instance* child = Make(2, {5, 0, 0, 0});
    child->m_hierarchy->AttachTo(parent, 0, 0, 0, 0);
    ASSERT_EQ(parent->m_hierarchy->GetFirstChildInstance(), child);
    Instance::MoveBy(parent, {0, 100, 0, 0}, true, true);
    ExpectAt(child->m_position, 5, 100, 0, "child");
    ExpectAt(child->m_prevPosition, 5, 100, 0, "child history");
    EXPECT_EQ(g_calls, (std::vector<std::string>{"drawables 2", "drawables 1"}));
}

TEST_F(InstanceRelocateTest, LockedInstancesAreMovedLaterInOrderAndStaleOnesAreSkipped) {
    Instance* a = Make(1, {0, 0, 0, 0});
    Instance* b = Make(2, {0, 0, 0, 0});
    a->LockMoves();
    b->LockMoves();
    Instance::MoveBy(a, {1, 0, 0, 0}, false, false);
    Instance::MoveBy(b, {7, 0, 0, 0}, true, false);
    Instance::MoveBy(a, {2, 0, 0, 0}, false, false);
    EXPECT_EQ(Instance::GetDeferredMoveCount(), 3u);
    ExpectAt(a->m_position, 0, 0, 0, "locked: not moved yet");

    // b is gone before the moves are applied; a is still locked for its owner: its moves wait a frame more.
    qel::HierarchyComponent::Remove(uint32_t(b->GetHandle()));
    table.Free(b);
    Instance::ApplyDeferredMoves();
    EXPECT_EQ(Instance::GetDeferredMoveCount(), 2u);
    a->UnlockMoves();
    Instance::ApplyDeferredMoves();
    EXPECT_EQ(Instance::GetDeferredMoveCount(), 0u);
    ExpectAt(a->m_position, 3, 0, 0, "both moves");
}

TEST_F(InstanceRelocateTest, DeferredMovesMayBeAppendedFromManyThreads) {
    Instance* a = Make(1, {0, 0, 0, 0});
    a->LockMoves();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([a] {
            for (int i = 0; i < 250; ++i) {
                Instance::MoveBy(a, {1, 0, 0, 0}, false, true);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    a->UnlockMoves();
    EXPECT_EQ(Instance::GetDeferredMoveCount(), 1000u);
    Instance::ApplyDeferredMoves();
    ExpectAt(a->m_position, 1000, 0, 0, "every move applied");
}

TEST_F(InstanceRelocateTest, RelocateMovesInstancesWithObjectDataWithTheirHistoryAndTellsEveryone) {
    Instance* placed = Make(7, {1, 1, 1, 0});
    Instance* bare = Make(8, {1, 1, 1, 0}, false);
    Instance::Relocate(bare, {50, 0, 0, 0});
    ExpectAt(bare->m_position, 1, 1, 1, "no object data: not relocated");
    EXPECT_TRUE(g_calls.empty());

    Instance::Relocate(placed, {50, 0, 0, 0});
    ExpectAt(placed->m_position, 51, 1, 1, "position");
    ExpectAt(placed->m_prevPosition, 51, 1, 1, "no motion from a relocation");
    EXPECT_EQ(placed->m_flags & Instance::IF_MOVED, 0u);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"drawables 7", "notified 7 50", "node 7", "network 7"}));
}

TEST_F(InstanceRelocateTest, RelocateDependentsRefreshesTheInstanceThenItsLiveSpawnsDepthFirst) {
    Instance* level = Make(1, {0, 0, 0, 0});
    Instance* first = Make(2, {0, 0, 0, 0});
    Instance* second = Make(3, {0, 0, 0, 0});
    Instance* grandChild = Make(4, {0, 0, 0, 0});
    Instance* dying = Make(5, {0, 0, 0, 0});
    dying->SetLifecycleState(Instance::LIFECYCLE_DESTROYING);
    level->m_spawned.PushBack(first->GetHandle());
    level->m_spawned.PushBack(dying->GetHandle());
    level->m_spawned.PushBack(0xDEAD00000001ull); // stale
    level->m_spawned.PushBack(second->GetHandle());
    first->m_spawned.PushBack(grandChild->GetHandle());
    grandChild->m_spawned.PushBack(level->GetHandle()); // a damaged list that loops back

    Instance::RelocateDependents(level, {9, 0, 0, 0});
    std::vector<std::string> expected;
    for (const char* id : {"1", "2", "4", "3"}) {
        for (const char* what : {"meshes ", "physics ", "lights ", "trigger "}) {
            expected.push_back(std::string(what) + id + (std::string(what) == "lights " ? " 9" : ""));
        }
    }
    EXPECT_EQ(g_calls, expected);
    ExpectAt(level->m_position, 0, 0, 0, "the instance itself does not move");
}

} // namespace
