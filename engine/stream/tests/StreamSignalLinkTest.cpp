#include "engine/core/math/Matrix.h"
#include "engine/scene/CellGroup.h"
#include "engine/scene/Scene.h"
#include "engine/stream/LightManager.h"
#include "engine/stream/StreamSignalLinks.h"
#include "engine/stream/WorldScene.h"
#include "engine/stream/tests/StreamSignalTestSupport.h"

#include <gtest/gtest.h>

namespace qel {
namespace {

using streamtest::SignalAt;
using streamtest::SignalUnitWorld;

// Alpha's signal 11 joins beta's signal 21 (a portal on each side); alpha's 12 joins beta's 22, both cell
// links; alpha's 13 and beta's 23 make no link at all.
void DescribeLinkedPair(std::vector<ashdata::UnitZoneBuilder>& units) {
    const uint16_t alphaId = SignalUnitWorld::Id(0), betaId = SignalUnitWorld::Id(1);
    auto add = [&](uint64_t id, float x, uint16_t target, const char* targetName, uint64_t targetEntry,
                   uint32_t flags) {
        ashdata::UnitSignalSpec spec = SignalAt(id, x, 0, 0, target, targetName, targetEntry);
        spec.signalFlags = flags;
        units.back().AddSignal(spec);
    };
    units.emplace_back(alphaId, "unit_alpha");
    add(11, 1000, betaId, "unit_beta", 21, 0);
    add(12, 2000, betaId, "unit_beta", 22, StreamSignalFlag_CellLink);
    add(13, 3000, betaId, "unit_beta", 23, StreamSignalFlag_NoLink);
    units.emplace_back(betaId, "unit_beta");
    add(21, 0, alphaId, "unit_alpha", 11, 0);
    add(22, 1000, alphaId, "unit_alpha", 12, StreamSignalFlag_CellLink);
    add(23, 2000, alphaId, "unit_alpha", 13, StreamSignalFlag_NoLink);
}

StreamSignalPortal* Portal(const StreamUnit* unit, uint32_t index) {
    CellGroup* group = unit->GetCellGroup();
    auto* userData = group != nullptr ? static_cast<CellGroupUserData*>(group->GetUserData()) : nullptr;
    return userData != nullptr && index < userData->portals.GetCount()
               ? static_cast<StreamSignalPortal*>(userData->portals[index])
               : nullptr;
}

class StreamSignalLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitWorldScene();
        ClearSignalLinks();
        world = std::make_unique<SignalUnitWorld>(&DescribeLinkedPair);
    }
    void TearDown() override {
        world.reset();
        EXPECT_EQ(GetPendingPortalCount(), 0u) << "every unit's portals leave with its cell group";
        EXPECT_EQ(GetPendingSignalLinkCount(), 0u);
        EXPECT_EQ(GetLinkedCellPairCount(), 0u);
        ClearSignalLinks();
        ShutdownWorldScene();
    }

    std::unique_ptr<SignalUnitWorld> world;
};

