// The timelines' connection to the game: a timeline record is born into a placement, a cinematic's start
// and end reach the UI's menu lock, menu block, HUD suppression and skip widget, the world update's timeline
// step runs the placements and the camera, and photo mode asks the timeline camera whether a cinematic is in
// control.
#include "engine/instance/Instance.h"
#include "engine/instance/InstanceArray.h"
#include "engine/instance/InstanceBirthParams.h"
#include "engine/instance/timeline/TimelineCamera.h"
#include "engine/instance/timeline/TimelineData.h"
#include "engine/instance/timeline/TimelinePlacement.h"
#include "engine/instance/timeline/TimelineServices.h"
#include "engine/object/ObjectZone.h"
#include "game/shell/ShellConnections.h"
#include "game/shell/WorldServices.h"
#include "game/shell/YvAnsel.h"
#include "game/ui/UiMenuStateManager.h"
#include "game/ui/UiWidgetManager.h"
#include "tools/ashdata/TimelineDataWriter.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

class TimelineConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstanceArray::Get().Setup("InstanceArray");
        m_world = GetWorldServices();
        UiMenuStateManager::Get().Reset();
        UiWidgetManager::GetInstance().Reset();
    }
    void TearDown() override {
        for (uint32_t i = 0; i < uint32_t(Instance::RemovalStep::Count); ++i) {
            Instance::SetRemovalStep(Instance::RemovalStep(i), nullptr);
        }
        SetInstanceBirthServices(InstanceBirthServices{});
        qel::SetZoneTimelineRecordCheck(nullptr);
        qel::SetTimelineServices({});
        qel::SetTimelineUiServices({});
        SetWorldServices(m_world);
        InstanceArray::Get().Clear();
        UiMenuStateManager::Get().Reset();
        UiWidgetManager::GetInstance().Reset();
    }
    WorldServices m_world;
};

TEST_F(TimelineConnectionTest, ABornCinematicLocksTheMenusShowsTheSkipWidgetAndGivesThemBackAtTheEnd) {
    ConnectTimelineServices();
    ASSERT_NE(GetWorldServices().updateTimelines, nullptr);
    ASSERT_NE(GetInstanceBirthServices().createTimelinePlacement, nullptr);

    ashdata::TimelineSpec spec;
    spec.duration = 5.0f;
    spec.tracks.resize(1);
    const ashdata::LoadedTimelineBytes data = ashdata::WriteTimelineData(spec).Load();
    uint64_t record[qel::TimelinePlacementRecord_Size / 8 + 1] = {};
    const uint8_t* dataPointer = data.Data();
    std::memcpy(reinterpret_cast<uint8_t*>(record) + qel::TimelinePlacementRecord_Data, &dataPointer, 8);
    Instance* instance = InstanceArray::Get().Alloc();
    instance->SetUniqueID(41);
    GetInstanceBirthServices().createTimelinePlacement(instance, record);
    qel::TimelinePlacement* placement = qel::GetTimelinePlacement(41);
    ASSERT_NE(placement, nullptr);

    qel::TimelineOwner owner;
    owner.properties.cinematic = true;
    owner.properties.skippable = true;
    owner.properties.endFadeTime = 0.5f;
    placement->GetMachine().Play(&owner);
    GetWorldServices().updateTimelines();
    ASSERT_EQ(placement->GetMachine().GetStateId(), qel::TimelineState_Playing);
    UiWidgetManager& widgets = UiWidgetManager::GetInstance();
    const qel::UiWidgetBase* skip = widgets.FindWidget(placement->GetSkipWidgetId());
    ASSERT_NE(skip, nullptr);
    EXPECT_EQ(skip->GetType(), 61);
    EXPECT_EQ(skip->GetParent(), widgets.FindWidget(widgets.GetRootWidgetId(3)));
    EXPECT_TRUE(skip->IsOpen());
    EXPECT_FALSE(UiMenuStateManager::Get().menusAllowed);
    EXPECT_TRUE(widgets.IsHudSuppressed());

    placement->GetMachine().Stop();
    EXPECT_FALSE(skip->IsOpen());
    EXPECT_TRUE(UiMenuStateManager::Get().menusAllowed);
    EXPECT_FLOAT_EQ(UiMenuStateManager::Get().GetMenuBlock(), 3.5f);
    EXPECT_FALSE(widgets.IsHudSuppressed());
    EXPECT_FLOAT_EQ(widgets.GetHudFadeSeconds(), 0.5f);
    qel::TimelinePlacement::Destroy(instance);
}

TEST_F(TimelineConnectionTest, PhotoModeAsksTheTimelineCameraWhetherACinematicControlsThePlayer) {
    const YvAnselServices saved = GetYvAnselServices();
    ConnectYvAnselServices();
    EXPECT_EQ(GetYvAnselServices().isTimelineControllingPlayer, &qel::GetControllingTimelineFlag);
    SetYvAnselServices(saved);
}

TEST(UiMenuBlockTest, ABlockCountsDownByTheFrameStepAndALongerOneStands) {
    UiMenuStateManager& menus = UiMenuStateManager::Get();
    menus.Reset();
    UiMenuStateManager::SetFrameSecondsSource([] { return 1.0f; });
    menus.BlockMenus(2.5f);
    menus.BlockMenus(1.0f);
    EXPECT_TRUE(menus.AreMenusBlocked());
    menus.Update();
    menus.Update();
    EXPECT_TRUE(menus.AreMenusBlocked());
    menus.Update();
    EXPECT_FALSE(menus.AreMenusBlocked());
    UiMenuStateManager::SetFrameSecondsSource(nullptr);
    menus.Reset();
}

} // namespace
