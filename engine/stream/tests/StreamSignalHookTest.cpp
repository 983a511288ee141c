#include "engine/instance/Instance.h"
#include "engine/instance/InstanceArray.h"
#include "engine/instance/InstanceRemovalQueue.h"
#include "engine/stream/StreamSignalTable.h"
#include "engine/stream/tests/StreamSignalTestSupport.h"

#include <cstdio>
#include <gtest/gtest.h>

namespace qel {
namespace {

using streamtest::SignalAt;
using streamtest::SignalUnitWorld;

void ExpectVector(const Vector3& v, float x, float y, float z, const char* what) {
    EXPECT_FLOAT_EQ(v.x, x) << what;
    EXPECT_FLOAT_EQ(v.y, y) << what;
    EXPECT_FLOAT_EQ(v.z, z) << what;
}

// Alpha's signal 11 at (1000, 0, 0) joins beta's signal 21 at (0, -500, 0); alpha's second signal 12 at
// (3000, 0, 0) joins beta's 22 at (0, 0, 0), a pair whose offset differs from the first.
void DescribeJoinedPair(std::vector<ashdata::UnitZoneBuilder>& units) {
    const uint16_t alpha = SignalUnitWorld::Id(0), beta = SignalUnitWorld::Id(1);
    units.emplace_back(alpha, "unit_alpha");
    units.back().AddSignal(SignalAt(11, 1000, 0, 0, beta, "unit_beta", 21));
    units.back().AddSignal(SignalAt(12, 3000, 0, 0, beta, "unit_beta", 22));
    units.emplace_back(beta, "unit_beta");
    units.back().AddSignal(SignalAt(21, 0, -500, 0, alpha, "unit_alpha", 11));
    units.back().AddSignal(SignalAt(22, 0, 0, 0, alpha, "unit_alpha", 12));
}

TEST(StreamSignalHookTest, AUnitHookedToItsPartnerMovesOnceOntoTheFirstJoinedSignal) {
    SignalUnitWorld world(&DescribeJoinedPair);
    StreamUnit* alpha = world.Load("unit_alpha");
    StreamUnit* beta = world.Load("unit_beta");
    ASSERT_NE(alpha, nullptr);
    ASSERT_NE(beta, nullptr);
    SetMainUnit(int32_t(alpha->GetUnitID()), alpha->GetName());

    // The main unit itself never hooks up.
    StreamUnit::HookSignals(alpha, nullptr);
    ExpectVector(StreamUnit::GetOffset(alpha), 0, 0, 0, "main unit");

    StreamUnit::HookSignals(beta, nullptr); // no focus: hooked to the main unit
    ExpectVector(StreamUnit::GetOffset(beta), 1000, 500, 0, "moved by the first pair only");
    Vector3 toMain;
    StreamUnit::OffsetToMain(&toMain, beta, alpha);
    ExpectVector(toMain, 0, 0, 0, "already on the main unit");
    EXPECT_EQ(world.World().Recorder().Dialogs().size(), 0u);
}

// The level load of alpha brings beta in behind its signals; beta's finished load hooks it up to alpha.
TEST(StreamSignalHookTest, TheLevelLoadBringsTheUnitBehindASignalInAndHooksItUp) {
    SignalUnitWorld world(&DescribeJoinedPair);
    StreamUnit* alpha = StreamLevelLoadAndInit("unit_alpha", 0);
    ASSERT_NE(alpha, nullptr);
    ASSERT_TRUE(world.World().Settle());
    StreamProcessQueue(true, false);
    ASSERT_TRUE(world.World().Settle());
    StreamUnit* beta = StreamUnit::FindByName("unit_beta");
    ASSERT_NE(beta, nullptr);
    ASSERT_EQ(beta->GetState(), StreamUnit::State_Loaded);
    ExpectVector(StreamUnit::GetOffset(alpha), 0, 0, 0, "main unit");
    ExpectVector(StreamUnit::GetOffset(beta), 1000, 500, 0, "beta on alpha's signal");
    ASSERT_NE(GetStreamSignalTable()->FindUnitSlots(beta->GetUnitID()), nullptr);
    EXPECT_EQ(GetStreamSignalTable()->FindUnitSlots(beta->GetUnitID())->count, 2u);

    // Freeing a dumped unit takes its signals out of the table.
    const uint32_t betaId = beta->GetUnitID();
    StreamUnit::Dump(beta, false);
    StreamFreeDumpedUnits();
    EXPECT_EQ(GetStreamSignalTable()->FindUnitSlots(betaId), nullptr);
    EXPECT_EQ(GetStreamSignalTable()->FindSignal(StreamSignalID(StreamUnitSeed(betaId), 21)), nullptr);
    EXPECT_NE(GetStreamSignalTable()->FindUnitSlots(alpha->GetUnitID()), nullptr);
}

TEST(StreamSignalHookTest, DetachedUnitsNeitherHookUpNorAreHookedTo) {
    SignalUnitWorld world(&DescribeJoinedPair);
    StreamUnit* alpha = world.Load("unit_alpha");
    StreamUnit* beta = world.Load("unit_beta");
    ASSERT_NE(beta, nullptr);
    beta->SetUnitFlags(uint16_t(beta->GetUnitFlags() | StreamUnit::UnitFlag_Detached));
    StreamUnit::HookSignalsTo(beta, alpha);
    ExpectVector(StreamUnit::GetOffset(beta), 0, 0, 0, "detached unit");
    beta->SetUnitFlags(uint16_t(beta->GetUnitFlags() & ~StreamUnit::UnitFlag_Detached));
    alpha->SetUnitFlags(uint16_t(alpha->GetUnitFlags() | StreamUnit::UnitFlag_Detached));
    StreamUnit::HookSignalsTo(beta, alpha);
    ExpectVector(StreamUnit::GetOffset(beta), 0, 0, 0, "detached partner");
}

// A signal whose partner signal is missing is a data fault that stops the hook-up through the fatal path,
// from either side of the pair.
TEST(StreamSignalHookTest, AMissingPartnerSignalStopsThroughTheFatalPath) {
    const uint16_t alphaId = SignalUnitWorld::Id(0), betaId = SignalUnitWorld::Id(1);
    struct Case {
        const char* what;
        uint64_t betaTarget;  // the alpha signal beta's signal 21 joins
        uint64_t alphaTarget; // the beta signal alpha's signal 11 joins
        float movedX;         // beta's move before the fault was found
    };
    const Case cases[] = {{"beta names a signal alpha lacks", 99, 21, 0.0f},
                          {"alpha names a signal beta lacks", 11, 77, 1000.0f}};
    for (const Case& c : cases) {
        SignalUnitWorld world([&](std::vector<ashdata::UnitZoneBuilder>& units) {
            units.emplace_back(alphaId, "unit_alpha");
            units.back().AddSignal(SignalAt(11, 1000, 0, 0, betaId, "unit_beta", c.alphaTarget));
            units.emplace_back(betaId, "unit_beta");
            units.back().AddSignal(SignalAt(21, 0, 0, 0, alphaId, "unit_alpha", c.betaTarget));
        });
        world.World().ExpectDialogs(1);
        StreamUnit* alpha = world.Load("unit_alpha");
        StreamUnit* beta = world.Load("unit_beta");
        ASSERT_NE(beta, nullptr);
        StreamUnit::HookSignalsTo(beta, alpha);
        const auto dialogs = world.World().Recorder().Dialogs();
        ASSERT_EQ(dialogs.size(), 1u) << c.what;
        const uint64_t alphaSeed = StreamUnitSeed(alphaId), betaSeed = StreamUnitSeed(betaId);
        char expected[512];
        if (c.betaTarget == 99) {
            snprintf(expected, sizeof(expected),
                     "Can't find signal %llu in unit %s.\nUnit %s is trying to hook up to it at signal %llu\n",
                     static_cast<unsigned long long>(StreamSignalID(alphaSeed, 99)), "unit_alpha", "unit_beta",
                     static_cast<unsigned long long>(StreamSignalID(betaSeed, 21)));
        } else {
            snprintf(expected, sizeof(expected),
                     "Can't find signal with placement ID %llu in unit %s.\nUnit %s is trying to hook up to it via "
                     "its signal \"%s\" (placement id=%llu)\n",
                     static_cast<unsigned long long>(StreamSignalID(betaSeed, 77)), "unit_beta", "unit_alpha",
                     "signal_11", static_cast<unsigned long long>(StreamSignalID(alphaSeed, 11)));
        }
        EXPECT_EQ(dialogs[0].message, expected) << c.what;
        ExpectVector(StreamUnit::GetOffset(beta), c.movedX, 0, 0, c.what);
    }
}

// Instances that cross a signal of their unit: who moves into the unit behind it, who is removed, who
// stays.
class StreamSignalCrossingTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstanceArray::Get().Setup("InstanceArray");
        InstanceRemovalQueue::GetMain().Clear();
    }
    void TearDown() override {
        InstanceArray::Get().Clear();
        InstanceRemovalQueue::GetMain().Clear();
    }
    // An instance of the unit that moved from one point to another this frame.
    Instance* Moving(uint32_t unitId, uint32_t flags, const Vector3& from, const Vector3& to) {
        Instance* instance = InstanceArray::Get().Alloc();
        instance->SetUniqueID(++m_uniqueIds);
        instance->SetLifecycleState(Instance::LIFECYCLE_LIVE);
        instance->m_streamUnitId = uint16_t(unitId);
        instance->m_flags = flags;
        instance->m_prevPosition = from;
        instance->m_position = to;
        return instance;
    }
    uint64_t m_uniqueIds = 100;
};