// The level load of alpha brings beta in behind its signals: beta's finished load makes its portals and
// light groups, hooks it up to alpha and links the two units' portals and cells; beta's dump takes its side
// away again.
TEST_F(StreamSignalLinkTest, TwoUnitsLoadedTogetherLinkTheirPortalsAndADumpUnlinksThem) {
    StreamUnit* alpha = StreamLevelLoadAndInit("unit_alpha", 0);
    ASSERT_NE(alpha, nullptr);
    ASSERT_TRUE(world->World().Settle());
    StreamProcessQueue(true, false);
    ASSERT_TRUE(world->World().Settle());
    StreamUnit* beta = StreamUnit::FindByName("unit_beta");
    ASSERT_NE(beta, nullptr);
    ASSERT_EQ(beta->GetState(), StreamUnit::State_Loaded);
    CellGroup* alphaGroup = alpha->GetCellGroup();
    CellGroup* betaGroup = beta->GetCellGroup();
    ASSERT_NE(alphaGroup, nullptr);
    ASSERT_NE(betaGroup, nullptr);
    EXPECT_EQ(alphaGroup->GetData().ready, 1);
    EXPECT_EQ(betaGroup->GetData().ready, 1);
    LightManager* lights = LightManager::Get();
    ASSERT_NE(lights, nullptr);
    EXPECT_TRUE(lights->HasUnitLightGroups(alpha->GetUnitID()));
    EXPECT_TRUE(lights->HasUnitLightGroups(beta->GetUnitID()));

    // The plain signals have active portals into each other's cell; cell links and no-link signals none.
    StreamSignalPortal* alphaPortal = Portal(alpha, 0);
    StreamSignalPortal* betaPortal = Portal(beta, 0);
    ASSERT_NE(alphaPortal, nullptr);
    ASSERT_NE(betaPortal, nullptr);
    EXPECT_STREQ(alphaPortal->name, "signal_11");
    EXPECT_EQ(alphaPortal->cell.group, alphaGroup);
    EXPECT_EQ(alphaPortal->target.group, betaGroup);
    EXPECT_EQ(betaPortal->target.group, alphaGroup);
    EXPECT_TRUE(alphaPortal->active);
    EXPECT_TRUE(betaPortal->active);
    for (uint32_t i : {1u, 2u}) {
        EXPECT_EQ(Portal(alpha, i), nullptr) << i;
        EXPECT_EQ(Portal(beta, i), nullptr) << i;
    }
    EXPECT_EQ(GetPendingPortalCount(), 0u);
    EXPECT_EQ(GetPendingCellPairCount(), 0u);
    // The cell links: one pending signal link per unit, and the cells linked both ways.
    EXPECT_EQ(GetPendingSignalLinkCount(), 2u);
    ASSERT_EQ(GetLinkedCellPairCount(), 2u);
    SceneCellRef own[2], target[2];
    for (uint32_t i = 0; i < 2; ++i) {
        GetLinkedCellPair(i, &own[i], &target[i]);
        EXPECT_NE(own[i].group, target[i].group) << i;
    }
    EXPECT_EQ(own[0].group, target[1].group);
    EXPECT_EQ(own[1].group, target[0].group);

    // Beta goes: alpha's portal closes, beta's links and pairs are gone, alpha's cell link stays pending.
    const uint32_t betaId = beta->GetUnitID();
    StreamUnit::Dump(beta, false);
    EXPECT_EQ(beta->GetCellGroup(), nullptr);
    EXPECT_FALSE(lights->HasUnitLightGroups(betaId));
    EXPECT_TRUE(lights->HasUnitLightGroups(alpha->GetUnitID()));
    EXPECT_FALSE(alphaPortal->active);
    EXPECT_FALSE(alphaPortal->target.IsValid());
    EXPECT_EQ(GetPendingSignalLinkCount(), 1u);
    EXPECT_EQ(GetLinkedCellPairCount(), 0u);
    EXPECT_EQ(GetPendingCellPairCount(), 0u);
    StreamFreeDumpedUnits();
    StreamUnit::Dump(alpha, false);
    StreamFreeDumpedUnits();
}

