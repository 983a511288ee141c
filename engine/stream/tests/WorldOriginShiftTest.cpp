#include "engine/core/net/NetBitStream.h"
#include "engine/instance/GameNotifier.h"
#include "engine/instance/InstancePositionTable.h"
#include "engine/instance/WorldRelocationRecord.h"
#include "engine/scene/Scene.h"
#include "engine/stream/PositionList.h"
#include "engine/stream/StreamRelocation.h"
#include "engine/stream/WorldOriginShift.h"
#include "engine/stream/WorldScene.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qel {
namespace {

std::vector<std::string>* g_order = nullptr;
bool g_session = false;
bool g_host = false;
std::vector<std::vector<uint8_t>>* g_sent = nullptr;

#define SHIFT_RECORDER(name) [](const Vector3&) { g_order->push_back(name); }

// Every step replaced by a recorder of its name.
WorldOriginShiftSteps RecordingSteps() {
    WorldOriginShiftSteps s;
    s.waitWorldJobChain = [] { g_order->push_back("jobChain"); };
    s.shiftScene = SHIFT_RECORDER("scene");
    s.shiftNavigation = SHIFT_RECORDER("navigation");
    s.notifyWorldAboutToShift = SHIFT_RECORDER("notify");
    s.shiftLights = SHIFT_RECORDER("lights");
    s.shiftStreamUnits = [](const Vector3&) {
        g_order->push_back(IsWorldOriginShifted() ? "units (flag set)" : "units (flag not set)");
    };
    s.shiftPlacements = SHIFT_RECORDER("placements");
    s.shiftCloth = SHIFT_RECORDER("cloth");
    s.shiftMultibodyProxies = SHIFT_RECORDER("multibodyProxies");
    s.shiftEffects = SHIFT_RECORDER("effects");
    s.shiftDynamicLights = SHIFT_RECORDER("dynamicLights");
    s.shiftActionGraphs = SHIFT_RECORDER("actionGraphs");
    s.shiftCameras = SHIFT_RECORDER("cameras");
    s.shiftGameRender = SHIFT_RECORDER("gameRender");
    s.notifyWorldShifted = SHIFT_RECORDER("notifyShifted");
    s.createCheckpointSet = [] { g_order->push_back("checkpointSet"); };
    s.shiftTriggers = SHIFT_RECORDER("triggers");
    s.shiftInstancePositions = SHIFT_RECORDER("instancePositions");
    s.shiftMultibodyWorld = SHIFT_RECORDER("multibodyWorld");
    s.shiftPositionList = SHIFT_RECORDER("positionList");
    s.shiftMarkup = SHIFT_RECORDER("markup");
    s.shiftCollisionWorld = SHIFT_RECORDER("collisionWorld");
    s.shiftGameplayComponents = SHIFT_RECORDER("gameplayComponents");
    s.shiftObjectZones = SHIFT_RECORDER("objectZones");
    s.shiftAnimationComponents = SHIFT_RECORDER("animationComponents");
    s.shiftObjectZoneRecords = SHIFT_RECORDER("objectZoneRecords");
    s.refreshSessionUnitOffset = [] { g_order->push_back("sessionUnitOffset"); };
    return s;
}

RelocationServices SessionServices() {
    RelocationServices s;
    s.isSessionRunning = [] { return g_session; };
    s.isSessionHost = [] { return g_host; };
    s.sendRelocateWorld = [](const NetBitStream& p) { g_sent->push_back(p.GetData()); };
    return s;
}

class WorldOriginShiftTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_order = &order;
        g_sent = &sent;
        g_session = false;
        g_host = false;
        SetRelocationServices(SessionServices());
        PumpStreaming(); // no flag left from elsewhere
    }
    void TearDown() override {
        SetWorldOriginShiftSteps(DefaultWorldOriginShiftSteps());
        SetRelocationServices({});
        PumpStreaming();
        g_order = nullptr;
        g_sent = nullptr;
    }
    std::vector<std::string> order;
    std::vector<std::vector<uint8_t>> sent;
};

const std::vector<std::string> kFullOrder = {
    "jobChain", "scene", "navigation", "notify", "lights", "units (flag set)", "placements", "cloth",
    "multibodyProxies", "effects", "dynamicLights", "actionGraphs", "cameras", "gameRender", "notifyShifted",
    "checkpointSet", "triggers", "instancePositions", "multibodyWorld", "positionList", "markup",
    "collisionWorld", "gameplayComponents", "objectZones", "animationComponents", "objectZoneRecords"};

std::vector<std::string> Without(std::vector<std::string> list, const std::vector<std::string>& dropped) {
    for (const std::string& name : dropped) {
        std::erase(list, name);
    }
    return list;
}

TEST_F(WorldOriginShiftTest, TheSystemsAreShiftedInTheirFixedOrderAndTinyDeltasSkipTheCoarseOnes) {
    SetWorldOriginShiftSteps(RecordingSteps());
    const std::vector<std::string> sceneObjects = {"cloth", "multibodyProxies", "effects", "dynamicLights",
                                                   "actionGraphs", "cameras", "gameRender", "notifyShifted"};
    std::vector<std::string> skippedWhenTiny = sceneObjects;
    skippedWhenTiny.push_back("navigation");
    skippedWhenTiny.push_back("multibodyWorld");
    std::vector<std::string> withSession = kFullOrder;
    withSession.push_back("sessionUnitOffset");
    struct Case {
        const char* name;
        Vector3 delta;
        bool session;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {"ordinary", {100, 0, -20, 0}, false, kFullOrder},
        {"in a session", {0, 0, 5000, 0}, true, withSession},
        {"1e-6 along x", {1e-6f, 0, 0, 0}, false, Without(kFullOrder, skippedWhenTiny)},
        {"2^-16 is not below 2^-16", {0, 1.0f / 65536.0f, 0, 0}, false, kFullOrder},
        {"just below 2^-16", {0, -0.99f / 65536.0f, 0.99f / 65536.0f, 0}, false, Without(kFullOrder, skippedWhenTiny)},
        {"zero", {0, 0, 0, 0}, true, {}},
        {"negative zero", {-0.0f, 0, -0.0f, 0}, false, {}},
    };
    for (const Case& c : cases) {
        order.clear();
        g_session = c.session;
        ShiftWorldOrigin(c.delta);
        EXPECT_EQ(order, c.order) << c.name;
        EXPECT_EQ(PumpStreaming(), !c.order.empty()) << c.name << ": the pump reports the shift";
        EXPECT_FALSE(PumpStreaming()) << c.name << ": once";
    }

    order.clear();
    ShiftSceneObjects({50, 0, 0, 0});
    EXPECT_EQ(order, sceneObjects);
}