// Alpha's signal 11 (x 900 to 1100, z -100 to 100, in the plane y = 0) leads to beta, its signal 13 at
// y = 2000 to a unit whose file is missing, its signal 14 at y = 4000 to the same unit but with the crossing
// rule that ignores unloaded units. Crossings are tested at eye height, 60 above the instance.
void DescribeCrossings(std::vector<ashdata::UnitZoneBuilder>& units) {
    const uint16_t alpha = SignalUnitWorld::Id(0), beta = SignalUnitWorld::Id(1);
    units.emplace_back(alpha, "unit_alpha");
    units.back().AddSignal(SignalAt(11, 1000, 0, 0, beta, "unit_beta", 21));
    units.back().AddSignal(SignalAt(13, 1000, 2000, 0, 999, "unit_missing", 31));
    ashdata::UnitSignalSpec ignored = SignalAt(14, 1000, 4000, 0, 999, "unit_missing", 32);
    ignored.signalFlags = 0x10;
    units.back().AddSignal(ignored);
    units.emplace_back(beta, "unit_beta");
    units.back().AddSignal(SignalAt(21, 1000, 0, 0, alpha, "unit_alpha", 11));
}

TEST_F(StreamSignalCrossingTest, CrossingASignalMovesTheInstanceIntoTheLoadedUnitBehindIt) {
    SignalUnitWorld world(&DescribeCrossings);
    StreamUnit* alpha = world.Load("unit_alpha");
    StreamUnit* beta = world.Load("unit_beta");
    ASSERT_NE(beta, nullptr);
    const uint32_t alphaId = alpha->GetUnitID(), betaId = beta->GetUnitID();
    struct Case {
        const char* what;
        uint32_t flags;
        Vector3 from, to;
        uint32_t unitAfter;
    };
    const Case cases[] = {
        {"through the opening", 0, {1000, -50, -60, 0}, {1000, 50, -60, 0}, betaId},
        {"through the opening backwards", 0, {1000, 50, -60, 0}, {1000, -50, -60, 0}, betaId},
        {"beside the opening", 0, {1200, -50, -60, 0}, {1200, 50, -60, 0}, alphaId},
        {"short of the plane", 0, {1000, -50, -60, 0}, {1000, -10, -60, 0}, alphaId},
        {"not moved", 0, {1000, 0, -60, 0}, {1000, 0, -60, 0}, alphaId},
        {"a local player", Instance::IF_PLAYER | Instance::IF_AUTHORITY, {1000, -50, -60, 0}, {1000, 50, -60, 0},
         betaId},
        {"a player without authority", Instance::IF_PLAYER, {1000, -50, -60, 0}, {1000, 50, -60, 0}, alphaId},
    };
    for (const Case& c : cases) {
        Instance* instance = Moving(alphaId, c.flags, c.from, c.to);
        StreamUnit::UpdateInstanceUnit(instance);
        EXPECT_EQ(Instance::GetStreamUnitId(instance), c.unitAfter) << c.what;
    }
}