// A link waits for the cell groups on both sides: a hook-up into a group that is not ready leaves the
// portals pending until that group's scene refresh.
TEST_F(StreamSignalLinkTest, PortalsWaitUntilBothCellGroupsAreReady) {
    StreamUnit* alpha = world->Load("unit_alpha");
    StreamUnit* beta = world->Load("unit_beta"); // loaded as a main unit: not hooked up
    ASSERT_NE(alpha, nullptr);
    ASSERT_NE(beta, nullptr);
    ASSERT_NE(Portal(alpha, 0), nullptr);
    EXPECT_FALSE(Portal(alpha, 0)->target.IsValid());
    beta->GetCellGroup()->GetData().ready = 0;

    SetMainUnit(int32_t(alpha->GetUnitID()), alpha->GetName());
    StreamUnit::HookSignals(beta, nullptr);
    EXPECT_EQ(Portal(alpha, 0)->target.group, beta->GetCellGroup());
    EXPECT_FALSE(Portal(alpha, 0)->active);
    EXPECT_FALSE(Portal(beta, 0)->active);
    EXPECT_EQ(GetPendingPortalCount(), 2u);
    EXPECT_EQ(GetPendingCellPairCount(), 2u);

    StreamUnit::RefreshScene(beta);
    EXPECT_EQ(beta->GetCellGroup()->GetData().ready, 1);
    EXPECT_TRUE(Portal(alpha, 0)->active);
    EXPECT_TRUE(Portal(beta, 0)->active);
    EXPECT_EQ(GetPendingPortalCount(), 0u);
    EXPECT_EQ(GetLinkedCellPairCount(), 2u);
    StreamUnit::DumpAll(0, false);
    StreamFreeDumpedUnits();
}

// The cell of a group that holds a signal: its four corners in one cell, else the cell found at their centre
// within a quarter of the shorter edge (at most 5000). Cells: x in [0, 100] and x in [100, 200] (y, z in
// [-100, 100]), the group placed at x = 1000.
TEST(StreamSignalCellTest, TheCellHoldingTheCornersElseTheOneNearTheCentre) {
    SceneCellDesc cells[2];
    for (uint32_t i = 0; i < 2; ++i) {
        cells[i].id = i + 1;
        cells[i].hasBounds = 1;
        cells[i].boundsMin = Vector3{100.0f * float(i), -100, -100, 0};
        cells[i].boundsMax = Vector3{100.0f * float(i + 1), 100, 100, 0};
    }
    Matrix placed = Matrix::Identity();
    placed[3] = Vector3{1000, 0, 0, 1};
    CellGroup group(cells, 2, nullptr, 0, "cells", 1, placed);
    struct Case {
        const char* what;
        float x0, x1; // the opening's x extent (its z runs from -h to h)
        float y;
        float h;       // half height
        float offsetX; // the unit's offset
        int32_t cell;  // -1: none
    };
    const Case cases[] = {
        {"inside the first cell", 1010, 1050, 0, 10, 0, 0},
        {"moved into the second cell by the offset", 1010, 1050, 0, 10, 100, 1},
        {"across both: the centre's cell", 1060, 1160, 0, 10, 0, 1},
        {"beside the cell, within a quarter of the shorter edge", 1010, 1050, 104, 10, 0, 0},
        {"beside the cell, beyond that quarter", 1010, 1050, 106, 10, 0, -1},
        {"outside the group entirely", 2000, 2040, 0, 10, 0, -1},
        {"a huge opening searches 5000 around its centre", -48900, 51100, 4100, 100000, 0, 0},
        {"and no further", -48900, 51100, 6100, 100000, 0, -1},
    };
    for (const Case& c : cases) {
        StreamSignal signal;
        signal.corners[0] = Vector3{c.x0, c.y, -c.h, 0};
        signal.corners[1] = Vector3{c.x0, c.y, c.h, 0};
        signal.corners[2] = Vector3{c.x1, c.y, c.h, 0};
        signal.corners[3] = Vector3{c.x1, c.y, -c.h, 0};
        const SceneCellRef found = FindCellForSignal(&group, signal, Vector3{c.offsetX, 0, 0, 0});
        EXPECT_EQ(found.index, c.cell) << c.what;
        EXPECT_EQ(found.group, c.cell >= 0 ? &group : nullptr) << c.what;
    }
}

TEST(StreamSignalPortalModeTest, ModeFieldMapsAndThreeKeepsThePrevious) {
    EXPECT_EQ(StreamSignalPortalMode(0x00, 7), 0u);
    EXPECT_EQ(StreamSignalPortalMode(0x04, 7), 2u);
    EXPECT_EQ(StreamSignalPortalMode(0x08, 7), 1u);
    EXPECT_EQ(StreamSignalPortalMode(0x0C, 7), 7u);
}

} // namespace
} // namespace qel