struct ShiftNotifier : IGameNotifier {
    void OnWorldAboutToRelocate(const Vector3& offset) override { calls.push_back("about " + std::to_string(offset.x)); }
    void OnWorldRelocated(const Vector3& offset) override { calls.push_back("done " + std::to_string(offset.x)); }
    std::vector<std::string> calls;
};

TEST_F(WorldOriginShiftTest, TheEnginesOwnStoresMoveByTheDeltaAndAZeroDeltaChangesNothing) {
    InstancePositionTable& table = InstancePositionTable::Get();
    table.Clear();
    table.Add({1, 2, 3, 0});
    table.Add({-5, 0, 0, 0});
    RegisteredPosition a{10, 20, 30};
    RegisteredPosition b{0, 0, 0};
    PositionList::Get().Add(&a);
    PositionList::Get().Add(&b);
    PositionList::Get().Remove(&b);
    DPCheckpointSet::Reset();
    ShiftNotifier notifier;
    SetGameNotifier(&notifier);
    InitWorldScene();
    Matrix placed = Matrix::Identity();
    placed[3] = Vector3{5, 0, 0, 1};
    CellGroup* group = GetWorldScene()->CreateCellGroup(nullptr, 0, nullptr, 0, "shifted", 9, placed);
    ASSERT_NE(group, nullptr);
    const uint32_t flushes = GetWorldScene()->GetPendingWorkFlushCount();

    ShiftWorldOrigin({0, 0, 0, 0});
    EXPECT_FALSE(IsWorldOriginShifted());
    EXPECT_EQ(GetWorldScene()->GetPendingWorkFlushCount(), flushes);
    EXPECT_FALSE(DPCheckpointSet::Exists());
    EXPECT_TRUE(notifier.calls.empty());
    EXPECT_FLOAT_EQ(table.GetPosition(0).x, 1.0f);

    ShiftWorldOrigin({100, 0, -1, 0});
    EXPECT_TRUE(IsWorldOriginShifted());
    EXPECT_TRUE(DPCheckpointSet::Exists());
    EXPECT_EQ(notifier.calls, (std::vector<std::string>{"about 100.000000", "done 100.000000"}));
    EXPECT_FLOAT_EQ(table.GetPosition(0).x, 101.0f);
    EXPECT_FLOAT_EQ(table.GetPosition(0).z, 2.0f);
    EXPECT_FLOAT_EQ(table.GetPosition(1).x, 95.0f);
    EXPECT_FLOAT_EQ(a.x, 110.0f);
    EXPECT_FLOAT_EQ(a.z, 29.0f);
    EXPECT_FLOAT_EQ(b.x, 0.0f) << "removed from the list";
    // The scene is flushed, then its cell groups move.
    EXPECT_GT(GetWorldScene()->GetPendingWorkFlushCount(), flushes);
    EXPECT_FLOAT_EQ(group->GetTransform()[3].x, 105.0f);
    EXPECT_FLOAT_EQ(group->GetTransform()[3].z, -1.0f);

    // A tiny delta still reaches the stores that take every shift, but not the second notification.
    notifier.calls.clear();
    ShiftWorldOrigin({1e-6f, 0, 0, 0});
    EXPECT_EQ(notifier.calls, (std::vector<std::string>{"about 0.000001"}));
    EXPECT_FLOAT_EQ(a.x, 110.000001f);
    EXPECT_FLOAT_EQ(group->GetTransform()[3].x, 105.000001f);
    ShutdownWorldScene();

    PositionList::Get().Remove(&a);
    table.Clear();
    SetGameNotifier(nullptr);
}

TEST_F(WorldOriginShiftTest, OnlyTheHostOfARunningSessionSendsTheShift) {
    SetWorldOriginShiftSteps(RecordingSteps());
    struct Case {
        const char* name;
        bool session;
        bool host;
        Vector3 delta;
        bool sends;
    };
    const Case cases[] = {
        {"host", true, true, {-300, 20, 1, 0}, true},
        {"no session", false, false, {-300, 20, 1, 0}, false},
        {"client", true, false, {-300, 20, 1, 0}, false},
    };
    for (const Case& c : cases) {
        sent.clear();
        order.clear();
        g_session = c.session;
        g_host = c.host;
        ShiftWorldOriginReplicated(c.delta);
        EXPECT_FALSE(order.empty()) << c.name << ": applied here in every case";
        ASSERT_EQ(sent.size(), c.sends ? 1u : 0u) << c.name;
        if (c.sends) {
            NetBitStream stream(sent[0].data(), uint32_t(sent[0].size() * 8));
            Vector3 out;
            ASSERT_TRUE(ReadRelocateWorld(stream, &out));
            EXPECT_EQ(out, c.delta) << c.name;
        }
    }
}

} // namespace
} // namespace qel