TEST_F(StreamSignalCrossingTest, CrossingIntoAUnitThatIsNotResident) {
    SignalUnitWorld world(&DescribeCrossings);
    StreamUnit* alpha = world.Load("unit_alpha");
    ASSERT_NE(alpha, nullptr);
    const uint32_t alphaId = alpha->GetUnitID();

    // Not a player: the instance is removed.
    Instance* walker = Moving(alphaId, 0, {1000, 1950, -60, 0}, {1000, 2050, -60, 0});
    StreamUnit::UpdateInstanceUnit(walker);
    EXPECT_NE(walker->m_flags & Instance::IF_REMOVED, 0u) << "removed";

    // A player whose destination's file is missing: the wait ends and the player stays in its unit.
    Instance* player =
        Moving(alphaId, Instance::IF_PLAYER | Instance::IF_AUTHORITY, {1000, 1950, -60, 0}, {1000, 2050, -60, 0});
    StreamUnit::UpdateInstanceUnit(player);
    EXPECT_EQ(Instance::GetStreamUnitId(player), alphaId);
    EXPECT_EQ(player->m_flags & Instance::IF_REMOVED, 0u);

    // The crossing rule 0x10: a crossing into an unloaded unit is ignored, even by others than players.
    Instance* ignored = Moving(alphaId, 0, {1000, 3950, -60, 0}, {1000, 4050, -60, 0});
    StreamUnit::UpdateInstanceUnit(ignored);
    EXPECT_EQ(Instance::GetStreamUnitId(ignored), alphaId);
}

TEST(StreamSignalFindTest, CrossingsAreCutAtEightInUnitAndSlotOrder) {
    const uint16_t alphaId = SignalUnitWorld::Id(0);
    SignalUnitWorld world([&](std::vector<ashdata::UnitZoneBuilder>& units) {
        units.emplace_back(alphaId, "unit_alpha");
        for (uint64_t i = 0; i < 10; ++i) {
            units.back().AddSignal(SignalAt(40 + i, 0, float(i) * 10.0f, 0, 0, "", 0));
        }
    });
    ASSERT_NE(world.Load("unit_alpha"), nullptr);
    StreamSignalHit hits[MaxCrossedSignals];
    const uint32_t count = FindCrossedSignals(hits, {0, -5, 0, 0}, {0, 95, 0, 0}, 0);
    ASSERT_EQ(count, MaxCrossedSignals);
    for (uint32_t i = 0; i < count; ++i) {
        EXPECT_EQ(hits[i].signal->id, StreamSignalID(StreamUnitSeed(alphaId), 40 + i)) << i;
        EXPECT_NEAR(hits[i].fraction, (5.0f + 10.0f * float(i)) / 100.0f, 1e-5f) << i;
    }
    // Only the named unit's signals are tested.
    EXPECT_EQ(FindCrossedSignals(hits, {0, -5, 0, 0}, {0, 95, 0, 0}, alphaId + 1), 0u);
}

} // namespace
} // namespace qel
